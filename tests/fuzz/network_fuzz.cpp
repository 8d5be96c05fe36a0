// Network files for the loader. The loader must refuse them or load them,
// and after a refusal the network in force must still give exactly the
// evaluations it gave before. A file that loads is evaluated too, and the
// built-in network is then put back for the next input.
//
// An input is one of two kinds. Plain bytes are a network file as they are;
// they rarely get past the header and the description. An input that starts
// with "PTCH" edits the built-in network instead, so that the loader reads
// its weights (the 21 MB no input could hold), stops anywhere in them, or
// meets bytes past their end:
//
//   "PTCH", int32 length change, then patches: uint32 offset, uint8 n, n bytes
//
// The file is the built-in network cut to its own length plus the change
// (taken modulo that length plus 65, so that it may end anywhere up to 64
// bytes past the real end; those bytes are zero until patched). Each patch
// overwrites bytes at the offset modulo the file's length, counted back from
// the end when the offset's top bit is set (the layer stack's fixed size
// puts its hash and weights at the same place from the end in every file),
// and stops at the file's end. Little-endian numbers throughout.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <istream>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "eval/context.h"
#include "eval/evaluate.h"
#include "eval/init.h"
#include "eval/nnue/embedded.h"
#include "eval/nnue/network.h"
#include "position/position.h"

using namespace Brantoxel;
using namespace Brantoxel::Eval;

namespace {

const char* const Fens[] = {
    StartFen,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2R b K - 7 60",
};

constexpr size_t PastTheEnd = 64;

NNUE::NetworkSelection* selection;
EvalContext* context;  // its caches hold classical terms only
std::vector<int> builtInScores;
// The built-in network and the zero bytes past it, as they are, and the copy
// that patches edit and put back after each input.
std::vector<uint8_t>* original;
std::vector<uint8_t>* patched;

bool read(std::span<const uint8_t> bytes) {
    NNUE::MemoryBuffer buffer(bytes);
    std::istream in(&buffer);
    return selection->read(in);
}

bool readBuiltIn() { return read(NNUE::embeddedNetwork()); }

// Fresh records each time: a cached accumulator would hide a change of the
// network.
std::vector<int> scores() {
    std::vector<int> out;
    for (const char* fen : Fens) {
        std::deque<PlyState> records(1);
        PositionContext owner;
        Position pos;
        pos.setFromFen(fen, false, &records.back(), &owner);
        context->network = selection->network();
        out.push_back(NNUE::evaluateNetwork(pos, *context->network));
        out.push_back(staticEvaluate(pos, *context));
    }
    return out;
}

uint32_t little32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Applies a "PTCH" input to `patched` and returns the file's length; the
// byte ranges written go to `touched`.
size_t applyPatches(const uint8_t* data, size_t size, std::vector<std::pair<size_t, size_t>>& touched) {
    const int64_t networkSize = int64_t(NNUE::embeddedNetwork().size());
    const int64_t lengths = networkSize + int64_t(PastTheEnd) + 1;
    const int32_t change = int32_t(little32(data + 4));
    const size_t length = size_t(((networkSize + change) % lengths + lengths) % lengths);
    for (size_t at = 8; length && at + 5 <= size;) {
        const uint32_t offset = little32(data + at);
        size_t n = data[at + 4];
        at += 5;
        n = std::min(n, size - at);
        size_t start = (offset & 0x7FFFFFFF) % length;
        if (offset & 0x80000000) start = length - 1 - start;
        const size_t written = std::min(n, length - start);
        std::memcpy(patched->data() + start, data + at, written);
        touched.emplace_back(start, written);
        at += n;
    }
    return length;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initTables();
    selection = new NNUE::NetworkSelection;
    context = new EvalContext;
    if (!readBuiltIn()) {
        std::fprintf(stderr, "the built-in network does not load\n");
        std::abort();
    }
    builtInScores = scores();
    std::span<const uint8_t> builtIn = NNUE::embeddedNetwork();
    original = new std::vector<uint8_t>(builtIn.begin(), builtIn.end());
    original->resize(original->size() + PastTheEnd, 0);
    patched = new std::vector<uint8_t>(*original);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::pair<size_t, size_t>> touched;
    std::span<const uint8_t> file(data, size);
    if (size >= 8 && std::memcmp(data, "PTCH", 4) == 0)
        file = std::span<const uint8_t>(patched->data(), applyPatches(data, size, touched));

    if (read(file)) {
        scores();
        if (!readBuiltIn()) std::abort();
    } else if (scores() != builtInScores) {
        std::fprintf(stderr, "a refused file changed the network in force\n");
        std::abort();
    }
    for (auto [start, n] : touched) std::memcpy(patched->data() + start, original->data() + start, n);
    return 0;
}
