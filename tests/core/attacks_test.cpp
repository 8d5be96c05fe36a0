/*
 * Checks the board geometry and the packed value types against results worked out by hand. Sliding
 * attacks, which come from magic lookup tables, are also compared with a plain walk along each ray
 * over many generated positions. The remaining tests fix conventions that callers depend on, such
 * as which end square counts as between, and how shifts behave at the board's edge.
 */
#include <gtest/gtest.h>

#include "core/attacks.h"
#include "core/score.h"
#include "support/squares.h"

using namespace Brantoxel;
using Brantoxel::Testing::squares;

// `between` leaves out its first square and includes its second, so it is not symmetric. Squares
// that share no line give just the second one, as a1 and b3 do, while `lineThrough` gives an empty
// board for them.
TEST(Attacks, BetweenAndLine) {
    EXPECT_EQ(between(SqD4, SqD4), bit(SqD4));
    EXPECT_EQ(between(SqA1, SqB3), bit(SqB3));
    EXPECT_EQ(between(SqE1, SqH1), squares({SqF1, SqG1, SqH1}));
    EXPECT_EQ(between(SqH8, SqA1), squares({SqG7, SqF6, SqE5, SqD4, SqC3, SqB2, SqA1}));
    EXPECT_EQ(lineThrough(SqA1, SqA1), 0u);
    EXPECT_EQ(lineThrough(SqA1, SqC3), 0x8040201008040201ULL);
    EXPECT_EQ(lineThrough(SqB1, SqC3), 0u);
    EXPECT_TRUE(aligned(SqA1, SqC3, SqH8));
    EXPECT_FALSE(aligned(SqA1, SqC3, SqH7));
}

TEST(Attacks, StepAttacks) {
    EXPECT_EQ(attacksFrom<Knight>(SqA1, 0), squares({SqB3, SqC2}));
    EXPECT_EQ(attacksFrom<King>(SqH8, 0), squares({SqG8, SqG7, SqH7}));
    // Pawns on the edge files have one capture square each; a wrong wrap-around would add a square
    // on the far side of the board.
    EXPECT_EQ(pawnAttacks(White, SqA2), bit(SqB3));
    EXPECT_EQ(pawnAttacks(Black, SqH7), bit(SqG6));
    EXPECT_EQ(pawnAttacks(White, SqH8), 0u);
    EXPECT_EQ(popcount(attacksFrom<Knight>(SqD4, 0)), 8);
    EXPECT_EQ(pawnAttacksBoard(White, bit(SqA2) | bit(SqH2)), squares({SqB3, SqG3}));
}

// The blocker's own square counts as attacked, and nothing behind it does: with a piece on a4 the
// rook on a1 reaches a4 but not a5.
TEST(Attacks, SlidersStopAtBlockers) {
    Bitboard rook = attacksFrom<Rook>(SqA1, bit(SqA4));
    EXPECT_EQ(rook, squares({SqA2, SqA3, SqA4, SqB1, SqC1, SqD1, SqE1, SqF1, SqG1, SqH1}));
    EXPECT_EQ(attacksFrom<Rook>(SqA1, 0), (FileABoard | Rank1Board) & ~bit(SqA1));
    EXPECT_EQ(attacksFrom<Bishop>(SqC1, bit(SqE3) | bit(SqB2)), squares({SqB2, SqD2, SqE3}));
    EXPECT_EQ(attacksFrom<Queen>(SqD4, 0), StepAttackTable[Queen][SqD4]);
    // From d4 on an empty board there are 14 rook squares and 13 bishop squares.
    EXPECT_EQ(popcount(attacksFrom<Queen>(SqD4, 0)), 27);
}

TEST(Attacks, MagicMasksAndStoreSizes) {
    // Masks leave out the last square of each ray, since a piece there cannot shorten it. From a1
    // a rook has 6 + 6 = 12 relevant squares, hence the shift of 64 - 12 = 52.
    EXPECT_EQ(popcount(RookMagics[SqA1].mask), 12);
    EXPECT_EQ(RookMagics[SqA1].shift, 52u);
    EXPECT_EQ(popcount(RookMagics[SqD4].mask), 10);
    EXPECT_EQ(popcount(BishopMagics[SqA1].mask), 6);
    EXPECT_EQ(popcount(BishopMagics[SqD4].mask), 9);
    size_t rookEntries = 0, bishopEntries = 0;
    for (Square s = SqA1; s <= SqH8; ++s) {
        // Each square needs one entry for every subset of its mask, so 12 mask bits take 4096
        // entries.
        rookEntries += size_t(1) << popcount(RookMagics[s].mask);
        bishopEntries += size_t(1) << popcount(BishopMagics[s].mask);
    }
    EXPECT_EQ(rookEntries, size_t(RookStoreSize));
    EXPECT_EQ(bishopEntries, size_t(BishopStoreSize));
    // The block of the last square must end exactly where the store ends.
    EXPECT_EQ(RookMagics[SqH8].attacks + (1 << popcount(RookMagics[SqH8].mask)), RookAttackStore + RookStoreSize);
}

