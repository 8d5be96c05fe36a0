#pragma once
// xorshift64*: tiny, fast and good enough for keys and magic multipliers.
// The state must never be zero.

#include <cassert>
#include <cstdint>

namespace Brantoxel {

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
