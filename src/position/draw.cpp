#include <algorithm>

#include "position/cuckoo.h"
#include "position/position.h"

namespace Brantoxel {

// A first repetition counts only inside the search tree, where the side that
// allowed it could have avoided it; one that reaches back before the root is
// already part of the game and only a third occurrence settles it.
bool Position::drawByRule(int ply) const {
    // Mate on the hundredth half-move still wins, hence the move count.
    if (current->halfmoveClock > 99 && (!inCheck() || hasEvasion())) return true;
    return current->repetitionDistance != 0 && current->repetitionDistance < ply;
}

// Only the clock rule asks, past the hundredth half-move, so rather than
// generate every move this tries the few kinds that can answer a check: a
// king step, and against a single checker a capture of it or a move onto a
// square between it and the king. A pinned piece can do neither of the
// latter (it would leave its line), except an en-passant capture, which the
// legality test settles.
bool Position::hasEvasion() const {
    const Color us = activeColor, them = ~us;
    const Square king = kingSquare(us);
    for (Bitboard flights = attacksFrom<King>(king, pieces()) & ~pieces(us); flights;)
        if (!(attackersTo(popLowest(flights), pieces() ^ bit(king)) & pieces(them))) return true;
    if (moreThanOne(checkers())) return false;

    const Square checker = lowestSquare(checkers());
    const Bitboard blocks = between(king, checker) & ~bit(checker);
    const Bitboard free = pieces(us) & ~blockersForKing(us);
    const Bitboard pawns = free & pieces(Pawn);
    for (Bitboard targets = blocks | bit(checker); targets;)
        if (attackersTo(popLowest(targets)) & free & ~pieces(Pawn, King)) return true;
    if (pawnAttacks(them, checker) & pawns) return true;

    const Direction up = pawnPush(us);
    for (Bitboard b = blocks; b;) {
        const Square to = popLowest(b);
        if (relativeRank(us, to) < 2) continue;  // no pawn stands behind it
        const Square from = to - up;
        if (pawns & bit(from)) return true;
        if (relativeRank(us, to) == 3 && isEmpty(from) && (pawns & bit(from - up))) return true;
    }

    const Square ep = enPassantSquare();
    if (ep == SquareNone || (checker != ep - up && !(blocks & bit(ep)))) return false;
    for (Bitboard b = pawnAttacks(them, ep) & pieces(us, Pawn); b;)
        if (isLegal(makeMove(EnPassantMove, popLowest(b), ep))) return true;
    return false;
}

// Looks for an earlier position, an odd number of plies back, that one
// reversible piece move of the side to move would bring back.
bool Position::upcomingRepetition(int ply) const {
    const int end = std::min(current->halfmoveClock, current->pliesSinceNull);
    if (end < 3) return false;

    const Key here = current->positionKey;
    const PlyState* earlier = current->prior;
    for (int i = 3; i <= end; i += 2) {
        earlier = earlier->prior->prior;
        int slot = cuckooSlotOf(here ^ earlier->positionKey);
        if (slot < 0) continue;

        Move m = cuckooMoves[slot];
        Square s1 = moveFrom(m), s2 = moveTo(m);
        if (between(s1, s2) & ~bit(s2) & pieces()) continue;

        if (ply > i) return true;

        // At or before the root the move only counts for the side to move,
        // and only when the position it returns to was itself a repetition.
        Piece mover = pieceOn(isEmpty(s1) ? s2 : s1);
        if (mover != NoPiece && colorOf(mover) == activeColor && earlier->repetitionDistance != 0) return true;
    }
    return false;
}

} // namespace Brantoxel
