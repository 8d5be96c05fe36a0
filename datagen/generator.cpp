/*
 * Worker threads claim game numbers from a shared counter, play the games and leave the results in
 * a map; the calling thread takes them out strictly in number order and writes them as shards.
 * Each game's random generator is seeded from the run seed and the game number, whichever worker
 * plays it. Stored numbers therefore have no holes, and a restart finds its first number by adding
 * up the game counts of the stored shards. A signal only raises a flag, which the writing loop
 * polls.
 */
#include "datagen/generator.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "position/position.h"

namespace Brantoxel::Datagen {

namespace fs = std::filesystem;

namespace {

std::atomic<bool> interruptRequested{false};

// Does nothing but an atomic store, since little else is permitted inside a signal handler.
extern "C" void onInterrupt(int) { interruptRequested.store(true); }

// Fractions are cut off and hours are not wrapped into days: 3725.9 becomes 3725, printed as
// 1:02:05.
std::string durationText(double seconds) {
    long s = long(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

// The games finished by the workers and not yet written, by game number.
class FinishedGames {
public:
    void add(uint64_t number, PlayedGame game) {
        {
            std::lock_guard<std::mutex> guard(lock);
            games.emplace(number, std::move(game));
        }
        ready.notify_one();
    }

    // The game with this number, waiting at most `wait` for it.
    std::optional<PlayedGame> take(uint64_t number, std::chrono::milliseconds wait) {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate is needed because a notification may be for another game number, or the
        // wakeup spurious.
        ready.wait_for(guard, wait, [&] { return games.count(number) > 0; });
        auto it = games.find(number);
        if (it == games.end()) return std::nullopt;
        PlayedGame game = std::move(it->second);
        games.erase(it);
        return game;
    }

    void wakeWriter() { ready.notify_all(); }

private:
    std::mutex lock;
    std::condition_variable ready;
    // Games that finish ahead of a slower, lower-numbered one wait here until the writer reaches
    // them.
    std::map<uint64_t, PlayedGame> games;
};

// The counters and shard records without atomics belong to the thread that calls execute; workers
// must touch only the atomics, the finished games and the constant settings.
class Run {
public:
    Run(const RunSettings& s, uint64_t firstGame, uint64_t storedPositions)
        : settings(s), nextToPlay(firstGame), nextToWrite(firstGame), shardFirst(firstGame),
          positions(storedPositions), gamesAtStart(firstGame), positionsAtStart(storedPositions) {}

    RunSummary execute(std::string& error) {
        std::vector<std::thread> workers;
        if (!targetReached())
            for (size_t i = 0; i < std::max<size_t>(settings.threads, 1); ++i) workers.emplace_back([this] { work(); });
        start = std::chrono::steady_clock::now();
        lastProgress = start;

        bool done = targetReached();
        // The append comes first in its condition, so a game already taken is kept even when an
        // interrupt is pending.
        while (!done) {
            // The interrupt is looked at after every game too: cheap games can
            // finish faster than the wait, and the run must still stop.
            if (auto game = finished.take(nextToWrite, std::chrono::milliseconds(200)))
                done = append(std::move(*game), error) || interruptRequested.load();
            else
                done = interruptRequested.load() || workersLeft.load() == 0;
            progress(false);
        }
        // Must precede the joins: without a game target, workers would go on claiming numbers
        // forever.
        abandon.store(true);
        finished.wakeWriter();
        for (std::thread& t : workers) t.join();
        // Games finished meanwhile still count, unless the target was met.
        while (!targetReached() && error.empty())
            if (auto game = finished.take(nextToWrite, std::chrono::milliseconds(0))) {
                append(std::move(*game), error);
            } else
                break;
        // Stores the last, possibly short, shard. After a failed write it is skipped, so the error
        // stands.
        if (error.empty()) flushShard(error);
        progress(true);
        // Numbers start at 0, so the next number to write is also the count of games stored.
        return {nextToWrite, positions, interruptRequested.load()};
    }

private:
    void work() {
        SelfPlay::Searcher searcher(settings.hashMegabytes, settings.network);
        auto owner = std::make_unique<PositionContext>();
        for (;;) {
            const uint64_t number = nextToPlay.fetch_add(1);
            if (abandon.load() || (settings.targetGames && number >= *settings.targetGames)) break;
            RandomGenerator rng = SelfPlay::seededGenerator(settings.seed, number);
            std::optional<std::string> opening = SelfPlay::makeOpening(rng, settings.openings, searcher, *owner);
            // Without an opening, an empty game is still handed over; otherwise the writer would
            // wait for this number in vain.
            std::optional<PlayedGame> game = PlayedGame{};
            if (opening) game = playGame(*opening, settings.openings.chess960, settings.games, searcher, *owner, abandon);
            if (!game) break;
            finished.add(number, std::move(*game));
        }
        // Comes after this worker's last add, so a count of zero means that no further game will
        // appear.
        workersLeft.fetch_sub(1);
        finished.wakeWriter();
    }

    // True when the run is over.
    bool append(PlayedGame game, std::string& error) {
        shardRecords.insert(shardRecords.end(), game.records.begin(), game.records.end());
        positions += game.records.size();
        ++nextToWrite;
        // With 1000 games per shard and a shard starting at 2000, the flush comes when nextToWrite
        // reaches 3000, covering games 2000 to 2999. A failed flush ends the run.
        if (nextToWrite - shardFirst >= settings.gamesPerShard && !flushShard(error)) return true;
        return targetReached();
    }

    bool flushShard(std::string& error) {
        const uint64_t games = nextToWrite - shardFirst;
        if (games == 0) return true;
        const std::string path = (fs::path(settings.outDir) / shardFileName(shardFirst, games)).string();
        if (!writeShard(path, shardFirst, games, settings.seed, shardRecords)) {
            error = "cannot write " + path;
            return false;
        }
        // Advanced only after a successful write, so the range and the records stay in step.
        shardFirst = nextToWrite;
        shardRecords.clear();
        return true;
    }

    // Either target suffices, and both count what earlier runs stored. With neither set, only an
    // interrupt or an error ends the run.
    bool targetReached() const {
        return (settings.targetPositions && positions >= *settings.targetPositions) ||
               (settings.targetGames && nextToWrite >= *settings.targetGames);
    }

    void progress(bool final) {
        auto now = std::chrono::steady_clock::now();
        if (settings.quiet || (!final && now - lastProgress < std::chrono::seconds(10))) return;
        lastProgress = now;
        double seconds = std::chrono::duration<double>(now - start).count();
        // Only this run's positions count: 1000 stored before and 7000 now after 60 seconds give
        // 100 per second, so a target of 13000 is 0:01:00 away.
        double rate = seconds > 0 ? double(positions - positionsAtStart) / seconds : 0;
        std::string line = "games " + std::to_string(nextToWrite) + " (+" + std::to_string(nextToWrite - gamesAtStart) +
                           ")  positions " + std::to_string(positions) + "  " + std::to_string(long(rate)) +
                           " pos/s  elapsed " + durationText(seconds);
        if (settings.targetPositions && rate > 0 && positions < *settings.targetPositions)
            line += "  to target " + durationText(double(*settings.targetPositions - positions) / rate);
        std::fprintf(stderr, "%s\n", line.c_str());
    }

    // A reference, so the settings must outlive the run.
    const RunSettings& settings;
    std::atomic<uint64_t> nextToPlay;
    std::atomic<bool> abandon{false};
    std::atomic<size_t> workersLeft{std::max<size_t>(settings.threads, 1)};
    FinishedGames finished;

    uint64_t nextToWrite, shardFirst, positions;
    const uint64_t gamesAtStart, positionsAtStart;
    std::vector<PackedRecord> shardRecords;
    std::chrono::steady_clock::time_point start, lastProgress;
};

} // namespace

// Thread count, targets and shard size are left out, so they may change between runs on one
// directory. The network appears only through its description.
std::string manifestText(const RunSettings& s) {
    std::ostringstream m;
    m << "format " << FormatVersion << "\n"
      << "seed " << s.seed << "\n"
      << "eval " << s.evalDescription << "\n"
      << "nodes " << s.games.budget.nodes << "\n"
      << "depth " << s.games.budget.depth << "\n"
      << "hash " << s.hashMegabytes << "\n"
      << "random-plies " << s.openings.randomPlies << "\n"
      << "margin " << s.openings.marginCp << "\n"
      << "opening-nodes " << s.openings.check.nodes << "\n"
      << "book " << (s.bookPath.empty() ? "-" : s.bookPath) << "\n"
      << "chess960 " << s.openings.chess960 << "\n"
      << "win-bound " << s.games.winBound << "\n"
      << "win-plies " << s.games.winPlies << "\n"
      << "draw-bound " << s.games.drawBound << "\n"
      << "draw-plies " << s.games.drawPlies << "\n"
      << "draw-after " << s.games.drawAfterPly << "\n"
      << "max-plies " << s.games.maxPlies << "\n"
      << "syzygy " << (s.syzygyPath.empty() ? "-" : s.syzygyPath) << "\n";
    return m.str();
}

// The error string must be empty on entry: execute reads any text in it as a failure and skips the
// final flush.
std::optional<RunSummary> runGenerator(const RunSettings& settings, std::string& error) {
    // Held until the last shard is written.
    auto directory = openDataDirectory(settings.outDir, manifestText(settings), "use another --out directory", error);
    if (!directory) return std::nullopt;

    // Shards of 1000, 1000 and 350 games make this run start at game 2350.
    uint64_t firstGame = 0, positions = 0;
    for (const StoredShard& s : directory->shards) {
        firstGame += s.gameCount;
        positions += s.records;
    }
    // Cleared before the handlers are installed, so an interrupt from an earlier run in this
    // process does not stop this one.
    interruptRequested.store(false);
    auto previousInt = std::signal(SIGINT, onInterrupt);
    auto previousTerm = std::signal(SIGTERM, onInterrupt);
    Run run(settings, firstGame, positions);
    RunSummary summary = run.execute(error);
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    if (!error.empty()) return std::nullopt;
    return summary;
}

std::string defaultDataDirectory() {
    // A variable that is set but empty counts as unset; without a usable HOME the path starts at
    // the current directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/brantoxel/data";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/brantoxel/data";
}

std::vector<std::string> makeOpenings(const RunSettings& settings, uint64_t count) {
    SelfPlay::Searcher searcher(settings.hashMegabytes, settings.network);
    auto owner = std::make_unique<PositionContext>();
    std::vector<std::string> fens;
    for (uint64_t number = 0; number < count; ++number) {
        RandomGenerator rng = SelfPlay::seededGenerator(settings.seed, number);
        // A number that yields no opening is skipped, so the list can be shorter than count and an
        // index need not equal the game number.
        if (auto fen = SelfPlay::makeOpening(rng, settings.openings, searcher, *owner)) fens.push_back(*fen);
    }
    return fens;
}

} // namespace Brantoxel::Datagen
