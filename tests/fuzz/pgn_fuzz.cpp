// Arbitrary bytes as PGN text for the data generator's import: every game
// the reader returns is replayed; a game it imports must give records that
// unpack to positions, with a score short of a proven result and the game's
// result. Anything else aborts as a finding.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "datagen/import/game_import.h"
#include "eval/init.h"
#include "position/position.h"

using namespace Brantoxel;
using namespace Brantoxel::Datagen;

namespace {

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "PGN import check failed: %s\n", what);
    std::abort();
}

std::unique_ptr<PositionContext> owner;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    initTables();
    owner = std::make_unique<PositionContext>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PgnReader reader(std::string_view(reinterpret_cast<const char*>(data), size));
    PgnGame game;
    std::string error;
    for (int games = 0; reader.next(game, error); ++games) {
        require(games <= int(size), "more games than bytes");
        if (!error.empty()) continue;
        (void)game.identity();
        std::variant<PlayedGame, SkipReason> result = importGame(game, *owner);
        const PlayedGame* played = std::get_if<PlayedGame>(&result);
        if (!played) continue;
        require(played->records.size() <= game.moves.size(), "more records than moves");
        for (const PackedRecord& r : played->records) {
            std::optional<RecordFields> fields = unpackRecord(r);
            require(fields.has_value(), "a record that does not unpack");
            require(std::abs(fields->score) < TbWinInMaxPly, "a proven score kept");
            require(fields->result == played->result, "a record without the game's result");
        }
    }
    return 0;
}
