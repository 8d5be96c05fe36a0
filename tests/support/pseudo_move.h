#pragma once
// Finds a generated (pseudo-legal, not necessarily legal) move by its text,
// for tests of the legality and exchange queries.

#include <string>

#include "movegen/movegen.h"
#include "uci/text.h"

namespace Brantoxel::Testing {

inline Move pseudoLegalMove(const Position& pos, const std::string& text) {
    MoveArray all;
    all.last = pos.inCheck() ? generateMoves<Evasions>(pos, all.moves) : generateMoves<AllPseudoLegal>(pos, all.moves);
    for (const ScoredMove& sm : all)
        if (moveText(sm.move, pos.isChess960()) == text) return sm.move;
    return MoveNone;
}

} // namespace Brantoxel::Testing
