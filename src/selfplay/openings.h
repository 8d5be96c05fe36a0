#pragma once
// Balanced starting positions for self-play: a few random legal plies from
// the start position (a Chess960 one, or a line of an opening book), kept
// only when a short search finds the result still open.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/random.h"
#include "selfplay/searcher.h"

namespace Brantoxel {
struct PositionContext;
}

namespace Brantoxel::SelfPlay {

struct OpeningSettings {
    int randomPlies = 8;
    int marginCp = 300;  // kept when the check search scores within this
    SearchBudget check{5000, 0};
    bool chess960 = false;
    const std::vector<std::string>* book = nullptr;  // FENs; null: start position
    int maxAttempts = 1000;
};

// A generator that gives the same stream for the same seed and number, and
// unrelated streams for neighbouring numbers.
RandomGenerator seededGenerator(uint64_t seed, uint64_t number);

// The Chess960 start position with this number (0..959; 518 is the
// standard one), in FEN.
std::string chess960StartFen(int number);

// The FENs of an EPD or FEN file: placement, side, castling and en passant,
// then the move counters when the line has them, as a FEN's last two fields
// or as EPD "hmvc" and "fmvn" operations; blank and "#" lines are skipped.
// Null when the file cannot be read or a line is not a playable position.
std::optional<std::vector<std::string>> readBook(const std::string& path, std::string& error);

// A balanced opening, or null when none was found within maxAttempts.
// `owner` counts the moves made while trying.
std::optional<std::string> makeOpening(RandomGenerator& rng, const OpeningSettings& settings, Searcher& searcher,
                                       PositionContext& owner);

} // namespace Brantoxel::SelfPlay
