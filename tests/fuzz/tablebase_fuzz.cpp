// Arbitrary bytes as the table file of a known material. The bytes stand in
// for the mapped file of one registered table (the others are the real files
// under tests/data/syzygy); positions of that material are then looked up
// directly and queried the way the search does. A probe must return a value
// or fail, and AddressSanitizer stops any read outside the bytes.
//
// Input: one byte choosing the material and the kind (win/draw/loss or
// distance), four bytes seeding the probed positions, then the file.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/random.h"
#include "position/position.h"
#include "tablebases/probe.h"
#include "tablebases/registry.h"
#include "eval/init.h"

using namespace Brantoxel;
using namespace Brantoxel::Tablebases;

namespace {

// Pawnless with and without unique pieces, symmetric, pawns on one side and
// on both sides.
const char* const Materials[] = {"KRvK", "KNNvK", "KBvKB", "KBvKN", "KPvK", "KBvKP", "KPPvK", "KPvKP"};
constexpr int MaterialCount = int(sizeof Materials / sizeof Materials[0]);
constexpr int PositionsPerInput = 6;

PositionContext owner;  // probes make moves, and moves count nodes

Table* tableFor(int material, TableKind kind) {
    PlyState record;
    Position pos;
    pos.setFromEndgameCode(Materials[material], White, &record);
    Key key = pos.materialKey();
    return kind == WdlKind ? static_cast<Table*>(registry.findWdl(key)) : static_cast<Table*>(registry.findDtz(key));
}

// A random legal placement of the material, either colouring, either side
// to move.
std::string randomFen(const std::string& code, RandomGenerator& rng) {
    size_t v = code.find('v');
    std::string sides[2] = {code.substr(0, v), code.substr(v + 1)};
    bool swap = rng.next() & 1;
    for (;;) {
        char board[64];
        std::memset(board, 0, sizeof board);
        bool ok = true;
        for (int side = 0; side < 2 && ok; ++side) {
            bool white = (side == 0) != swap;
            for (char letter : sides[side]) {
                int square = int(rng.next() % 64);
                if (board[square] || (letter == 'P' && (square < 8 || square >= 56))) {
                    ok = false;
                    break;
                }
                board[square] = white ? letter : char(letter + 32);
            }
        }
        if (!ok) continue;
        std::string fen;
        for (int rank = 7; rank >= 0; --rank) {
            int empty = 0;
            for (int file = 0; file < 8; ++file) {
                char c = board[8 * rank + file];
                if (!c) {
                    ++empty;
                    continue;
                }
                if (empty) fen += char('0' + empty);
                empty = 0;
                fen += c;
            }
            if (empty) fen += char('0' + empty);
            if (rank) fen += '/';
        }
        fen += rng.next() & 1 ? " w - - 0 1" : " b - - 0 1";
        if (!Position::validateFen(fen)) return fen;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initTables();
    loadTablebases(std::string(BRANTOXEL_TEST_DATA) + "/syzygy");
    for (int m = 0; m < MaterialCount; ++m)
        for (TableKind kind : {WdlKind, DtzKind})
            if (!tableFor(m, kind)) {
                std::fprintf(stderr, "no %s table registered\n", Materials[m]);
                std::abort();
            }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    int material = (data[0] >> 1) % MaterialCount;
    TableKind kind = data[0] & 1 ? DtzKind : WdlKind;
    uint32_t seed = uint32_t(data[1]) | uint32_t(data[2]) << 8 | uint32_t(data[3]) << 16 | uint32_t(data[4]) << 24;
    // A copy of exactly the file's size, so reads past either end are caught.
    std::vector<uint8_t> file(data + 5, data + size);

    Table& table = *tableFor(material, kind);
    table.broken = false;
    table.reported = true;  // damage is expected here: no message for it
    bool attached = attachTable(table, Platform::FileMapping{file.data(), file.size(), nullptr});
    table.ready = true;

    RandomGenerator rng(uint64_t(seed) * 2 + 1);
    for (int i = 0; i < PositionsPerInput; ++i) {
        std::string fen = randomFen(Materials[material], rng);
        std::vector<PlyState> records(1);
        Position pos;
        pos.setFromFen(fen, false, &records[0], &owner);

        // The engine looks a table up only while it is attached and whole.
        ProbeOutcome outcome = ProbeOk;
        WdlResult expected = WdlResult(int(rng.next() % 5) - 2);
        if (attached && !table.broken) {
            int value = lookupTable(pos, table, expected, outcome);
            if (outcome == ProbeOk && kind == WdlKind && (value < Loss || value > Win)) {
                std::fprintf(stderr, "lookup of %s gave %d\n", fen.c_str(), value);
                std::abort();
            }
        }
        outcome = ProbeOk;
        WdlResult wdl = queryWdl(pos, outcome);
        if (outcome != ProbeFailed && (wdl < Loss || wdl > Win)) {
            std::fprintf(stderr, "query of %s gave %d\n", fen.c_str(), int(wdl));
            std::abort();
        }
        outcome = ProbeOk;
        queryDtz(pos, outcome);
    }

    // The bytes go with this input; the table fails its probes until the
    // next one attaches new bytes.
    Platform::unmapFile(table.mapping);
    return 0;
}
