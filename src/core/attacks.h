#pragma once
// Attack tables. Sliders use multiply-shift ("magic") lookups found at
// start-up by a seeded search, so the tables are identical on every run.
// Everything here is written once by initAttacks() and read-only afterwards.

#include "core/bitboard.h"

namespace Brantoxel {

struct MagicEntry {
    Bitboard mask;
    Bitboard magic;
    Bitboard* attacks;
    unsigned shift;

    unsigned index(Bitboard occupied) const {
        return unsigned(((occupied & mask) * magic) >> shift);
    }
};

constexpr int RookStoreSize = 102400;
constexpr int BishopStoreSize = 5248;

extern Bitboard PawnAttackTable[ColorCount][SquareCount];   // [colour][square]
extern Bitboard StepAttackTable[PieceTypeCount][SquareCount]; // [piece type][square]
extern Bitboard LineTable[SquareCount][SquareCount];         // [a][b]
extern Bitboard BetweenTable[SquareCount][SquareCount];      // [a][b]
extern MagicEntry RookMagics[SquareCount];
extern MagicEntry BishopMagics[SquareCount];
extern Bitboard RookAttackStore[RookStoreSize];
extern Bitboard BishopAttackStore[BishopStoreSize];

void initAttacks();

inline Bitboard pawnAttacks(Color c, Square s) { return PawnAttackTable[c][s]; }

template <PieceType T>
inline Bitboard attacksFrom(Square s, Bitboard occupied) {
    static_assert(T != Pawn);
    if constexpr (T == Bishop) return BishopMagics[s].attacks[BishopMagics[s].index(occupied)];
    else if constexpr (T == Rook) return RookMagics[s].attacks[RookMagics[s].index(occupied)];
    else if constexpr (T == Queen) return attacksFrom<Bishop>(s, occupied) | attacksFrom<Rook>(s, occupied);
    else return StepAttackTable[T][s];
}

inline Bitboard attacksFrom(PieceType t, Square s, Bitboard occupied) {
    switch (t) {
    case Bishop: return attacksFrom<Bishop>(s, occupied);
    case Rook: return attacksFrom<Rook>(s, occupied);
    case Queen: return attacksFrom<Queen>(s, occupied);
    default: return StepAttackTable[t][s];
    }
}

inline Bitboard lineThrough(Square a, Square b) { return LineTable[a][b]; }
inline Bitboard between(Square a, Square b) { return BetweenTable[a][b]; }
inline bool aligned(Square a, Square b, Square c) { return LineTable[a][b] & bit(c); }

} // namespace Brantoxel
