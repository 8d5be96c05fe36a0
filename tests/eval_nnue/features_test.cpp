/*
 * Checks how pieces on the board become input feature numbers for the network: first one piece at
 * a time, then a whole position, then the pieces touched by a move. The first test pins
 * featureIndex to numbers worked out by hand, and the last one uses it as its yardstick for the
 * lists of removed and added features.
 */
#include <gtest/gtest.h>

#include "eval/nnue/features.h"

using namespace Brantoxel;
using namespace Brantoxel::Eval::NNUE;

TEST(Features, IndexRotatesForBlackAndSeparatesOwnFromEnemy) {
    struct Row {
        Color perspective;
        Square king;  // that perspective's own king, unrotated
        Piece piece;
        Square square;
        int index;
    };
    // An index is oriented square + piece offset + 641 * oriented king square. Offsets here run
    // from 1 (own pawn) to 577 (enemy queen), so the largest sum below one king square is 63 + 577
    // = 640, and blocks of 641 never overlap. Black's squares are XORed with 63: a king on e8 (60)
    // becomes 3.
    const Row rows[] = {
        {White, SqE1, WhitePawn, SqE2, 12 + 1 + 641 * 4},
        {White, SqE1, BlackPawn, SqE7, 52 + 65 + 641 * 4},
        {White, SqA1, WhiteQueen, SqH8, 63 + 513},
        {White, SqH8, BlackQueen, SqA1, 0 + 577 + 641 * 63},
        {Black, SqE8, WhitePawn, SqE2, (12 ^ 63) + 65 + 641 * (60 ^ 63)},
        {Black, SqE8, BlackKnight, SqG8, (62 ^ 63) + 129 + 641 * 3},
        {Black, SqH8, BlackRook, SqA1, 63 + 385},
        {Black, SqA1, WhiteBishop, SqH8, 0 + 321 + 641 * 63},
    };
    for (const Row& r : rows) {
        // The caller orients the king, while the piece square goes in as it stands on the board.
        int index = featureIndex(r.perspective, orient(r.perspective, r.king), r.piece, r.square);
        EXPECT_EQ(index, r.index) << "piece " << r.piece << " on " << r.square << " for " << r.perspective;
        EXPECT_LT(index, FeatureCount);
    }
}

TEST(Features, ActiveListsEveryNonKingPieceOnce) {
    PlyState record;
    Position pos;
    pos.setFromFen("4k3/8/8/8/8/8/8/4K3 w - - 0 1", false, &record, nullptr);
    FeatureIndexList kingsOnly;
    appendActiveFeatures(pos, White, kingsOnly);
    EXPECT_EQ(kingsOnly.count, 0);

    pos.setFromFen(StartFen, false, &record, nullptr);
    for (Color c : {White, Black}) {
        FeatureIndexList active;
        appendActiveFeatures(pos, c, active);
        ASSERT_EQ(active.count, 30);
        for (int i = 1; i < active.count; ++i) EXPECT_NE(active.index[i], active.index[i - 1]);
    }
}

TEST(Features, ChangesSkipKingsAndOffBoardSquares) {
    // A capture-promotion: pawn leaves b7, the rook on a8 goes, a queen appears.
    PieceChangeList promotion{3, {WhitePawn, BlackRook, WhiteQueen}, {SqB7, SqA8, SquareNone},
                              {SquareNone, SquareNone, SqA8}};
    FeatureIndexList removed, added;
    appendChangedFeatures(promotion, White, SqE1, removed, added);
    ASSERT_EQ(removed.count, 2);
    ASSERT_EQ(added.count, 1);
    EXPECT_EQ(removed.index[0], featureIndex(White, SqE1, WhitePawn, SqB7));
    EXPECT_EQ(removed.index[1], featureIndex(White, SqE1, BlackRook, SqA8));
    EXPECT_EQ(added.index[0], featureIndex(White, SqE1, WhiteQueen, SqA8));

    // The king moves too but gives no feature, so the rook alone accounts for one removal (h8) and
    // one addition (f8).
    PieceChangeList castling{2, {BlackKing, BlackRook, NoPiece}, {SqE8, SqH8, 0}, {SqG8, SqF8, 0}};
    FeatureIndexList removedB, addedB;
    appendChangedFeatures(castling, White, SqE1, removedB, addedB);
    EXPECT_EQ(removedB.count, 1);
    EXPECT_EQ(addedB.count, 1);
}
