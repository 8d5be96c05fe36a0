#include "tt/tt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "e2e/engine_process.h"

using namespace Brantoxel;
using namespace Brantoxel::Testing;

namespace {

// With 1 MB (32768 = 2^15 buckets) the key i << 49 lands in bucket i, and
// adding a small number changes the tag but not the bucket.
Key keyInBucket(uint64_t bucket, uint16_t tag) { return (bucket << 49) | tag; }

class TranspositionTableTest : public testing::Test {
protected:
    void SetUp() override { table.reallocate(1); }

    // Fills the three slots of bucket 0 with other keys at the given depths.
    void fillBucketZero(Depth d0, Depth d1, Depth d2) {
        const Depth depths[3] = {d0, d1, d2};
        for (uint16_t i = 0; i < 3; ++i) {
            bool hit = true;
            HashSlot* slot = table.lookup(keyInBucket(0, uint16_t(100 + i)), hit);
            ASSERT_FALSE(hit);
            ASSERT_EQ(slot, &table.bucketOf(0)->slots[i]);
            table.store(*slot, keyInBucket(0, uint16_t(100 + i)), 0, false, BoundLower, depths[i], MoveNone, 0);
        }
    }

    size_t victimOf(Key key) {
        bool hit = true;
        HashSlot* slot = table.lookup(key, hit);
        EXPECT_FALSE(hit);
        return size_t(slot - table.bucketOf(key)->slots);
    }

    TranspositionTable table;
};

const Move SomeMove = makeMove(Square(12), Square(28));
const Move OtherMove = makeMove(Square(6), Square(21));

} // namespace

TEST(TranspositionTableSize, BucketsAndAllocation) {
    struct Row {
        size_t megabytes;
        uint64_t buckets;
        size_t bytes;
    };
    const Row rows[] = {
        {1, 32768, 2u << 20},
        {2, 65536, 2u << 20},
        {3, 98304, 4u << 20},
        {16, 524288, 16u << 20},
    };
    TranspositionTable table;
    for (const Row& row : rows) {
        table.reallocate(row.megabytes);
        EXPECT_EQ(table.bucketCount(), row.buckets) << row.megabytes;
        EXPECT_EQ(table.allocatedBytes(), row.bytes) << row.megabytes;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(table.bucketOf(0)) % (2u << 20), 0u) << row.megabytes;
        // The largest key reaches the last bucket and no further.
        EXPECT_EQ(table.bucketOf(~Key(0)), table.bucketOf(0) + row.buckets - 1) << row.megabytes;
    }
}

TEST_F(TranspositionTableTest, FreshLookupThenStoreAndHit) {
    const Key key = 0x9D39247E33776D41ULL;
    bool hit = true;
    HashSlot* slot = table.lookup(key, hit);
    EXPECT_FALSE(hit);
    EXPECT_EQ(slot, &table.bucketOf(key)->slots[0]);

    table.store(*slot, key, -321, true, BoundUpper, -6, SomeMove, 57);
    HashSlot* again = table.lookup(key, hit);
    EXPECT_TRUE(hit);
    EXPECT_EQ(again, slot);
    EXPECT_EQ(again->depth(), -6);
    EXPECT_EQ(again->score(), -321);
    EXPECT_EQ(again->eval(), 57);
    EXPECT_EQ(again->bound(), BoundUpper);
    EXPECT_TRUE(again->isPv());
    EXPECT_EQ(again->bestMove(), SomeMove);
}

TEST_F(TranspositionTableTest, SameTagInTheSameBucketHits) {
    const Key stored = keyInBucket(77, 0xBEEF);
    const Key other = stored + (Key(1) << 20);  // same bucket, same low 16 bits
    ASSERT_EQ(table.bucketOf(stored), table.bucketOf(other));
    bool hit = false;
    table.store(*table.lookup(stored, hit), stored, 10, false, BoundExact, 5, SomeMove, 0);
    table.lookup(other, hit);
    EXPECT_TRUE(hit);
}

TEST_F(TranspositionTableTest, StoreRules) {
    const Key key = keyInBucket(5, 1);
    bool hit = false;
    HashSlot* slot = table.lookup(key, hit);
    table.store(*slot, key, 100, false, BoundLower, 12, SomeMove, 40);

    // Four plies shallower and not exact: only the move changes.
    table.store(*slot, key, -50, true, BoundUpper, 8, OtherMove, -40);
    EXPECT_EQ(slot->depth(), 12);
    EXPECT_EQ(slot->score(), 100);
    EXPECT_EQ(slot->bound(), BoundLower);
    EXPECT_EQ(slot->eval(), 40);
    EXPECT_FALSE(slot->isPv());
    EXPECT_EQ(slot->bestMove(), OtherMove);

    // Three plies shallower overwrites, and MoveNone keeps the known move.
    table.store(*slot, key, -50, true, BoundUpper, 9, MoveNone, -40);
    EXPECT_EQ(slot->depth(), 9);
    EXPECT_EQ(slot->score(), -50);
    EXPECT_EQ(slot->bound(), BoundUpper);
    EXPECT_TRUE(slot->isPv());
    EXPECT_EQ(slot->bestMove(), OtherMove);

    // An exact result always overwrites.
    table.store(*slot, key, 7, false, BoundExact, 1, MoveNone, 3);
    EXPECT_EQ(slot->depth(), 1);
    EXPECT_EQ(slot->bound(), BoundExact);
    EXPECT_EQ(slot->bestMove(), OtherMove);

    // Another position takes the slot whole, move included, even at low depth.
    const Key other = keyInBucket(5, 2);
    table.store(*slot, other, 1, false, BoundUpper, -3, MoveNone, 2);
    EXPECT_EQ(slot->keyTag, 2);
    EXPECT_EQ(slot->depth(), -3);
    EXPECT_EQ(slot->bestMove(), MoveNone);
}

