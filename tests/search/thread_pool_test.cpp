#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/platform.h"
#include "e2e/engine_process.h"
#include "eval/nnue/network.h"
#include "search/node.h"
#include "search/thread_pool.h"
#include "tt/tt.h"

using namespace Brantoxel;

namespace {

struct Vote {
    Move move;
    Value score;
    int depth;
};

// The thread the vote elects among threads with these results.
size_t elect(std::initializer_list<Vote> votes) {
    TranspositionTable table(1);
    WorkerPool pool(table);
    pool.rebuild(votes.size());
    size_t i = 0;
    for (const Vote& v : votes) {
        Thread& t = *pool.threads[i++];
        t.rootEntries.assign(1, RootEntry(v.move));
        t.rootEntries[0].currentScore = v.score;
        t.finishedDepth = v.depth;
    }
    Thread* best = pool.electBestThread();
    for (size_t k = 0; k < pool.size(); ++k)
        if (pool.threads[k] == best) return k;
    return size_t(-1);
}

const Move E4 = makeMove(SqE2, SqE4), D4 = makeMove(SqD2, SqD4), C4 = makeMove(SqC2, SqC4);

// Keeps the events of one search. They come from the pool's main thread; the
// test reads them only after waiting for the search, which orders the two.
struct RecordingReporter final : SearchReporter {
    void iteration(const IterationReport& report) override { depths.push_back(report.depth); }
    void bestMove(Move move, Move, bool) override { bestMoves.push_back(move); }

    std::vector<Depth> depths;
    std::vector<Move> bestMoves;
};

// One search to a fixed depth on one thread, with its own table, pool and
// reporter, as a tool running many searches in one process would set it up.
struct FixedDepthSearch {
    FixedDepthSearch(const char* fen, const SearchSettings& searchSettings, int64_t clockMs)
        : pool(table, 1, &reporter), settings(searchSettings), clock(clockMs) {
        pos.setFromFen(fen, false, &states->back(), &context);
    }

    // A clock far longer than the search can take, even instrumented on a
    // busy machine, only sets the time plan and the network tempo from it.
    void start(Depth depth) {
        SearchLimits limits;
        limits.depth = depth;
        limits.time[White] = limits.time[Black] = clock;
        limits.startTime = Platform::nowMs();
        pool.launch(pos, std::move(states), limits, settings, false);
    }

    struct Result {
        Move best;
        uint64_t nodes;
        std::vector<Depth> depths;
    };
    Result finish() {
        pool.waitForSearchToFinish();
        return {reporter.bestMoves.size() == 1 ? reporter.bestMoves[0] : MoveNone, pool.totalNodes(), reporter.depths};
    }

    TranspositionTable table{16};
    RecordingReporter reporter;
    WorkerPool pool;
    SearchSettings settings;
    int64_t clock;
    PositionContext context;
    GameStatesPtr states = std::make_unique<GameStates>(1);
    Position pos;
};

} // namespace

// Two pools in one process, searching different positions with different
// settings (evaluation, tempo, contempt, lines) at the same time, each find
// exactly what they find alone: no state of one search reaches the other,
// and neither prints anything.
TEST(WorkerPool, PoolsSearchingAtOnceFindWhatEachFindsAlone) {
    Eval::NNUE::NetworkSelection network;
    network.select(true, Eval::NNUE::DefaultNetworkName);
    ASSERT_TRUE(network.inUse());
    SearchSettings withNetwork, classical;
    withNetwork.network = network.inUse();
    classical.multiPv = 2;
    classical.contempt = -40;
    struct Case {
        const char* fen;
        const SearchSettings& settings;
        int64_t clockMs;
    };
    const Case cases[2] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10", withNetwork, int64_t(1000) * 3600 * 1000},
        {"r1bq1rk1/pp2bppp/2n2n2/2pp4/3P4/2PBPN2/PP1N1PPP/R2QK2R w KQ - 0 9", classical, 0},
    };
    constexpr Depth SearchDepth = 12;

    FixedDepthSearch::Result alone[2];
    for (int i = 0; i < 2; ++i) {
        FixedDepthSearch search(cases[i].fen, cases[i].settings, cases[i].clockMs);
        search.start(SearchDepth);
        alone[i] = search.finish();
        ASSERT_NE(alone[i].best, MoveNone) << cases[i].fen;
    }

    testing::internal::CaptureStdout();
    FixedDepthSearch first(cases[0].fen, cases[0].settings, cases[0].clockMs),
        second(cases[1].fen, cases[1].settings, cases[1].clockMs);
    first.start(SearchDepth);
    second.start(SearchDepth);
    const FixedDepthSearch::Result together[2] = {first.finish(), second.finish()};
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A search that runs long (two at once, in an instrumented build) also
    // reports its re-searches, repeating a depth; each depth counts once.
    auto distinct = [](std::vector<Depth> depths) {
        depths.erase(std::unique(depths.begin(), depths.end()), depths.end());
        return depths;
    };
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(together[i].best, alone[i].best) << cases[i].fen;
        EXPECT_EQ(together[i].nodes, alone[i].nodes) << cases[i].fen;
        EXPECT_EQ(distinct(together[i].depths), distinct(alone[i].depths)) << cases[i].fen;
        EXPECT_EQ(together[i].depths.back(), SearchDepth) << cases[i].fen;
    }
}

