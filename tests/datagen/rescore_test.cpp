// The yardstick holds exactly the trainer's held-out positions, each with the
// score a fresh search of the given budget gives it, whatever the number of
// workers.

#include "datagen/rescore.h"

#include <gtest/gtest.h>

#include "datagen/generator.h"
#include "train/dataset.h"
#include "position/position.h"
#include "tablebases/table_files.h"

using namespace Brantoxel;
using namespace Brantoxel::Datagen;

namespace {

// Twelve games at four to a shard. The fixed seed makes each call store the same games.
// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
// calling test goes on.
void makeGames(const std::string& dir) {
    RunSettings s;
    s.outDir = dir;
    s.seed = 7;
    s.threads = 2;
    s.hashMegabytes = 1;
    s.gamesPerShard = 4;
    s.targetGames = 12;
    s.openings.randomPlies = 4;
    s.openings.check = {300, 0};
    s.games.budget = {300, 0};
    s.games.maxPlies = 40;
    s.quiet = true;
    std::string error;
    ASSERT_TRUE(runGenerator(s, error)) << error;
}

// The held-out share of 0.5 must equal the one the test passes to loadDataset, or the two would
// pick different positions. The 800-node budget differs from the games' 300, so that new scores
// can be told from stored ones.
RescoreSettings yardstick(const std::string& data, const std::string& out, size_t threads) {
    RescoreSettings s;
    s.inputs = {data};
    s.outPath = out;
    s.heldOut = 0.5;
    s.threads = threads;
    s.hashMegabytes = 1;
    s.budget = {800, 0};
    s.quiet = true;
    return s;
}

// An unreadable shard is recorded as a failure and gives an empty list, so callers check sizes
// before they index.
std::vector<PackedRecord> records(const std::string& file) {
    std::string error;
    std::optional<Shard> shard = readShard(file, error);
    EXPECT_TRUE(shard) << error;
    return shard ? shard->records : std::vector<PackedRecord>{};
}

// The record without its score.
std::array<uint8_t, RecordBytes> position(PackedRecord r) {
    // Bytes 28 and 29 hold the score. The record is taken by value, so the caller's keeps its
    // score.
    r.bytes[28] = r.bytes[29] = 0;
    return r.bytes;
}

// Low byte first; the cast to int16_t brings the sign back: bytes CB FF make 0xFFCB, 65483, which
// becomes -53.
Value storedScore(const PackedRecord& r) { return Value(int16_t(r.bytes[28] | r.bytes[29] << 8)); }

} // namespace

TEST(Rescore, TheTrainersHeldOutPositionsScoredAfreshByEveryWorkerAlike) {
    Testing::ScratchDir dir;
    makeGames(dir.file("data"));
    std::string error;
    ASSERT_TRUE(runRescore(yardstick(dir.file("data"), dir.file("one.bin"), 1), error)) << error;
    std::optional<RescoreSummary> three = runRescore(yardstick(dir.file("data"), dir.file("three.bin"), 3), error);
    ASSERT_TRUE(three) << error;

    const std::vector<PackedRecord> scored = records(dir.file("one.bin"));
    EXPECT_EQ(Testing::readBytes(dir.file("three.bin")), Testing::readBytes(dir.file("one.bin")));

    Train::Dataset data;
    ASSERT_TRUE(Train::loadDataset({dir.file("data")}, 0.5, data, error)) << error;
    ASSERT_FALSE(data.validation.empty());
    // The loop below indexes both lists by the same i, so unequal sizes must end the test here.
    ASSERT_EQ(scored.size(), data.validation.size());
    EXPECT_EQ(three->heldOutPositions, data.validation.size());
    int changed = 0;
    for (size_t i = 0; i < scored.size(); ++i) {
        ASSERT_EQ(position(scored[i]), position(data.validation[i])) << "record " << i;
        // The comparison adds 1 for a differing score and 0 for an equal one.
        changed += storedScore(scored[i]) != storedScore(data.validation[i]);
    }
    // A search of 800 nodes from a cleared table seldom lands on the score the
    // game's own 300-node search gave.
    EXPECT_GT(changed, int(scored.size()) / 2);

    // The score is what that search gives the position on its own.
    const std::optional<RecordFields> first = unpackRecord(scored[0]);
    ASSERT_TRUE(first);
    SelfPlay::Searcher searcher(1);
    PositionContext owner;
    GameStatesPtr states = std::make_unique<GameStates>(1);
    Position pos;
    // The position is set up in the one state the list was created with, and the same list then
    // goes to the search.
    pos.setFromFen(first->fen(), false, &states->back(), &owner);
    EXPECT_EQ(searcher.search(pos, states, {800, 0}).score, storedScore(scored[0]));
}

TEST(Rescore, SampleAndLimitKeepASubsetInOrder) {
    Testing::ScratchDir dir;
    makeGames(dir.file("data"));
    std::string error;
    ASSERT_TRUE(runRescore(yardstick(dir.file("data"), dir.file("all.bin"), 2), error)) << error;
    RescoreSettings half = yardstick(dir.file("data"), dir.file("half.bin"), 2);
    half.sample = 0.5;
    half.limit = 5;
    ASSERT_TRUE(runRescore(half, error)) << error;

    const std::vector<PackedRecord> all = records(dir.file("all.bin"));
    const std::vector<PackedRecord> some = records(dir.file("half.bin"));
    ASSERT_EQ(some.size(), 5u);
    size_t at = 0;
    for (const PackedRecord& r : some) {
        while (at < all.size() && all[at].bytes != r.bytes) ++at;
        EXPECT_LT(at, all.size()) << "a sampled record is not among all of them, in order";
    }
    // Nothing created this input directory, so the run must report failure instead of writing an
    // empty yardstick.
    EXPECT_FALSE(runRescore(yardstick(dir.file("missing"), dir.file("x.bin"), 1), error));
}
