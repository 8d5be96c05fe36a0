#include <gtest/gtest.h>

#include <string>

#include "core/random.h"
#include "movegen/movegen.h"
#include "support/game.h"
#include "eval/nnue/network.h"
#include "search/thread_pool.h"
#include "tt/tt.h"
#include "uci/command_loop.h"
#include "uci/options.h"

using namespace Brantoxel;

using Testing::Game;

TEST(Draw, FiftyMoveRuleAndMateOnTheHundredthHalfMove) {
    struct Row {
        const char* fen;
        bool draw;
    };
    const Row rows[] = {
        {"7k/8/6K1/8/8/8/8/R7 b - - 99 80", false},
        {"7k/8/6K1/8/8/8/8/R7 b - - 100 80", true},
        {"R6k/8/6K1/8/8/8/8/8 b - - 100 80", false},  // checkmated: the mate stands
        {"7k/8/6K1/8/8/8/8/7R b - - 100 80", true},   // in check but Kg8 exists
        {"7k/8/6K1/8/8/8/8/7R b - - 250 80", true},
    };
    for (const Row& r : rows) {
        Game g(r.fen);
        EXPECT_EQ(g.pos.drawByRule(0), r.draw) << r.fen;
        EXPECT_EQ(g.pos.drawByRule(20), r.draw) << r.fen;
    }

    // The same through play: the mating move is the hundredth half-move.
    Game mate("7k/8/6K1/8/8/8/8/R7 w - - 99 80");
    ASSERT_TRUE(mate.play("a1a8"));
    EXPECT_EQ(mate.pos.halfmoveClock(), 100);
    EXPECT_FALSE(mate.pos.drawByRule(1));
    Game check("7k/8/6K1/8/8/8/8/R7 w - - 99 80");
    ASSERT_TRUE(check.play("a1h1"));
    EXPECT_TRUE(check.pos.drawByRule(1));
}

