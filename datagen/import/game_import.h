#pragma once
// One PGN game as training records: the game is replayed from its set-up
// position, and the positions the data generator would keep are stored with
// the mover's score from the move's comment and the game's result.

#include <string_view>
#include <variant>

#include "datagen/self_play.h"
#include "datagen/import/pgn.h"

namespace Brantoxel::Datagen {

enum class SkipReason { Unparsable, BadSetUp, Variant, IllegalMove, NoResult, NoScores, Duplicate, Count };

std::string_view skipReasonText(SkipReason reason);

// The records of a game (possibly none: every scored position may have
// been a capture or in check), or why the game is not imported.
std::variant<PlayedGame, SkipReason> importGame(const PgnGame& game, PositionContext& owner);

} // namespace Brantoxel::Datagen
