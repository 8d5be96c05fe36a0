// Static exchange: does the sequence of captures on one square, started by a
// move and continued each time with the cheapest attacker, gain at least a
// threshold for the mover? Works on bitboards alone; sliders hidden behind a
// piece that has just captured join in as x-rays.

#include "position/position.h"

namespace Brantoxel {

bool Position::exchangeAtLeast(Move m, int threshold) const {
    if (moveKind(m) != NormalMove) return threshold <= 0;

    const Square from = moveFrom(m), to = moveTo(m);

    int swap = MidgamePieceValue[board[to]] - threshold;
    if (swap < 0) return false;
    swap = MidgamePieceValue[board[from]] - swap;
    if (swap <= 0) return true;

    Bitboard occupied = pieces() ^ bit(from) ^ bit(to);
    Color side = colorOf(board[from]);
    Bitboard attackers = attackersTo(to, occupied);
    int res = 1;

    for (;;) {
        side = ~side;
        attackers &= occupied;
        Bitboard sideAttackers = attackers & pieces(side);
        if (!sideAttackers) break;

        // A piece pinned to its own king stays out while its pinner is on
        // the board.
        if (current->pinningSliders[~side] & occupied) {
            sideAttackers &= ~current->kingBlockers[side];
            if (!sideAttackers) break;
        }

        res ^= 1;

        Bitboard b;
        if ((b = sideAttackers & pieces(Pawn))) {
            if ((swap = PawnValueMg - swap) < res) break;
            occupied ^= bit(lowestSquare(b));
            attackers |= attacksFrom<Bishop>(to, occupied) & pieces(Bishop, Queen);
        } else if ((b = sideAttackers & pieces(Knight))) {
            if ((swap = KnightValueMg - swap) < res) break;
            occupied ^= bit(lowestSquare(b));
        } else if ((b = sideAttackers & pieces(Bishop))) {
            if ((swap = BishopValueMg - swap) < res) break;
            occupied ^= bit(lowestSquare(b));
            attackers |= attacksFrom<Bishop>(to, occupied) & pieces(Bishop, Queen);
        } else if ((b = sideAttackers & pieces(Rook))) {
            if ((swap = RookValueMg - swap) < res) break;
            occupied ^= bit(lowestSquare(b));
            attackers |= attacksFrom<Rook>(to, occupied) & pieces(Rook, Queen);
        } else if ((b = sideAttackers & pieces(Queen))) {
            if ((swap = QueenValueMg - swap) < res) break;
            occupied ^= bit(lowestSquare(b));
            attackers |= (attacksFrom<Bishop>(to, occupied) & pieces(Bishop, Queen)) |
                         (attacksFrom<Rook>(to, occupied) & pieces(Rook, Queen));
        } else {
            // The king may only take last: if the other side still has an
            // attacker, the capture would be illegal and the result flips.
            return (attackers & ~pieces(side)) ? res ^ 1 : res;
        }
    }
    return res;
}

} // namespace Brantoxel
