/*
 * Checks the hash tables of reversible piece moves, two parallel arrays in which a move and its
 * key share an index. A key is the XOR of one piece's keys on both squares and the side key. The
 * first two tests read the global tables without building them, so they must be filled before the
 * tests start.
 */
#include <gtest/gtest.h>

#include "core/attacks.h"
#include "position/cuckoo.h"
#include "position/position.h"

using namespace Brantoxel;

TEST(Cuckoo, HoldsEveryReversiblePieceMoveOnce) {
    int filled = 0;
    for (int i = 0; i < CuckooSize; ++i) {
        ASSERT_EQ(cuckooKeys[i] == 0, cuckooMoves[i] == MoveNone) << "slot " << i;
        if (cuckooKeys[i] == 0) continue;
        ++filled;
        // Each pair sits in one of its own two slots and its move matches its key.
        Key k = cuckooKeys[i];
        EXPECT_TRUE(i == cuckooFirstSlot(k) || i == cuckooSecondSlot(k));
        Move m = cuckooMoves[i];
        Square s1 = moveFrom(m), s2 = moveTo(m);
        // XOR gives the same key in both directions, so one entry serves both, stored with the
        // lower square first.
        ASSERT_LT(s1, s2);
        bool matched = false;
        for (Piece pc : {WhiteKnight, WhiteBishop, WhiteRook, WhiteQueen, WhiteKing, BlackKnight, BlackBishop,
                         BlackRook, BlackQueen, BlackKing})
            matched |= k == (Keys::PieceSquareKeys[pc][s1] ^ Keys::PieceSquareKeys[pc][s2] ^ Keys::SideKey);
        EXPECT_TRUE(matched) << "slot " << i;
    }
    // Unordered square pairs on an empty board: knight 168, bishop 280, rook 448, queen 728, king
    // 210. That makes 1834, and twice that for two colours.
    EXPECT_EQ(filled, 3668);
}

TEST(Cuckoo, LookupFindsPieceMovesAndNothingElse) {
    Key rook = Keys::PieceSquareKeys[BlackRook][SqA8] ^ Keys::PieceSquareKeys[BlackRook][SqA1] ^ Keys::SideKey;
    int slot = cuckooSlotOf(rook);
    ASSERT_GE(slot, 0);
    // The key was built from a8 to a1, yet the stored move runs from a1 to a8.
    EXPECT_EQ(cuckooMoves[slot], makeMove(SqA1, SqA8));

    Key knight = Keys::PieceSquareKeys[WhiteKnight][SqG1] ^ Keys::PieceSquareKeys[WhiteKnight][SqF3] ^ Keys::SideKey;
    ASSERT_GE(cuckooSlotOf(knight), 0);
    EXPECT_EQ(cuckooMoves[cuckooSlotOf(knight)], makeMove(SqG1, SqF3));

    // Without the side key, a pawn move, or a rook move along a diagonal: none are single reversible moves.
    EXPECT_EQ(cuckooSlotOf(rook ^ Keys::SideKey), -1);
    EXPECT_EQ(cuckooSlotOf(Keys::PieceSquareKeys[WhitePawn][SqE2] ^ Keys::PieceSquareKeys[WhitePawn][SqE3] ^
                           Keys::SideKey),
              -1);
    EXPECT_EQ(cuckooSlotOf(Keys::PieceSquareKeys[WhiteRook][SqA1] ^ Keys::PieceSquareKeys[WhiteRook][SqB2] ^
                           Keys::SideKey),
              -1);
}

TEST(Cuckoo, RebuildGivesTheSameTables) {
    Key keys[CuckooSize];
    Move moves[CuckooSize];
    std::copy(std::begin(cuckooKeys), std::end(cuckooKeys), keys);
    std::copy(std::begin(cuckooMoves), std::end(cuckooMoves), moves);
    // Building writes to the global arrays, so the copies have to be taken first.
    EXPECT_EQ(initCuckoo(), 3668);
    EXPECT_TRUE(std::equal(std::begin(keys), std::end(keys), cuckooKeys));
    EXPECT_TRUE(std::equal(std::begin(moves), std::end(moves), cuckooMoves));
}