TEST(WorkerPool, ElectBestThread) {
    // Votes add up per move: two threads agreeing on d4 outvote e4, and the
    // thread whose vote tipped the balance is the one elected.
    EXPECT_EQ(elect({{E4, 30, 10}, {D4, 20, 10}, {D4, 20, 10}}), 2u);
    // A single thread only votes for itself.
    EXPECT_EQ(elect({{E4, -50, 3}}), 0u);
    // Deeper searches weigh more.
    EXPECT_EQ(elect({{E4, 10, 5}, {D4, 10, 20}}), 1u);
    // A mate score beats any vote; between mates the higher score wins.
    EXPECT_EQ(elect({{E4, 100, 30}, {D4, mateIn(7), 2}}), 1u);
    EXPECT_EQ(elect({{E4, mateIn(5), 30}, {D4, mateIn(3), 2}, {C4, mateIn(9), 40}}), 1u);
    // A thread that sees itself losing a proven result never wins by votes.
    EXPECT_EQ(elect({{E4, 0, 2}, {D4, TbLossInMaxPly, 40}, {D4, TbLossInMaxPly, 40}}), 0u);
}

TEST(WorkerPool, RebuildRecreatesThreadsAndClearsStatistics) {
    TranspositionTable table(1);
    WorkerPool pool(table);
    ASSERT_EQ(pool.size(), 1u);
    pool.main()->history->fromToHistory[White][100].update(500);
    pool.rebuild(1);
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_EQ(int(pool.main()->history->fromToHistory[White][100]), 0);
    pool.rebuild(4);
    EXPECT_EQ(pool.size(), 4u);
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(pool.threads[i]->threadIndex, i);
    EXPECT_TRUE(pool.threads[0]->isMain());
}

TEST(Reductions, TableAndBaseReduction) {
    ReductionTable one, eight;
    one.rebuild(1);
    eight.rebuild(8);
    // No reduction for the first moves at small depth, more with more
    // threads, and an extra ply for a node that is not improving.
    EXPECT_EQ(one.baseReduction(true, 1, 1), 0);
    EXPECT_LE(one.baseReduction(true, 10, 20), eight.baseReduction(true, 10, 20));
    EXPECT_EQ(one.baseReduction(false, 10, 20), one.baseReduction(true, 10, 20) + 1);
    EXPECT_GT(one.baseReduction(true, 20, 40), one.baseReduction(true, 5, 5));
    // Exact values around the rounding and the non-improving threshold.
    struct Row {
        const ReductionTable& table;
        bool improving;
        int depth, moveNumber, expected;
    };
    const Row rows[] = {
        {one, false, 2, 2, 0},  {one, false, 3, 3, 1},  {one, true, 10, 20, 3},
        {one, false, 10, 20, 4}, {one, true, 20, 40, 5}, {eight, true, 10, 20, 5},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.table.baseReduction(row.improving, row.depth, row.moveNumber), row.expected)
            << row.depth << " " << row.moveNumber << " " << row.improving;
}

