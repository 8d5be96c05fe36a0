#pragma once
// Network files for tests: deterministic random parameters written in the
// engine's file layout, plus the layout's offsets so tests can damage or
// inspect a file byte by byte.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "eval/nnue/network.h"

namespace Brantoxel::Testing {

// Value ranges of the random parameters (inclusive, symmetric unless noted).
// The defaults keep every clamp and activation busy at both ends.
struct NetworkRanges {
    int transformBiasLow = -32, transformBiasHigh = 96;
    int transformWeight = 40;
    int hidden1Weight = 8, hidden1Bias = 2000;
    int hidden2Weight = 32, hidden2Bias = 2000;
    int outputWeight = 127, outputBias = 5000;
};

// Ranges with transform weights spread over all of int16, so accumulator
// sums wrap around.
NetworkRanges wrappingRanges();

std::string makeNetworkFile(uint64_t seed, const NetworkRanges& ranges = {},
                            const std::string& description = "generated test network");

// The network built into the executable, read once.
const Eval::NNUE::Network& builtInNetwork();

// Offsets inside a file whose description has `descriptionLength` bytes.
namespace Layout {
constexpr size_t Header = 12;
inline size_t transformHash(size_t descriptionLength) { return Header + descriptionLength; }
inline size_t transformBiases(size_t d) { return transformHash(d) + 4; }
inline size_t transformWeights(size_t d) { return transformBiases(d) + 512; }
inline size_t layerStackHash(size_t d) { return transformWeights(d) + size_t(41024) * 256 * 2; }
inline size_t fileSize(size_t d) { return layerStackHash(d) + 17704; }
} // namespace Layout

uint32_t readWord(const std::string& bytes, size_t offset);
void writeWord(std::string& bytes, size_t offset, uint32_t value);

} // namespace Brantoxel::Testing
