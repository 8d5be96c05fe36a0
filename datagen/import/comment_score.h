#pragma once
// The mover's score in a move's comment, as match runners write it:
// "+0.35/12 0.123s", "-1.20/9", "+M5/20 ...", and the compact and verbose
// forms distributed testers rewrite comments into ("+0.35/12, line=...",
// "+0.35/12 0.123s, n=5000, sd=15, ..."). Comments such as "book" hold
// no score.

#include <optional>
#include <string_view>

#include "core/score.h"

namespace Brantoxel::Datagen {

struct CommentScore {
    bool mate = false;  // a mate announced in some number of moves: a proven result
    Value value = 0;    // otherwise the score in Value units, as the engine printed it in centipawns
};

std::optional<CommentScore> commentScore(std::string_view comment);

// The inverse of how the engine prints "score cp": the Value in the middle
// of those that print as `cp`.
Value centipawnsToValue(int cp);

} // namespace Brantoxel::Datagen
