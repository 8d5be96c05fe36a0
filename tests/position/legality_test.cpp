#include <gtest/gtest.h>

#include "support/game.h"
#include "support/pseudo_move.h"

using namespace Brantoxel;
using namespace Brantoxel::Testing;

namespace {

struct Row {
    const char* fen;
    bool chess960;
    const char* move;
    bool expected;
};

} // namespace

TEST(Legality, IsLegal) {
    const Row rows[] = {
        // A pinned rook may move along the pin, capturing the pinner too.
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", false, "e2e7", true},
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", false, "e2e5", true},
        {"4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1", false, "e2d2", false},
        // Both pawns leave the rank between king and rook.
        {"8/8/8/KPp4r/8/8/6k1/8 w - c6 0 2", false, "b5c6", false},
        {"8/8/8/KPp4r/8/8/6k1/8 w - c6 0 2", false, "b5b6", true},
        // En passant by a diagonally pinned pawn: along the pin or off it.
        {"1b2k3/8/8/3pP3/8/6K1/8/8 w - d6 0 2", false, "e5d6", true},
        {"1b2k3/8/8/3pP3/8/6K1/8/8 w - d6 0 2", false, "e5e6", false},
        {"4k2b/8/8/3pP3/8/8/1K6/8 w - d6 0 2", false, "e5d6", false},
        // The king may not step back along the checking line.
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", false, "e1f1", false},
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", false, "e1e2", true},
        // Castling through or onto an attacked square.
        {"4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", false, "e1g1", false},
        {"4k3/8/8/8/8/8/6r1/R3K2R w KQ - 0 1", false, "e1g1", false},
        {"4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", false, "e1c1", true},
        // b1 may be attacked: only the king's squares matter.
        {"4k3/8/8/8/8/8/1r6/R3K2R w KQ - 0 1", false, "e1c1", true},
        // Chess960: the castling rook is the king's only shield.
        {"4k3/8/8/8/8/8/8/rRK5 w B - 0 1", true, "c1b1", false},
        {"4k3/8/8/8/8/8/8/1RK5 w B - 0 1", true, "c1b1", true},
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", true, "f1g1", true},
        // The same shield with standard castling: the set-up gives "Q" (and
        // the file letter "B") to the rook on b1 (a fuzzing find).
        {"1r2k1r1/8/8/8/8/8/8/qR2K1N1 w Q - 0 1", false, "e1c1", false},
        {"1r2k1r1/8/8/8/8/8/8/qR2K1N1 w B - 0 1", false, "e1c1", false},
        {"1r2k1r1/8/8/8/8/8/8/1R2K1N1 w Q - 0 1", false, "e1c1", true},
    };
    for (const Row& row : rows) {
        Game game(row.fen, row.chess960);
        Move m = pseudoLegalMove(game.pos, row.move);
        ASSERT_NE(m, MoveNone) << row.fen << " " << row.move;
        EXPECT_EQ(game.pos.isLegal(m), row.expected) << row.fen << " " << row.move;
    }
}

TEST(Legality, DeliversCheck) {
    const Row rows[] = {
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", false, "a1a8", true},
        {"4k3/8/8/8/8/8/8/R3K3 w - - 0 1", false, "a1b1", false},
        // Discovered by a knight leaving the bishop's diagonal.
        {"7k/8/8/8/3N4/8/1B6/4K3 w - - 0 1", false, "d4c6", true},
        // Taking en passant opens the rank onto the enemy king.
        {"8/8/8/kpP4R/8/8/6K1/8 w - b6 0 2", false, "c5b6", true},
        // Removing the pawn whose double push had blocked a check.
        {"8/5k2/8/2Pp4/8/1B6/8/4K3 w - d6 0 2", false, "c5d6", true},
        {"8/5k2/8/2Pp4/8/8/8/4K3 w - d6 0 2", false, "c5d6", false},
        // Promotions check from the new piece, through the pawn's old square.
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, "a7a8q", true},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, "a7a8n", false},
        {"k7/8/1P6/8/8/8/8/4K3 w - - 0 1", false, "b6b7", true},
        {"3k4/1P6/8/8/8/8/8/4K3 w - - 0 1", false, "b7b8r", true},
        // Castling: the rook gives the check.
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", false, "e1g1", true},
        {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", false, "e1c1", true},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", false, "e1g1", false},
        {"3k4/8/8/8/8/8/8/RK6 w A - 0 1", true, "b1a1", true},
    };
    for (const Row& row : rows) {
        Game game(row.fen, row.chess960);
        Move m = pseudoLegalMove(game.pos, row.move);
        ASSERT_NE(m, MoveNone) << row.fen << " " << row.move;
        EXPECT_EQ(game.pos.deliversCheck(m), row.expected) << row.fen << " " << row.move;
    }
}