TEST_F(TranspositionTableTest, ReplacementPicksTheLeastWorth) {
    struct Row {
        Depth d0, d1, d2;
        size_t victim;
    };
    const Row rows[] = {
        {5, 5, 5, 0},  // ties keep the earliest slot
        {5, 3, 3, 1},
        {5, 6, 2, 2},
        {-6, 0, 0, 0},
    };
    for (const Row& row : rows) {
        table.clear(1);
        fillBucketZero(row.d0, row.d1, row.d2);
        EXPECT_EQ(victimOf(keyInBucket(0, 999)), row.victim) << row.d0 << " " << row.d1 << " " << row.d2;
    }
}

TEST_F(TranspositionTableTest, AgeingAndWrap) {
    fillBucketZero(10, 5, 8);
    table.advanceAge();
    table.advanceAge();
    // Slot 0 was written two searches ago: worth 17 - 16 = 1, the others are
    // refreshed now so they keep their depth.
    bool hit = false;
    table.lookup(keyInBucket(0, 101), hit);
    table.lookup(keyInBucket(0, 102), hit);
    EXPECT_EQ(victimOf(keyInBucket(0, 999)), 0u);

    // A probe that finds a slot refreshes its age.
    table.lookup(keyInBucket(0, 100), hit);
    EXPECT_TRUE(hit);
    EXPECT_EQ(victimOf(keyInBucket(0, 999)), 1u);

    // Thirty-two searches later the same ages come round again: nothing lost worth.
    for (int i = 0; i < 32; ++i) table.advanceAge();
    EXPECT_EQ(victimOf(keyInBucket(0, 999)), 1u);
    EXPECT_EQ(table.occupancyPermille(), 1);  // 3 current slots / 3
    table.advanceAge();
    EXPECT_EQ(table.occupancyPermille(), 0);
}

TEST_F(TranspositionTableTest, OccupancyCountsTheCurrentSearchOnly) {
    EXPECT_EQ(table.occupancyPermille(), 0);
    for (uint64_t b = 0; b < 500; ++b)
        for (uint16_t tag = 1; tag <= 3; ++tag) {
            bool hit = false;
            Key key = keyInBucket(b, tag);
            table.store(*table.lookup(key, hit), key, 0, false, BoundExact, 1, MoveNone, 0);
        }
    EXPECT_EQ(table.occupancyPermille(), 500);
    table.advanceAge();
    Key key = keyInBucket(999, 1);
    bool hit = false;
    table.store(*table.lookup(key, hit), key, 0, false, BoundExact, 1, MoveNone, 0);
    EXPECT_EQ(table.occupancyPermille(), 0);  // one slot of 3000 truncates to 0
    table.clear();
    EXPECT_EQ(table.occupancyPermille(), 0);
}

TEST(TranspositionTableClear, RangesCoverEveryBucketOnce) {
    struct Row {
        uint64_t buckets;
        size_t threads;
    };
    const Row rows[] = {{32768, 1}, {32768, 3}, {32768, 7}, {10, 4}, {2, 5}, {98304, 512}};
    for (const Row& row : rows) {
        uint64_t next = 0;
        for (size_t i = 0; i < row.threads; ++i) {
            BucketRange range = clearRange(row.buckets, row.threads, i);
            EXPECT_EQ(range.start, next) << row.buckets << "/" << row.threads << " thread " << i;
            next = range.start + range.length;
        }
        EXPECT_EQ(next, row.buckets) << row.buckets << "/" << row.threads;
    }
    EXPECT_EQ(clearRange(10, 4, 3).start, 6u);
    EXPECT_EQ(clearRange(10, 4, 3).length, 4u);
}

TEST(TranspositionTableClear, ThreadsOptionNotDividingTheBuckets) {
    TranspositionTable table;
    table.setClearThreads(3);  // 32768 = 3 * 10922 + 2
    table.reallocate(1);
    for (uint64_t b = 0; b < table.bucketCount(); ++b) {
        bool hit = false;
        Key key = keyInBucket(b, 1);
        table.store(*table.lookup(key, hit), key, 1, false, BoundExact, 3, SomeMove, 1);
    }
    table.clear();
    for (uint64_t b = 0; b < table.bucketCount(); ++b)
        for (const HashSlot& slot : table.bucketOf(keyInBucket(b, 0))->slots)
            ASSERT_EQ(slot.storedDepth, 0) << "bucket " << b;
}

// The largest "Hash" cannot be had on any machine we run on, and the
// allocation is made to fail without touching memory.
TEST(TranspositionTableFatal, AllocationFailureEndsTheProcess) {
    EngineProcess engine({}, refuseHugeAllocations);
    engine.send("setoption name Hash value 33554432");
    engine.send("isready");
    engine.closeInput();
    auto lines = engine.readAll();
    EXPECT_EQ(engine.wait(), 1);
    std::string errors = engine.errorOutput();
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer notes the failed allocation on its own "==pid==" line.
    std::string ours;
    std::istringstream in(errors);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("==", 0) != 0) ours += line + "\n";
    errors = ours;
#endif
    EXPECT_EQ(errors, "Failed to allocate 33554432MB for transposition table.\n");
    for (const auto& line : lines) EXPECT_NE(line, "readyok");
}