// Every magic lookup must agree with a slow ray walk, for random occupancies.
TEST(Attacks, MagicLookupMatchesRayWalk) {
    // Splits each direction into a file and a rank step, so 7 becomes one file left and one rank
    // up. Leaving the board then shows as a coordinate outside 0 to 7, where a plain square number
    // would wrap to the next rank.
    auto walk = [](Square s, Bitboard occ, std::initializer_list<int> dirs) {
        Bitboard result = 0;
        for (int d : dirs) {
            int f = fileOf(s), r = rankOf(s);
            int df = d == 1 || d == 9 || d == -7 ? 1 : d == -1 || d == 7 || d == -9 ? -1 : 0;
            int dr = d >= 7 ? 1 : d <= -7 ? -1 : 0;
            for (f += df, r += dr; f >= 0 && f < 8 && r >= 0 && r < 8; f += df, r += dr) {
                result |= bit(makeSquare(f, r));
                // Tested after the square is added, so that the blocker is part of the result.
                if (occ & bit(makeSquare(f, r))) break;
            }
        }
        return result;
    };
    // A fixed seed for the xorshift steps below, so that a failure comes back on the next run. The
    // state must not be 0, from which xorshift cannot move.
    uint64_t state = 88172645463325252ULL;
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        // Combining two bits by "and" leaves about a quarter of the squares occupied, some 16
        // pieces, so that rays of varied length occur.
        Bitboard occ = state & (state >> 3);
        // Cycles through the squares, giving each at least 312 occupancies.
        Square s = Square(i & 63);
        ASSERT_EQ(attacksFrom<Rook>(s, occ), walk(s, occ, {8, -8, 1, -1}));
        ASSERT_EQ(attacksFrom<Bishop>(s, occ), walk(s, occ, {9, 7, -7, -9}));
    }
}

TEST(Bitboard, Basics) {
    EXPECT_EQ(popcount(0), 0);
    EXPECT_EQ(popcount(~0ULL), 64);
    EXPECT_EQ(lowestSquare(bit(SqC3) | bit(SqH8)), SqC3);
    EXPECT_EQ(highestSquare(bit(SqC3) | bit(SqH8)), SqH8);
    Bitboard b = bit(SqA1) | bit(SqB1);
    // `popLowest` also removes the bit from its argument, which the next check confirms.
    EXPECT_EQ(popLowest(b), SqA1);
    EXPECT_EQ(b, bit(SqB1));
    EXPECT_FALSE(moreThanOne(b));
    EXPECT_EQ(shiftBoard<East>(FileHBoard), 0u);
    EXPECT_EQ(shiftBoard<West>(FileABoard), 0u);
    EXPECT_EQ(shiftBoard<NorthEast>(bit(SqH4)), 0u);
    EXPECT_EQ(distance(SqA1, SqH8), 7);
    // Distance is the larger of the file and rank differences: 1 and 2 here.
    EXPECT_EQ(distance(SqA1, SqB3), 2);
}

// Negative halves are the hard case: a borrow from one must not change the other, in subtraction
// and multiplication as well.
TEST(Score, PackingKeepsBothHalves) {
    EXPECT_EQ(endgamePart(makeScore(-5, 3)), 3);
    EXPECT_EQ(midgamePart(makeScore(-5, 3)), -5);
    PhaseScore s = makeScore(100, -200) - makeScore(-30, 50);
    EXPECT_EQ(midgamePart(s), 130);
    EXPECT_EQ(endgamePart(s), -250);
    EXPECT_EQ(endgamePart(makeScore(-1, -1) * 3), -3);
}

TEST(Moves, Encoding) {
    Move m = makeMove(PromotionMove, SqE7, SqE8, Queen);
    // The target square is in the low six bits, the origin in the next six, the promotion piece in
    // the two above them and the move kind on top.
    EXPECT_EQ(int(m), 0x4000 + 0x3000 + SqE7 * 64 + SqE8);
    EXPECT_EQ(promotionType(m), Queen);
    EXPECT_EQ(moveKind(m), PromotionMove);
    // MoveNull has equal origin and target, which no real move has.
    EXPECT_EQ(moveFrom(MoveNull), moveTo(MoveNull));
    EXPECT_FALSE(isValidMove(MoveNone));
}
