/*
 * Defines the scale of search scores and the arithmetic on packed score pairs. Search values are
 * plain ints, with mates at the top and tablebase wins in a band below them. A PhaseScore holds
 * two signed 16-bit halves in one integer, so one addition updates both, and midgamePart and
 * endgamePart take them apart again.
 */
#pragma once
// Scores in internal units (a middlegame pawn is 126) and the packed
// middlegame/endgame pair the evaluation accumulates.

#include <cstdint>

#include "core/types.h"

namespace Brantoxel {

using Value = int;

constexpr Value DrawValue = 0;
constexpr Value KnownWinValue = 10000;
constexpr Value MateValue = 32000;
constexpr Value InfiniteValue = 32001;
// Lies outside the range of real scores, so it can stand for a missing one.
constexpr Value NoValue = 32002;
constexpr Value MateInMaxPly = MateValue - MaxPly;
constexpr Value MatedInMaxPly = -MateInMaxPly;
// With MaxPly 246, mates start at 31754 and this band at 31508, so the two do not overlap.
constexpr Value TbWinInMaxPly = MateValue - 2 * MaxPly;
constexpr Value TbLossInMaxPly = -TbWinInMaxPly;

constexpr Value PawnValueMg = 126, PawnValueEg = 208;
constexpr Value KnightValueMg = 781, KnightValueEg = 854;
constexpr Value BishopValueMg = 825, BishopValueEg = 915;
constexpr Value RookValueMg = 1276, RookValueEg = 1380;
constexpr Value QueenValueMg = 2538, QueenValueEg = 2682;

// [piece code]
constexpr Value MidgamePieceValue[PieceCount] = {
    0, PawnValueMg, KnightValueMg, BishopValueMg, RookValueMg, QueenValueMg, 0, 0,
    0, PawnValueMg, KnightValueMg, BishopValueMg, RookValueMg, QueenValueMg, 0, 0};
constexpr Value EndgamePieceValue[PieceCount] = {
    0, PawnValueEg, KnightValueEg, BishopValueEg, RookValueEg, QueenValueEg, 0, 0,
    0, PawnValueEg, KnightValueEg, BishopValueEg, RookValueEg, QueenValueEg, 0, 0};

// A shorter mate scores higher: mateIn(3) is 31997 and mateIn(5) is 31995.
constexpr Value mateIn(int ply) { return MateValue - ply; }
constexpr Value matedIn(int ply) { return -MateValue + ply; }

// Endgame half in the high and middlegame half in the low 16 bits.
enum PhaseScore : int32_t { ZeroScore = 0 };

constexpr PhaseScore makeScore(int mg, int eg) {
    return PhaseScore(int32_t(uint32_t(eg) << 16) + mg);
}

constexpr Value midgamePart(PhaseScore s) { return Value(int16_t(uint16_t(unsigned(s)))); }

// A negative middlegame half borrows one from the high half, and adding 0x8000 gives it back:
// makeScore(-5, 10) is 0x9FFFB, whose high half reads 9, but 0xA7FFB gives 10.
constexpr Value endgamePart(PhaseScore s) {
    return Value(int16_t(uint16_t(unsigned(s + 0x8000) >> 16)));
}

// Works on both halves at once, provided each result still fits in 16 signed bits.
constexpr PhaseScore operator+(PhaseScore a, PhaseScore b) { return PhaseScore(int(a) + int(b)); }
constexpr PhaseScore operator-(PhaseScore a, PhaseScore b) { return PhaseScore(int(a) - int(b)); }
constexpr PhaseScore operator-(PhaseScore a) { return PhaseScore(-int(a)); }
constexpr PhaseScore operator*(PhaseScore a, int k) { return PhaseScore(int(a) * k); }
constexpr PhaseScore operator*(int k, PhaseScore a) { return PhaseScore(int(a) * k); }
constexpr PhaseScore& operator+=(PhaseScore& a, PhaseScore b) { return a = a + b; }
constexpr PhaseScore& operator-=(PhaseScore& a, PhaseScore b) { return a = a - b; }
// Division and multiplication of two packed scores would mix the halves.
PhaseScore operator*(PhaseScore, PhaseScore) = delete;
PhaseScore operator/(PhaseScore, PhaseScore) = delete;

} // namespace Brantoxel