TEST(Statistics, HistoryBonus) {
    EXPECT_EQ(historyBonus(1), 31);
    EXPECT_EQ(historyBonus(14), 4204);
    EXPECT_EQ(historyBonus(15), 66);
    EXPECT_EQ(historyBonus(40), 66);
}

TEST(Statistics, ScoresInTheTable) {
    // Mates are stored relative to the node and read back relative to the root.
    EXPECT_EQ(scoreToSlot(mateIn(12), 5), mateIn(7));
    EXPECT_EQ(scoreFromSlot(mateIn(7), 5, 0), mateIn(12));
    EXPECT_EQ(scoreToSlot(matedIn(12), 5), matedIn(7));
    EXPECT_EQ(scoreFromSlot(matedIn(7), 5, 0), matedIn(12));
    EXPECT_EQ(scoreToSlot(150, 9), 150);
    EXPECT_EQ(scoreFromSlot(NoValue, 3, 0), NoValue);
    // A mate the fifty-move rule would cut off reads as a non-mate win.
    EXPECT_EQ(scoreFromSlot(mateIn(10), 0, 95), 31753);
    EXPECT_EQ(scoreFromSlot(matedIn(10), 0, 95), -31753);
    EXPECT_EQ(scoreFromSlot(mateIn(4), 0, 95), mateIn(4));
}

// Commands sent back to back, as a fast GUI or a script does, race the
// search threads as they start, run and finish; under ThreadSanitizer these
// are the sequences that must stay clean. Each "go" gives exactly one best
// move, and the engine answers and exits normally after all of them.
TEST(WorkerPool, CommandsRacingTheSearch) {
    struct Row {
        const char* what;
        std::vector<std::string> commands;
        int bestMoves;
    };
    std::vector<std::string> startStop;
    for (int i = 0; i < 25; ++i) startStop.insert(startStop.end(), {"go infinite", "stop"});
    const Row rows[] = {
        {"start and stop", startStop, 25},
        {"stop and ponderhit as a search starts",
         {"go ponder wtime 1000 btime 1000", "ponderhit", "go infinite", "stop", "go ponder depth 2", "stop"}, 3},
        {"late stop and ponderhit", {"go depth 1", "ponderhit", "stop", "go nodes 1", "stop", "ponderhit"}, 2},
        {"new game right after stop", {"go infinite", "stop", "ucinewgame", "go depth 4", "ucinewgame", "go depth 2"}, 3},
        {"threads between searches",
         {"setoption name Threads value 3", "go depth 6", "setoption name Threads value 1", "go depth 6",
          "setoption name Threads value 4", "go nodes 20000", "setoption name Threads value 2", "go infinite",
          "stop"},
         4},
        {"setoption during a search",
         {"setoption name Threads value 2", "go infinite", "setoption name Hash value 4", "go movetime 50",
          "setoption name MultiPV value 3", "go depth 4", "setoption name Clear Hash", "go infinite",
          "setoption name Threads value 3", "go depth 3"},
         5},
    };
    auto isBestMove = [](const std::string& l) { return l.rfind("bestmove ", 0) == 0; };
    for (const Row& row : rows) {
        Brantoxel::Testing::EngineProcess engine;
        for (const std::string& command : row.commands) engine.send(command);
        engine.send("isready");
        auto lines = engine.readUntilLine("readyok");
        ASSERT_FALSE(lines.empty()) << row.what;
        EXPECT_EQ(lines.back(), "readyok") << row.what;
        // A finite search may still be running when "readyok" comes.
        int moves = int(std::count_if(lines.begin(), lines.end(), isBestMove));
        if (moves < row.bestMoves) {
            engine.readUntil([&](const std::string& l) { return isBestMove(l) && ++moves == row.bestMoves; });
        }
        EXPECT_EQ(moves, row.bestMoves) << row.what;
        engine.send("quit");
        EXPECT_EQ(engine.wait(), 0) << row.what;
    }

    // Quitting as the search starts.
    for (int threads : {1, 3}) {
        Brantoxel::Testing::EngineProcess engine;
        engine.send("setoption name Threads value " + std::to_string(threads));
        engine.send("go infinite");
        engine.send("quit");
        auto lines = engine.readAll();
        EXPECT_EQ(engine.wait(), 0);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), isBestMove), 1);
    }
}
