#pragma once
// Standard algebraic notation as PGN writes moves: "e4", "exd5", "Nbd7",
// "R1e2", "e8=Q", "O-O-O", with or without check marks.

#include <string_view>

#include "core/types.h"

namespace Brantoxel {
class Position;
}

namespace Brantoxel::Datagen {

// The one legal move the text names; MoveNone when it names none or more
// than one. Castling is "O-O" or "O-O-O" (or with zeros), Chess960 too.
Move sanToMove(const Position& pos, std::string_view san);

} // namespace Brantoxel::Datagen
