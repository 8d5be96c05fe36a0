/*
 * Turns a board, or the piece changes of a move, into the weight-row indices of one perspective.
 */
#include "eval/nnue/features.h"

namespace Brantoxel::Eval::NNUE {

void appendActiveFeatures(const Position& pos, Color perspective, FeatureIndexList& active) {
    Square king = orient(perspective, pos.kingSquare(perspective));
    Bitboard pieces = pos.pieces() & ~pos.pieces(King);
    while (pieces) {
        Square s = popLowest(pieces);
        active.push(featureIndex(perspective, king, pos.pieceOn(s), s));
    }
}

void appendChangedFeatures(const PieceChangeList& changes, Color perspective, Square orientedKing,
                           FeatureIndexList& removed, FeatureIndexList& added) {
    for (int i = 0; i < changes.count; ++i) {
        Piece pc = Piece(changes.piece[i]);
        // Kings have no feature of their own; the entries after a king, such as a castling rook,
        // still count.
        if (typeOf(pc) == King) continue;
        // An entry without an origin only adds a row, and one without a destination only removes
        // one.
        if (changes.from[i] != SquareNone)
            removed.push(featureIndex(perspective, orientedKing, pc, Square(changes.from[i])));
        if (changes.to[i] != SquareNone)
            added.push(featureIndex(perspective, orientedKing, pc, Square(changes.to[i])));
    }
}

} // namespace Brantoxel::Eval::NNUE
