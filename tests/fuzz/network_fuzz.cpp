// Arbitrary bytes as a network file. The loader must refuse them or load
// them, and after a refusal the network in force must still give exactly the
// evaluations it gave before. A file that loads is evaluated too, and the
// built-in network is then put back for the next input.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <istream>
#include <string>
#include <vector>

#include "eval/context.h"
#include "eval/evaluate.h"
#include "eval/nnue/embedded.h"
#include "eval/nnue/network.h"
#include "position/position.h"
#include "eval/init.h"

using namespace Brantoxel;
using namespace Brantoxel::Eval;

namespace {

const char* const Fens[] = {
    StartFen,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "4k3/8/8/8/8/8/8/4K2R b K - 7 60",
};

NNUE::NetworkSelection* selection;
EvalContext* context;  // its caches hold classical terms only
std::vector<int> builtInScores;

bool readBuiltIn() {
    NNUE::MemoryBuffer buffer(NNUE::embeddedNetwork());
    std::istream in(&buffer);
    return selection->read(in);
}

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
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NNUE::MemoryBuffer buffer({data, size});
    std::istream in(&buffer);
    if (selection->read(in)) {
        scores();
        if (!readBuiltIn()) std::abort();
    } else if (scores() != builtInScores) {
        std::fprintf(stderr, "a refused file changed the network in force\n");
        std::abort();
    }
    return 0;
}
