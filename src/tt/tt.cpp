#include "tt/tt.h"

#include <cassert>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "core/fatal.h"
#include "core/platform.h"

namespace Brantoxel {

namespace {

constexpr size_t MiB = size_t(1) << 20;
constexpr size_t HugePageSize = 2 * MiB;
constexpr size_t ClearerStackSize = 256 * 1024;  // a memset needs next to nothing

} // namespace

BucketRange clearRange(uint64_t bucketCount, size_t threads, size_t index) {
    // The stride is computed in floating point, as the table always has been;
    // the last thread's remainder covers whatever the truncation leaves.
    uint64_t stride = uint64_t(double(bucketCount) / double(threads));
    uint64_t start = stride * index;
    uint64_t length = index == threads - 1 ? bucketCount - start : stride;
    return {start, length};
}

TranspositionTable::~TranspositionTable() { Platform::freeLarge(buckets); }

void TranspositionTable::reallocate(size_t megabytes) {
    if (!allocate(megabytes))
        fatalError("Failed to allocate " + std::to_string(megabytes) + "MB for transposition table.");
}

bool TranspositionTable::tryReallocate(size_t megabytes) {
    const size_t former = requestedMegabytes;
    if (allocate(megabytes)) return true;
    reallocate(former);
    return false;
}

bool TranspositionTable::allocate(size_t megabytes) {
    // No shortcut for an unchanged size: the contents are dropped either way.
    Platform::freeLarge(buckets);
    buckets = nullptr;
    bucketTotal = 0;
    allocated = 0;

    // A 32-bit address space (WebAssembly) cannot even count the largest
    // sizes in bytes.
    if (megabytes > (std::numeric_limits<size_t>::max() - HugePageSize) / MiB) return false;
    size_t bytes = megabytes * MiB;
    size_t rounded = (bytes + HugePageSize - 1) / HugePageSize * HugePageSize;
    buckets = static_cast<HashBucket*>(Platform::allocateLarge(rounded, HugePageSize));
    if (!buckets) return false;
    requestedMegabytes = megabytes;
    bucketTotal = bytes / sizeof(HashBucket);
    allocated = rounded;
    clear();
    return true;
}

void TranspositionTable::clear(size_t threads) {
    if (!buckets) return;
    auto zero = [this, threads](size_t i) {
        BucketRange range = clearRange(bucketTotal, threads, i);
        std::memset(static_cast<void*>(buckets + range.start), 0, range.length * sizeof(HashBucket));
    };
    // A clearing thread that cannot be started leaves its range to this one.
    auto clearers = std::make_unique<Platform::NativeThread[]>(threads);
    for (size_t i = 0; i < threads; ++i)
        if (!clearers[i].start(ClearerStackSize, [zero, i] { zero(i); })) zero(i);
    for (size_t i = 0; i < threads; ++i) clearers[i].join();
}

HashSlot* TranspositionTable::lookup(Key key, bool& hit) {
    HashSlot* const slots = bucketOf(key)->slots;
    const uint16_t tag = uint16_t(key);

    for (int i = 0; i < 3; ++i)
        if (slots[i].keyTag == tag || !slots[i].storedDepth) {
            slots[i].ageBound = uint8_t((slots[i].ageBound & 7) | searchAge);
            hit = slots[i].storedDepth != 0;
            return &slots[i];
        }

    // Worth = depth minus eight per search since the slot was last touched.
    // The 263 (256 + 7) keeps the bound and PV bits from borrowing into the
    // age difference; ties keep the earlier slot.
    auto worth = [this](const HashSlot& s) { return s.storedDepth - ((263 + searchAge - s.ageBound) & 0xF8); };
    HashSlot* victim = &slots[0];
    for (int i = 1; i < 3; ++i)
        if (worth(slots[i]) < worth(*victim)) victim = &slots[i];
    hit = false;
    return victim;
}

void TranspositionTable::store(HashSlot& slot, Key key, Value value, bool pv, Bound bound, Depth depth,
                               Move move, Value staticEval) {
    assert(depth > -HashSlot::DepthOffset && depth + HashSlot::DepthOffset <= 255);
    const uint16_t tag = uint16_t(key);

    // A store without a move keeps the move already known for this position.
    if (move != MoveNone || slot.keyTag != tag) slot.move = uint16_t(move);

    // A much shallower non-exact result for the same position is worth less
    // than what is there.
    if (bound == BoundExact || slot.keyTag != tag || depth + HashSlot::DepthOffset > slot.storedDepth - 4) {
        slot.keyTag = tag;
        slot.storedDepth = uint8_t(depth + HashSlot::DepthOffset);
        slot.ageBound = uint8_t(searchAge | (pv << 2) | bound);
        slot.value = int16_t(value);
        slot.storedEval = int16_t(staticEval);
    }
}

int TranspositionTable::occupancyPermille() const {
    int count = 0;
    for (uint64_t i = 0; i < 1000 && i < bucketTotal; ++i)
        for (const HashSlot& s : buckets[i].slots) count += s.storedDepth && (s.ageBound & 0xF8) == searchAge;
    return count / 3;
}

} // namespace Brantoxel
