// A run's output depends on its seed and settings alone: not on the number
// of workers, and not on being stopped and started again.

#include "datagen/generator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>

#include "tablebases/table_files.h"

using namespace Brantoxel;
using namespace Brantoxel::Datagen;

namespace {

// Short, cheap games.
RunSettings smallRun(const std::string& dir, size_t threads, uint64_t games) {
    // Apart from the directory, thread count and game target, two calls give equal settings, so a
    // difference in output can only come from those three.
    RunSettings s;
    s.outDir = dir;
    s.seed = 42;
    s.threads = threads;
    s.hashMegabytes = 1;
    // Five games split into shards of games 0-1, 2-3 and 4 in an unbroken run. The shard names
    // spelled out in the tests depend on this value.
    s.gamesPerShard = 2;
    s.targetGames = games;
    s.openings.randomPlies = 4;
    s.openings.check = {300, 0};
    s.games.budget = {300, 0};
    s.games.maxPlies = 30;
    s.quiet = true;
    return s;
}

// Every record of the directory's shards, in game order.
std::vector<uint8_t> allRecords(const std::string& dir) {
    // A directory iterator promises no order, so the paths are collected first and sorted before
    // any shard is read.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".bin") files.push_back(entry.path().string());
    // Sorting as text gives game order because the first game's number is zero-padded in each
    // name.
    std::sort(files.begin(), files.end());
    std::vector<uint8_t> bytes;
    for (const std::string& file : files) {
        std::string error;
        auto shard = readShard(file, error);
        EXPECT_TRUE(shard) << file << ": " << error;
        if (!shard) continue;
        // Headers are left out, so two directories compare equal even when the same games are
        // split into different shards.
        for (const PackedRecord& r : shard->records) bytes.insert(bytes.end(), r.bytes.begin(), r.bytes.end());
    }
    return bytes;
}

// The directory's files and their sizes.
std::map<std::string, uintmax_t> listing(const std::string& dir) {
    std::map<std::string, uintmax_t> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = entry.file_size();
    return files;
}

// A failed run is recorded as a test failure and yields an empty summary, so the caller's later
// checks still run.
RunSummary run(const RunSettings& settings) {
    std::string error;
    auto summary = runGenerator(settings, error);
    EXPECT_TRUE(summary) << error;
    return summary.value_or(RunSummary{});
}

} // namespace

TEST(Generator, SameOutputWithOneOrThreeWorkersAndAfterARestart) {
    Testing::ScratchDir one, three, resumed;
    RunSummary a = run(smallRun(one.path(), 1, 5));
    RunSummary b = run(smallRun(three.path(), 3, 5));
    EXPECT_EQ(a.games, 5u);
    EXPECT_GT(a.positions, 0u);
    EXPECT_EQ(b.positions, a.positions);
    const std::vector<uint8_t> records = allRecords(one.path());
    EXPECT_EQ(allRecords(three.path()), records);
    // Here whole files are compared, headers included: three workers must also split the games
    // into the same shards.
    for (const char* name : {"shard-0000000000-000002.bin", "shard-0000000002-000002.bin", "shard-0000000004-000001.bin"})
        EXPECT_EQ(Testing::readBytes(one.file(name)), Testing::readBytes(three.file(name))) << name;

    // Stopped after three games (a partial shard), then continued to five.
    run(smallRun(resumed.path(), 2, 3));
    // The summary covers the whole directory, not just this call: three games were there, two are
    // added, and five are reported.
    RunSummary c = run(smallRun(resumed.path(), 2, 5));
    EXPECT_EQ(c.games, 5u);
    EXPECT_EQ(c.positions, a.positions);
    EXPECT_EQ(allRecords(resumed.path()), records);
    // The partial shard with game 2 stays as it was, and the continuation opens a new shard at
    // game 3. The split is 0-1, 2, 3-4, which is why only records are compared with the unbroken
    // run.
    EXPECT_TRUE(std::filesystem::exists(resumed.file("shard-0000000002-000001.bin")));
    EXPECT_TRUE(std::filesystem::exists(resumed.file("shard-0000000003-000002.bin")));
}

