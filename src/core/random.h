#pragma once
// xorshift64*: tiny, fast and good enough for keys and magic multipliers.
// The state must never be zero.

#include <cassert>
#include <cstdint>

namespace Brantoxel {

// The splitmix64 finaliser: every input bit reaches every output bit, so
// neighbouring inputs (game numbers, epochs) give unrelated hashes.
constexpr uint64_t mixBits(uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

class RandomGenerator {
public:
    explicit RandomGenerator(uint64_t seed) : state(seed) { assert(seed); }

    uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 2685821657736338717ULL;
    }

    // About one bit in eight set: good candidates for magic multipliers.
    uint64_t sparseNext() {
        uint64_t a = next();
        uint64_t b = next();
        uint64_t c = next();
        return a & b & c;
    }

private:
    uint64_t state;
};

} // namespace Brantoxel