// The clock rule's own evasion test against the generator, on mates and on
// every position in check of random games that prefer checking moves.
TEST(Draw, EvasionTestAgreesWithTheGenerator) {
    const std::pair<const char*, bool> fixtures[] = {
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", false},
        {"R6k/8/6K1/8/8/8/8/8 b - - 0 1", false},
        {"6rk/5Npp/8/8/8/8/8/6K1 b - - 0 1", false},  // smothered
        {"4k3/8/8/8/8/8/3PPPB1/r3K3 w - - 0 1", false},  // nothing can step between
        {"4k3/8/8/8/8/3Q4/3PPPB1/r3K3 w - - 0 1", true},  // the queen can, on b1
        {"4k3/8/8/2pP4/1K6/8/8/8 w - c6 0 1", true},  // en passant takes the checker
    };
    for (const auto& [fen, expected] : fixtures) {
        Game g(fen);
        ASSERT_TRUE(g.pos.inCheck()) << fen;
        EXPECT_EQ(g.pos.hasEvasion(), expected) << fen;
        EXPECT_EQ(g.pos.hasEvasion(), LegalMoveList(g.pos).size() > 0) << fen;
    }

    const char* starts[] = {StartFen, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", "4k3/pppppppp/8/8/8/8/PPPPPPPP/4K3 w - - 0 1"};
    RandomGenerator rng(20261220);
    int checks = 0;
    for (int game = 0; game < 150; ++game) {
        Game g(starts[game % 4]);
        for (int ply = 0; ply < 200; ++ply) {
            LegalMoveList moves(g.pos);
            if (g.pos.inCheck()) {
                ++checks;
                ASSERT_EQ(g.pos.hasEvasion(), moves.size() > 0) << g.pos.toFen();
            }
            if (moves.size() == 0) break;
            std::vector<Move> checking;
            for (Move m : moves)
                if (g.pos.deliversCheck(m)) checking.push_back(m);
            const Move m = !checking.empty() && rng.next() % 2 ? checking[rng.next() % checking.size()]
                                                                 : moves.begin()[rng.next() % moves.size()].move;
            g.records.emplace_back();
            g.pos.doMove(m, g.records.back());
        }
    }
    EXPECT_GT(checks, 3000) << "too few positions in check to compare";
}

TEST(Draw, RepetitionCountsInsideTheTreeOrOnTheThirdOccurrence) {
    Game g;
    ASSERT_TRUE(g.play("g1f3 g8f6 f3g1 f6g8"));  // the start position again, 4 plies on
    // Seen once before: a draw only when that occurrence is after the root.
    EXPECT_FALSE(g.pos.drawByRule(0));
    EXPECT_FALSE(g.pos.drawByRule(4));
    EXPECT_TRUE(g.pos.drawByRule(5));

    ASSERT_TRUE(g.play("g1f3 g8f6 f3g1 f6g8"));  // third occurrence: a draw at any ply
    EXPECT_TRUE(g.pos.drawByRule(0));
    EXPECT_TRUE(g.pos.drawByRule(1));

    // A pawn move in between: the occurrences before it no longer count, so
    // the same knight dance afterwards is only a second occurrence.
    Game pawn;
    ASSERT_TRUE(pawn.play("g1f3 g8f6 f3g1 f6g8 e2e4 e7e5 g1f3 g8f6 f3g1 f6g8"));
    EXPECT_FALSE(pawn.pos.drawByRule(0));
    EXPECT_TRUE(pawn.pos.drawByRule(5));
}

TEST(Draw, UpcomingRepetitionByOneReversibleMove) {
    struct Row {
        const char* fen;
        const char* moves;
        int ply;
        bool expected;
    };
    // The rook game: after seven plies Black's rook on h8 could go straight
    // back to a8 unless the bishop on d8 stands in the way.
    const char* rookWalk = "e1d1 a8a7 d1d2 a7h7 d2d1 h7h8 d1e1";
    const Row rows[] = {
        {StartFen, "g1f3 g8f6 f3g1", 4, true},   // ...Ng8 repeats inside the tree
        {StartFen, "g1f3 g8f6 f3g1", 3, false},  // the earlier position is the root
        {StartFen, "g1f3 g8f6 f3g1", 0, false},
        // The earlier position lies before the root but was itself a repetition.
        {StartFen, "g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1", 0, true},
        {StartFen, "g1f3 g8f6 f3g1 f6g8", 10, true},   // Nf3 repeats the position after Nf3
        {StartFen, "g1f3 g8f6 e2e3 f6g8", 10, false},  // a pawn move: clock below 3
        {"r7/8/8/7k/8/8/8/4K3 w - - 0 1", rookWalk, 8, true},
        {"r2B4/8/8/7k/8/8/8/4K3 w - - 0 1", rookWalk, 8, false},
        {"r7/8/8/7k/8/8/8/4K3 w - - 0 1", rookWalk, 7, false},
        // Set up from a FEN a ply later: the chain is too short to look back.
        {"rnbqkbnr/pppppppp/8/8/8/5N2/PPPPPPPP/RNBQKB1R b KQkq - 5 1", "g8f6 f3g1", 10, false},
    };
    for (const Row& r : rows) {
        Game g(r.fen);
        ASSERT_TRUE(g.play(r.moves)) << r.moves;
        EXPECT_EQ(g.pos.upcomingRepetition(r.ply), r.expected) << r.fen << " / " << r.moves << " / ply " << r.ply;
    }
}

TEST(Draw, GameHistoryFromPositionCommandCounts) {
    OptionRegistry options;
    TranspositionTable table(1);
    WorkerPool pool(table);
    Eval::NNUE::NetworkSelection network;
    CommandLoop loop(options, table, pool, network);
    loop.execute("position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8");
    EXPECT_TRUE(loop.position().drawByRule(0));
    loop.execute("position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1");
    EXPECT_FALSE(loop.position().drawByRule(0));
    EXPECT_TRUE(loop.position().upcomingRepetition(0));
    loop.execute("position startpos moves g1f3 g8f6 f3g1");
    EXPECT_FALSE(loop.position().upcomingRepetition(0));
}
