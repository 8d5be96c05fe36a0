#include <gtest/gtest.h>

#include "support/game.h"
#include "support/pseudo_move.h"

using namespace Brantoxel;
using namespace Brantoxel::Testing;

TEST(Exchange, AtLeastThreshold) {
    struct Row {
        const char* fen;
        const char* move;
        int threshold;
        bool expected;
    };
    const Row rows[] = {
        // Special moves count as even exchanges.
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", 0, true},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8q", 1, false},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 0, true},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", 1, false},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 0, true},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", 1, false},
        // An undefended pawn.
        {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 126, true},
        {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", "d1d5", 127, false},
        // Defended by the king alone; a second attacker behind (x-ray) keeps
        // the king from retaking.
        {"4k3/4p3/8/8/8/8/8/4RK2 w - - 0 1", "e1e7", 0, false},
        {"4k3/4p3/8/8/8/8/4R3/4QK2 w - - 0 1", "e2e7", 0, true},
        // Pawn takes knight defended by a pawn: a gain either way.
        {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 781 - 126, true},
        {"4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4d5", 781 - 125, false},
        // A knight pinned to its king cannot retake while the pinner stands;
        // when the pinner itself captures, the knight retakes.
        {"3k4/3n4/8/4p3/3Q4/8/8/K3R3 w - - 0 1", "e1e5", 126, true},
        {"3k4/3n4/8/4p3/3Q4/8/8/K3R3 w - - 0 1", "d4e5", 0, false},
        {"3k4/3n4/8/4p3/8/8/8/K3R3 w - - 0 1", "e1e5", 0, false},
        // Rook takes rook, rook retakes: even. Doubled rooks keep the king
        // from retaking, so the first rook is simply won.
        {"3rk3/3r4/8/8/8/8/3R4/4K3 w - - 0 1", "d2d7", 0, true},
        {"3rk3/3r4/8/8/8/8/3R4/4K3 w - - 0 1", "d2d7", 1, false},
        {"2r1k3/3r4/8/8/8/8/3R4/3RK3 w - - 0 1", "d2d7", 1276, true},
    };
    for (const Row& row : rows) {
        Game game(row.fen);
        Move m = pseudoLegalMove(game.pos, row.move);
        ASSERT_NE(m, MoveNone) << row.fen << " " << row.move;
        EXPECT_EQ(game.pos.exchangeAtLeast(m, row.threshold), row.expected)
            << row.fen << " " << row.move << " " << row.threshold;
    }
}
