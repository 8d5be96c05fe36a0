// Cost of ordering: serving every move of a middlegame position through the
// main sequence (the worst case, a node that never cuts off), and the
// cheaper case of stopping after the captures. The counter "moves" is moves
// served per second.

#include <benchmark/benchmark.h>

#include <memory>

#include "core/random.h"
#include "movegen/move_orderer.h"
#include "search/thread.h"

using namespace Brantoxel;

namespace {

constexpr const char* Middlegame = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// The MoveOrderer that orderer builds is given pointers into this object, so a Setup has to
// outlive the orderers made from it.
struct Setup {
    std::unique_ptr<HistoryTables> h = std::make_unique<HistoryTables>();
    const PieceDestHistory* followUps[6];
    PlyState record;
    Position pos;
    Move killers[2];

    Setup() {
        h->reset();
        // A fixed seed gives the same history scores, and so the same work, on each run. They lie
        // between -10000 and 9999: a remainder of 12345 becomes 2345.
        RandomGenerator rng(5);
        for (auto& row : h->fromToHistory)
            for (auto& e : row) e = int(rng.next() % 20000) - 10000;
        PieceDestHistory* up = &h->followUpHistory[0][0][WhiteKnight][SqE5];
        for (auto& row : *up)
            for (auto& e : row) e = int(rng.next() % 20000) - 10000;
        const PieceDestHistory* ups[6] = {up, up, nullptr, up, nullptr, up};
        std::copy(ups, ups + 6, followUps);
        pos.setFromFen(Middlegame, false, &record, nullptr);
        // These two and the h1g1 passed in orderer are quiet moves that Middlegame allows: White's
        // rooks and king stand on the from squares and the target squares are empty.
        killers[0] = makeMove(SqA1, SqB1);
        killers[1] = makeMove(SqE1, SqD1);
    }

    MoveOrderer orderer(Depth depth) {
        return MoveOrderer(pos, MoveNone, depth, &h->fromToHistory, &h->earlyPlyHistory, &h->captureHistory,
                           followUps, makeMove(SqH1, SqG1), killers, 6);
    }
};

void serveAll(benchmark::State& state, Depth depth) {
    Setup s;
    uint64_t served = 0;
    for (auto _ : state) {
        // Serving moves uses an orderer up, so each iteration also pays for building a new one;
        // the tables and the position are reused.
        MoveOrderer o = s.orderer(depth);
        while (Move m = o.selectNext(false)) {
            benchmark::DoNotOptimize(m);
            ++served;
        }
    }
    state.counters["moves"] = benchmark::Counter(double(served), benchmark::Counter::kIsRate);
}

void OrdererAllMovesDepth2(benchmark::State& state) { serveAll(state, 2); }
void OrdererAllMovesDepth12(benchmark::State& state) { serveAll(state, 12); }

void OrdererCapturesOnly(benchmark::State& state) {
    Setup s;
    for (auto _ : state) {
        // The stage is tested before the call, so the call that carries the orderer past the
        // winning captures is still made and timed.
        MoveOrderer o = s.orderer(8);
        while (o.stage() <= StageWinningCaptures) benchmark::DoNotOptimize(o.selectNext(false));
    }
}

} // namespace

BENCHMARK(OrdererAllMovesDepth2);
BENCHMARK(OrdererAllMovesDepth12);
BENCHMARK(OrdererCapturesOnly);
