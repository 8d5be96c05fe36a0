#include <algorithm>

#include "movegen/movegen.h"
#include "position/cuckoo.h"
#include "position/position.h"

namespace Brantoxel {

// A first repetition counts only inside the search tree, where the side that
// allowed it could have avoided it; one that reaches back before the root is
// already part of the game and only a third occurrence settles it.
bool Position::drawByRule(int ply) const {
    // Mate on the hundredth half-move still wins, hence the move count.
    if (current->halfmoveClock > 99 && (!inCheck() || LegalMoveList(*this).size() > 0)) return true;
    return current->repetitionDistance != 0 && current->repetitionDistance < ply;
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
