#pragma once
// Pawn structure, cached per search thread by pawn key.
//
// A record holds, per colour, the structure score, the candidate passed
// pawns, the pawn attack map and the span the pawns may still attack, plus
// the number of blocked pawns of both colours. It also caches each side's
// king shelter, which depends on the pawns and on the king square and the
// castling rights: those two are stored beside the cached score and the
// shelter is recomputed only when either differs. The pawn part depends on
// the pawn key alone, so a different key in the slot just rebuilds it.
// 131072 entries (about 12 MB per thread) keep misses rare in long searches.

#include <memory>

#include "core/score.h"
#include "core/types.h"
#include "position/position.h"

namespace Brantoxel {

namespace Eval {

struct PawnRecord {
    Key entryKey;
    PhaseScore pawnScore[ColorCount];          // [colour]
    Bitboard passedCandidates[ColorCount];     // [colour]
    Bitboard pawnAttackMap[ColorCount];        // [colour]
    Bitboard futureAttackSpan[ColorCount];     // [colour]
    Square shelterKingSquare[ColorCount];      // [colour], SquareNone until computed
    PhaseScore cachedShelterScore[ColorCount];  // [colour]
    int shelterCastling[ColorCount];           // [colour], that colour's rights when cached
    int blockedPawnCount;
};

class PawnTable {
public:
    static constexpr int Size = 131072;

    PawnTable() : entries(std::make_unique<PawnRecord[]>(Size)) {}
    PawnRecord* entryFor(Key key) { return &entries[key & (Size - 1)]; }
    void clear();

private:
    std::unique_ptr<PawnRecord[]> entries;
};

// The table's record for the position's pawns, built on a miss.
PawnRecord& probePawns(const Position& pos, PawnTable& table);

// King shelter and pawn storm of colour c, refreshed when the king square or
// c's castling rights differ from those the record cached it for.
PhaseScore refreshShelter(PawnRecord& e, const Position& pos, Color c);
// Inline so that the usual hit (king and rights unchanged) costs no call.
inline PhaseScore cachedShelter(PawnRecord& e, const Position& pos, Color c) {
    if (e.shelterKingSquare[c] == pos.kingSquare(c) &&
        e.shelterCastling[c] == (pos.castlingRights() & castlingRightsOf(c)))
        return e.cachedShelterScore[c];
    return refreshShelter(e, pos, c);
}

// Shelter of colour c's king as if it stood on k; exposed for the tests.
PhaseScore shelterScore(const PawnRecord& e, const Position& pos, Color c, Square k);

} // namespace Eval
} // namespace Brantoxel