TEST(Generator, PositionTargetStopsAtTheSameGameWhateverTheWorkers) {
    Testing::ScratchDir one, four;
    RunSettings s1 = smallRun(one.path(), 1, 50), s4 = smallRun(four.path(), 4, 50);
    // The 50 games asked for above are cleared, leaving the position target as the only one.
    s1.targetGames = s4.targetGames = std::nullopt;
    s1.targetPositions = s4.targetPositions = 40;
    RunSummary a = run(s1), b = run(s4);
    EXPECT_GE(a.positions, 40u);
    EXPECT_EQ(b.games, a.games);
    EXPECT_EQ(allRecords(four.path()), allRecords(one.path()));
}

TEST(Generator, DirectoryOfOtherSettingsOrDamagedShardsIsRefused) {
    Testing::ScratchDir dir;
    run(smallRun(dir.path(), 1, 2));
    RunSettings other = smallRun(dir.path(), 1, 4);
    // One step from 300 to 301 must be enough. The higher game target is not the cause of the
    // refusal, since the restart test raises it and is accepted.
    other.games.budget.nodes = 301;
    std::string error;
    EXPECT_FALSE(runGenerator(other, error));
    EXPECT_NE(error.find("other settings"), std::string::npos) << error;

    const std::string shard = dir.file("shard-0000000000-000002.bin");
    std::vector<uint8_t> bytes = Testing::readBytes(shard);
    // The settings match the stored ones again, so the missing last byte is what the next run must
    // stop at.
    bytes.pop_back();
    Testing::writeBytes(shard, bytes);
    EXPECT_FALSE(runGenerator(smallRun(dir.path(), 1, 4), error));
    EXPECT_NE(error.find("size does not match"), std::string::npos) << error;
}

// Two writers of one directory would both go on from the same game, and the
// second's start would delete the first's shard in the making. While one
// holds the directory the next is refused, having touched nothing; once it
// lets go, the next continues after the last stored game.
TEST(Generator, SecondWriterOfADirectoryIsRefusedUntilTheFirstLetsGo) {
    Testing::ScratchDir dir;
    run(smallRun(dir.path(), 1, 2));
    const RunSettings next = smallRun(dir.path(), 1, 4);
    std::string error;
    auto holder = openDataDirectory(dir.path(), manifestText(next), "", error);
    ASSERT_TRUE(holder) << error;
    const std::string inTheMaking = dir.file("shard-0000000002-000002.bin.tmp");
    Testing::writeBytes(inTheMaking, {1, 2, 3});
    const auto before = listing(dir.path());

    EXPECT_FALSE(runGenerator(next, error));
    EXPECT_EQ(error, dir.path() + ": another brantoxel-datagen is writing to this directory");
    EXPECT_EQ(listing(dir.path()), before);

    holder.reset();
    EXPECT_EQ(run(next).games, 4u);
    EXPECT_TRUE(std::filesystem::exists(dir.file("shard-0000000002-000002.bin")));
    EXPECT_FALSE(std::filesystem::exists(inTheMaking));
}

// Games of a few hundred nodes finish faster than the writer waits for the
// next one; the run must still stop on SIGTERM, with what it finished stored.
TEST(Generator, StopsOnSigtermWhileGamesKeepFinishing) {
    Testing::ScratchDir dir;
    RunSettings s = smallRun(dir.path(), 2, 0);
    s.targetGames.reset();
    auto running = std::async(std::launch::async, [&] {
        std::string error;
        auto summary = runGenerator(s, error);
        EXPECT_TRUE(summary) << error;
        return summary.value_or(RunSummary{});
    });
    while (!std::filesystem::exists(dir.file("shard-0000000002-000002.bin")) &&
           running.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    }
    std::raise(SIGTERM);
    if (running.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
        // The run would never end, and neither would its future's destructor.
        std::fprintf(stderr, "the generator went on after SIGTERM\n");
        std::_Exit(1);
    }
    const RunSummary summary = running.get();
    EXPECT_TRUE(summary.interrupted);
    EXPECT_GE(summary.games, 4u);
    EXPECT_EQ(allRecords(dir.path()).size(), summary.positions * RecordBytes);
}
