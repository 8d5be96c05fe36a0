#pragma once
// How values, squares and moves appear on the wire, and the reverse
// conversion of move text. These only build text; callers write it under the
// output lock.

#include <string>
#include <string_view>

#include "core/score.h"
#include "core/types.h"

namespace Brantoxel {

class Position;

// "cp N" (centipawns, 208 internal units per pawn) or "mate N" (in moves,
// negative when being mated).
std::string valueText(Value v);

std::string squareText(Square s);

// Coordinate notation. Castling is written king-to-destination in standard
// chess and king-takes-own-rook in Chess960.
std::string moveText(Move m, bool chess960);

// The legal move whose text is exactly this (a fifth character is lowered
// first), or MoveNone.
Move textToMove(const Position& pos, std::string_view text);

// Per-mille chance of winning with this score at this game ply.
int winRate(Value v, int ply);

// " wdl W D L" in per mille.
std::string wdlText(Value v, int ply);

} // namespace Brantoxel
