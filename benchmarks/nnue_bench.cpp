// Network evaluations per second with the built-in network, one thread, on a
// fixed set of positions. The counter "evals" is evaluations per second.
//   Refresh:        both accumulators rebuilt from the board, then the layers.
//   AfterMove:      make a move, evaluate (one-ply incremental update from
//                   the computed parent, then the layers), take it back, for
//                   every legal move of each position: a search's leaves.
//   MoveOnly:       the same moves made and taken back without evaluating,
//                   to subtract from AfterMove.
//   LayersOnly:     a second evaluation of a computed ply (no accumulator work).

#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

#include "eval/nnue/network.h"
#include "movegen/movegen.h"
#include "position/position.h"

using namespace Brantoxel;
using namespace Brantoxel::Eval::NNUE;

namespace {

const char* const BenchPositions[] = {
    StartFen,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "2r3k1/pp3ppp/4p3/3pP3/3P4/P4N2/1P3PPP/2R3K1 b - - 0 25",
    "8/5pk1/6p1/3R4/7P/6P1/r4PK1/8 w - - 3 40",
};

struct BenchPosition {
    PositionContext context;
    PlyState root;
    std::vector<PlyState> child{1};
    Position pos;
    std::vector<Move> moves;

    explicit BenchPosition(const char* fen) {
        pos.setFromFen(fen, false, &root, &context);
        for (const ScoredMove& sm : LegalMoveList(pos)) moves.push_back(sm.move);
    }
};

const Network& benchNetwork() {
    static const NetworkSelection selection = [] {
        NetworkSelection s;
        s.select(true, DefaultNetworkName);
        return s;
    }();
    return *selection.network();
}

std::deque<BenchPosition>& benchPositions() {
    static std::deque<BenchPosition> positions = [] {
        std::deque<BenchPosition> list;
        for (const char* fen : BenchPositions) list.emplace_back(fen);
        return list;
    }();
    return positions;
}

void NetworkRefresh(benchmark::State& state) {
    auto& positions = benchPositions();
    const Network& net = benchNetwork();
    int64_t evals = 0;
    for (auto _ : state) {
        for (BenchPosition& p : positions) {
            p.root.accumulator.state[White] = p.root.accumulator.state[Black] = RefreshRequired;
            benchmark::DoNotOptimize(evaluateNetwork(p.pos, net));
        }
        evals += int64_t(positions.size());
    }
    state.counters["evals"] = benchmark::Counter(double(evals), benchmark::Counter::kIsRate);
}

template <bool Evaluate>
void playLeaves(benchmark::State& state) {
    auto& positions = benchPositions();
    const Network& net = benchNetwork();
    for (BenchPosition& p : positions) evaluateNetwork(p.pos, net);  // parents computed
    int64_t evals = 0;
    for (auto _ : state) {
        for (BenchPosition& p : positions) {
            for (Move m : p.moves) {
                p.pos.doMove(m, p.child[0]);
                if constexpr (Evaluate) benchmark::DoNotOptimize(evaluateNetwork(p.pos, net));
                p.pos.undoMove(m);
            }
            evals += int64_t(p.moves.size());
        }
    }
    state.counters["evals"] = benchmark::Counter(double(evals), benchmark::Counter::kIsRate);
}

void NetworkAfterMove(benchmark::State& state) { playLeaves<true>(state); }
void NetworkMoveOnly(benchmark::State& state) { playLeaves<false>(state); }

void NetworkLayersOnly(benchmark::State& state) {
    auto& positions = benchPositions();
    const Network& net = benchNetwork();
    int64_t evals = 0;
    for (auto _ : state) {
        for (BenchPosition& p : positions) benchmark::DoNotOptimize(evaluateNetwork(p.pos, net));
        evals += int64_t(positions.size());
    }
    state.counters["evals"] = benchmark::Counter(double(evals), benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(NetworkRefresh)->MinTime(1.0);
BENCHMARK(NetworkAfterMove)->MinTime(1.0);
BENCHMARK(NetworkMoveOnly)->MinTime(1.0);
BENCHMARK(NetworkLayersOnly)->MinTime(1.0);
