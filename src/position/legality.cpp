// Move-level queries that read the check information of the current record:
// whether a pseudo-legal move leaves the own king safe, and whether it gives
// check. Only king moves, castling and en passant look at attacks; every
// other move is settled by the pinned-piece sets.

#include "position/position.h"

namespace Brantoxel {

bool Position::isLegal(Move m) const {
    const Color us = activeColor, them = ~us;
    const Square from = moveFrom(m), to = moveTo(m);
    const Square king = kingSquare(us);

    switch (moveKind(m)) {
    case EnPassantMove:
        // The blockers of the record before the double push were computed
        // with the pushed pawn already gone, so they tell whether removing
        // both pawns opens a line onto the king.
        return !(current->prior->kingBlockers[us] & bit(from)) || aligned(from, to, king);

    case CastlingMove: {
        const Square kingTo = relativeSquare(us, to > from ? SqG1 : SqC1);
        const int step = from >= kingTo ? 1 : -1;
        for (Square s = kingTo; s != from; s += step)
            if (attackersTo(s) & pieces(them)) return false;
        // The castling rook may be all that shields its king: in Chess960,
        // and with standard castling when the set-up gave the right to a
        // rook off the corner. A corner rook is never a blocker.
        return !(current->kingBlockers[us] & bit(to));
    }

    default:
        if (typeOf(board[from]) == King) return !(attackersTo(to, pieces() ^ bit(from)) & pieces(them));
        return !(current->kingBlockers[us] & bit(from)) || aligned(from, to, king);
    }
}

bool Position::deliversCheck(Move m) const {
    const Color us = activeColor, them = ~us;
    const Square from = moveFrom(m), to = moveTo(m);
    const Square enemyKing = kingSquare(them);

    if (current->checkingSquares[typeOf(board[from])] & bit(to)) return true;
    if ((current->kingBlockers[them] & bit(from)) && !aligned(from, to, enemyKing)) return true;

    switch (moveKind(m)) {
    case NormalMove:
        return false;

    case PromotionMove:
        return attacksFrom(promotionType(m), to, pieces() ^ bit(from)) & bit(enemyKing);

    case EnPassantMove:
        // A double push that blocked a check is undone by the capture; two
        // pawns leaving the king's rank can open it.
        if (current->prior->checkers) return true;
        return rankOf(from) == rankOf(enemyKing) && (current->prior->kingBlockers[them] & bit(from));

    default: {
        const Square rookTo = relativeSquare(us, to > from ? SqF1 : SqD1);
        if (!(StepAttackTable[Rook][rookTo] & bit(enemyKing))) return false;
        return attacksFrom<Rook>(rookTo, pieces() ^ bit(from) ^ bit(to)) & bit(enemyKing);
    }
    }
}

} // namespace Brantoxel
