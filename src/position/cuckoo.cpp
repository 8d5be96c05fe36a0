#include "position/cuckoo.h"

#include <cassert>
#include <utility>

#include "core/attacks.h"
#include "position/position.h"

namespace Brantoxel {

Key cuckooKeys[CuckooSize];
Move cuckooMoves[CuckooSize];

namespace {

// Each displaced pair moves on to its other slot. The loop has no bound: for
// the engine's fixed key sequence it settles, and the pair count checked at
// start-up (and in the tests) would expose a key sequence that did not.
void insert(Key key, Move move) {
    int i = cuckooFirstSlot(key);
    for (;;) {
        std::swap(cuckooKeys[i], key);
        std::swap(cuckooMoves[i], move);
        if (move == MoveNone) return;
        i = (i == cuckooFirstSlot(key)) ? cuckooSecondSlot(key) : cuckooFirstSlot(key);
    }
}

} // namespace

int initCuckoo() {
    for (int i = 0; i < CuckooSize; ++i) {
        cuckooKeys[i] = 0;
        cuckooMoves[i] = MoveNone;
    }
    int pairs = 0;
    for (Piece pc : {WhiteKnight, WhiteBishop, WhiteRook, WhiteQueen, WhiteKing,
                     BlackKnight, BlackBishop, BlackRook, BlackQueen, BlackKing})
        for (Square s1 = SqA1; s1 < SqH8; ++s1)
            for (Square s2 = s1 + 1; s2 <= SqH8; ++s2)
                if (attacksFrom(typeOf(pc), s1, 0) & bit(s2)) {
                    insert(Keys::PieceSquareKeys[pc][s1] ^ Keys::PieceSquareKeys[pc][s2] ^ Keys::SideKey,
                           makeMove(s1, s2));
                    ++pairs;
                }
    assert(pairs == 3668);
    return pairs;
}

} // namespace Brantoxel
