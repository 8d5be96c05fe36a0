#pragma once
// King and pawn against king, solved exactly at start-up.
//
// Positions are always seen with the pawn's side as White and the pawn on
// files a-d; callers mirror colours and files first. One bit per position:
// 2 sides x 24 pawn squares x 64 x 64 king squares = 196,608 bits in 3,072
// words. A set bit means White wins; a clear bit means a draw or a position
// that cannot occur (overlapping pieces, touching kings, Black in check by
// the pawn with White to move).
//
// Index layout, low bits first: white king (6), black king (6), side to move
// (1), pawn file a-d (2), 6 minus the pawn's rank index (3).

#include "core/types.h"

namespace Brantoxel::Eval {

constexpr int KpkIndexCount = 2 * 24 * 64 * 64;

// Builds the bitbase by retrograde iteration. Needs the attack and distance
// tables; runs once at start-up and allocates only while it runs.
void initKpkBitbase();

// Index of a normalised position (pawn on files a-d, ranks 2-7).
inline unsigned kpkIndex(Color stm, Square whiteKing, Square whitePawn, Square blackKing) {
    return unsigned(whiteKing) | (unsigned(blackKing) << 6) | (unsigned(stm) << 12) |
           (unsigned(fileOf(whitePawn)) << 13) | (unsigned(6 - rankOf(whitePawn)) << 15);
}

// True when White wins. Preconditions: pawn on files a-d and ranks 2-7, the
// three pieces on distinct squares.
bool probeKpk(Square whiteKing, Square whitePawn, Square blackKing, Color stm);

} // namespace Brantoxel::Eval
