#pragma once
// The transposition table: one process-wide cache of search results, shared
// by every search thread without locks.
//
// A slot is 10 bytes: the key's low 16 bits as a tag, the depth plus 7 (so 0
// can mean "empty" and depths -6..248 fit a byte), one byte holding the
// search age in bits 3-7 with the PV flag in bit 2 and the bound in bits 0-1,
// then the move, the score and the static evaluation. Three slots padded to
// 32 bytes make a bucket, so two buckets fill a 64-byte cache line and a
// probe touches half a line. The bucket index is the high half of the 128-bit
// product key * bucketCount, which spreads keys evenly over any bucket count
// and uses index bits independent of the tag bits.
//
// Ageing: `searchAge` steps by 8 per search (32 ages before it wraps), and a
// slot's worth for replacement is its depth minus eight per search since it
// was last written or found. A probe refreshes the age of the slot it
// returns. Slots written exactly 32 searches ago look current again; that is
// accepted, because the worth only steers replacement.
//
// Races are tolerated: a slot may be torn by two writers or read while being
// written. Every user re-checks what it takes out (the move for
// pseudo-legality, the score against bound and depth), and tags of 16 bits
// collide anyway.

#include <cstddef>
#include <cstdint>

#include "core/score.h"
#include "core/types.h"

namespace Brantoxel {


enum Bound : uint8_t {
    BoundNone = 0,
    BoundUpper = 1,  // score <= value
    BoundLower = 2,  // score >= value
    BoundExact = BoundUpper | BoundLower
};

struct HashSlot {
    uint16_t keyTag;
    uint8_t storedDepth;  // depth + DepthOffset; 0 = empty
    uint8_t ageBound;     // [age:5][pv:1][bound:2]
    uint16_t move;
    int16_t value;
    int16_t storedEval;

    static constexpr int DepthOffset = 7;

    Depth depth() const { return Depth(storedDepth) - DepthOffset; }
    Bound bound() const { return Bound(ageBound & 3); }
    bool isPv() const { return ageBound & 4; }
    Move bestMove() const { return Move(move); }
    Value score() const { return value; }
    Value eval() const { return storedEval; }
};

struct alignas(32) HashBucket {
    HashSlot slots[3];
    char padding[2];
};

static_assert(sizeof(HashSlot) == 10, "a slot is 10 bytes");
static_assert(sizeof(HashBucket) == 32, "two buckets share a cache line");

// The buckets [start, start + length) that clearing thread `index` of
// `threads` zeroes; the last thread takes the remainder.
struct BucketRange {
    uint64_t start;
    uint64_t length;
};
BucketRange clearRange(uint64_t bucketCount, size_t threads, size_t index);

class TranspositionTable {
public:
    // Nothing is allocated until the first reallocate.
    explicit TranspositionTable(size_t megabytes = 16) : requestedMegabytes(megabytes) {}
    ~TranspositionTable();
    TranspositionTable(const TranspositionTable&) = delete;
    TranspositionTable& operator=(const TranspositionTable&) = delete;

    // Replaces the table by a cleared one of `megabytes` MiB. An allocation
    // failure is fatal. Callers make sure no search is running.
    void reallocate(size_t megabytes);
    // The same, but a size that cannot be allocated leaves a cleared table
    // of the size before and returns false.
    bool tryReallocate(size_t megabytes);
    // The same at the size last asked for.
    void reallocate() { reallocate(requestedMegabytes); }

    // How many short-lived threads clear() uses (at least one).
    void setClearThreads(size_t threads) { clearThreads = threads < 1 ? 1 : threads; }

    // Zeroes every bucket with the clearing threads.
    void clear() { clear(clearThreads); }
    void clear(size_t threads);

    // Once per search, before any probe of that search.
    void advanceAge() { searchAge = uint8_t(searchAge + 8); }

    // The slot holding `key` (hit) or the slot to overwrite for it (no hit).
    HashSlot* lookup(Key key, bool& hit);

    // Writes a result for `key` into a slot returned by lookup. `value` is
    // already in the form relative to this position.
    void store(HashSlot& slot, Key key, Value value, bool pv, Bound bound, Depth depth, Move move,
               Value staticEval);

    HashBucket* bucketOf(Key key) const {
        return &buckets[uint64_t((unsigned __int128)key * (unsigned __int128)bucketTotal >> 64)];
    }

    // Starts loading the key's bucket into cache ahead of a probe.
    void prefetch(Key key) const { __builtin_prefetch(bucketOf(key)); }

    // Slots of the current search among the first 1000 buckets, in permille.
    int occupancyPermille() const;

    uint64_t bucketCount() const { return bucketTotal; }
    size_t allocatedBytes() const { return allocated; }
    size_t megabytes() const { return requestedMegabytes; }
    uint8_t age() const { return searchAge; }

private:
    // False, with no table, when the size cannot be had.
    bool allocate(size_t megabytes);

    size_t requestedMegabytes;
    size_t clearThreads = 1;
    HashBucket* buckets = nullptr;
    uint64_t bucketTotal = 0;
    size_t allocated = 0;
    uint8_t searchAge = 0;
};

} // namespace Brantoxel
