#pragma once
// One self-play game: the engine plays both sides from an opening, and every
// position worth learning from is kept with the search's score; the game's
// result is filled in at the end.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "selfplay/searcher.h"
#include "datagen/training_data.h"

namespace Brantoxel {
class Position;
struct PositionContext;
}

namespace Brantoxel::Datagen {

struct GameSettings {
    SelfPlay::SearchBudget budget;
    // Won when the score stays at least this far from zero, for the same
    // side, for winPlies plies in a row.
    int winBound = 2000;
    int winPlies = 6;
    // Drawn when the score stays within drawBound of zero for drawPlies
    // plies in a row from game ply drawAfterPly on.
    int drawBound = 10;
    int drawPlies = 10;
    int drawAfterPly = 80;
    int maxPlies = 600;  // a game this long is called a draw
    bool useTablebases = false;
};

struct PlayedGame {
    std::vector<PackedRecord> records;
    GameResult result = Drawn;
};

// Only kings, or kings and one minor piece: no mate is possible.
bool insufficientMaterial(const Position& pos);

// Whether the position and the move chosen in it are kept: not in check, a
// quiet best move, and a score short of a proven result.
bool keepPosition(const Position& pos, Move best, Value score);

// Plays the game out; null when `abandon` was raised before it ended.
std::optional<PlayedGame> playGame(const std::string& openingFen, bool chess960, const GameSettings& settings,
                                   SelfPlay::Searcher& searcher, PositionContext& owner,
                                   const std::atomic<bool>& abandon);

} // namespace Brantoxel::Datagen
