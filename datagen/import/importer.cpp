/*
 * Replays PGN games into numbered shards, writing beside each shard a list of its games' hashes.
 * runImport opens the directory, sums the stored game counts to find the next game number, and has
 * Import load the known hashes before any text is read. Each text then goes through read, which
 * drops duplicates and unusable games and batches the rest in memory. A full batch is flushed to
 * disk, and finish writes the remainder. The first failed write is kept in `error`, which stops
 * further reading and makes the import fail, though shards flushed earlier stay.
 */
#include "datagen/import/importer.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <unordered_set>

#include "datagen/import/pgn_sources.h"
#include "position/position.h"

namespace Brantoxel::Datagen {

namespace fs = std::filesystem;

namespace {

constexpr const char* ManifestText = "format 1\nsource pgn import\n";

// "games-<first game>-<game count>.ids": the identities of a shard's games,
// u64 each, little-endian as the hosts that write it.
std::string idsFileName(uint64_t firstGame, uint64_t gameCount) {
    // Two u64 values take at most 20 digits each, so the longest name is 51 characters and fits
    // with its terminator. Game 3000 with a count of 1000 gives "games-0000003000-001000.ids".
    char name[64];
    std::snprintf(name, sizeof name, "games-%010llu-%06llu.ids", (unsigned long long)firstGame,
                  (unsigned long long)gameCount);
    return name;
}

bool readIds(const fs::path& path, std::unordered_set<uint64_t>& ids) {
    std::ifstream in(path, std::ios::binary);
    uint64_t id;
    while (in.read(reinterpret_cast<char*>(&id), sizeof id)) ids.insert(id);
    // The loop ends on a failed read. A file that could not be opened fails without reaching its
    // end, so it gives false, while an empty one gives true and adds nothing.
    return in.eof();
}

bool writeIds(const fs::path& path, const std::vector<uint64_t>& ids) {
    const fs::path temporary = path.string() + ".tmp";
    {
        // The inner block closes the stream before the rename, so the final name only appears once
        // the data has been flushed.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(ids.data()), std::streamsize(ids.size() * sizeof(uint64_t)));
        if (!out.flush()) return false;
    }
    std::error_code failed;
    fs::rename(temporary, path, failed);
    return !failed;
}

class Import {
public:
    Import(const ImportSettings& s, uint64_t firstGame) : settings(s), nextGame(firstGame), shardFirst(firstGame) {}

    // The identities of the stored games; lists of shards that never got
    // written are dropped, so their games come in again.
    bool loadKnown(const std::vector<StoredShard>& shards, std::string& failure) {
        // File names the stored shards account for. Anything else starting with "games-" is
        // removed, including a ".tmp" left by an interrupted writeIds.
        std::unordered_set<std::string> wanted;
        for (const StoredShard& s : shards) wanted.insert(idsFileName(s.firstGame, s.gameCount));
        for (const fs::directory_entry& e : fs::directory_iterator(settings.outDir)) {
            const std::string name = e.path().filename().string();
            if (name.rfind("games-", 0) != 0) continue;
            if (!wanted.count(name)) {
                fs::remove(e.path());
                continue;
            }
            if (!readIds(e.path(), known)) {
                failure = "cannot read " + e.path().string();
                return false;
            }
        }
        return true;
    }

    void read(std::string_view pgn) {
        PgnReader reader(pgn);
        PgnGame game;
        std::string problem;
        // Testing `error` first matters because runImport goes on passing texts here after a
        // failed write.
        while (error.empty() && reader.next(game, problem)) {
            ++summary.gamesRead;
            if (!problem.empty()) {
                skip(SkipReason::Unparsable);
                continue;
            }
            const uint64_t id = game.identity();
            if (known.count(id)) {
                skip(SkipReason::Duplicate);
                continue;
            }
            std::variant<PlayedGame, SkipReason> result = importGame(game, *owner);
            if (const SkipReason* reason = std::get_if<SkipReason>(&result)) {
                skip(*reason);
                continue;
            }
            // Only imported games are remembered: a second copy of a skipped game is counted under
            // its own reason again, not as a duplicate.
            known.insert(id);
            add(std::get<PlayedGame>(result), id);
        }
    }

    bool finish(std::string& failure) {
        if (error.empty()) flush();
        failure = error;
        return error.empty();
    }

    ImportSummary summary;

private:
    void skip(SkipReason reason) { ++summary.skipped[size_t(reason)]; }

    // A game without records still takes a number and a place in the list, so a later import
    // recognises it.
    void add(const PlayedGame& game, uint64_t id) {
        records.insert(records.end(), game.records.begin(), game.records.end());
        ids.push_back(id);
        ++nextGame;
        ++summary.imported;
        summary.positions += game.records.size();
        if (nextGame - shardFirst >= settings.gamesPerShard) flush();
    }

    // The list of identities first: a shard is never there without it.
    void flush() {
        const uint64_t games = nextGame - shardFirst;
        // Happens in finish when the last game exactly filled a shard, or when nothing was
        // imported.
        if (games == 0) return;
        const fs::path dir(settings.outDir);
        const fs::path idsPath = dir / idsFileName(shardFirst, games);
        const std::string shardPath = (dir / shardFileName(shardFirst, games)).string();
        if (!writeIds(idsPath, ids)) {
            error = "cannot write " + idsPath.string();
            return;
        }
        if (!writeShard(shardPath, shardFirst, games, 0, records)) {
            error = "cannot write " + shardPath;
            return;
        }
        // Reached only after both writes succeed. If the shard fails, its list is left without one
        // and the next import removes it.
        shardFirst = nextGame;
        records.clear();
        ids.clear();
    }

    const ImportSettings& settings;
    std::unique_ptr<PositionContext> owner = std::make_unique<PositionContext>();
    std::unordered_set<uint64_t> known;
    // Their difference is the number of games waiting in `records` and `ids`.
    uint64_t nextGame, shardFirst;
    std::vector<PackedRecord> records;
    std::vector<uint64_t> ids;
    std::string error;
};

} // namespace

std::optional<ImportSummary> runImport(const ImportSettings& settings, const std::vector<std::string>& inputs,
                                       std::string& error) {
    auto directory = openDataDirectory(settings.outDir, ManifestText, "import into a directory of its own", error);
    if (!directory) return std::nullopt;
    uint64_t firstGame = 0;
    // Numbering goes on where the stored shards end: shards of 1000 and 500 games make the next
    // game 1500.
    for (const StoredShard& s : directory->shards) firstGame += s.gameCount;

    Import run(settings, firstGame);
    if (!run.loadKnown(directory->shards, error)) return std::nullopt;
    auto unreadable = [&run](const std::string& name, const std::string& why) {
        run.summary.unreadable.push_back(name + ": " + why);
    };
    // An input that does not exist is listed in the summary and the remaining inputs are still
    // imported.
    for (const std::string& input : inputs)
        if (!forEachPgnText(input, [&run](const std::string&, std::string_view text) { run.read(text); }, unreadable))
            unreadable(input, "no such file or directory");
    if (!run.finish(error)) return std::nullopt;
    return run.summary;
}

std::string summaryText(const ImportSummary& s) {
    std::ostringstream out;
    out << "games read " << s.gamesRead << ", imported " << s.imported << ", positions written " << s.positions
        << "\n";
    for (size_t r = 0; r < s.skipped.size(); ++r)
        if (s.skipped[r]) out << "skipped, " << skipReasonText(SkipReason(r)) << ": " << s.skipped[r] << "\n";
    for (const std::string& u : s.unreadable) out << "unreadable: " << u << "\n";
    return out.str();
}

} // namespace Brantoxel::Datagen
