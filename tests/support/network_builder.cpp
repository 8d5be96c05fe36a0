/*
 * Builds network files in memory from a seed, and reads or patches their 32-bit words.
 * makeNetworkFile drives one Writer through the fields in file order. The random values all come
 * from a single generator, so changing the order or number of draws shifts the values after them
 * for the same seed.
 */
#include "support/network_builder.h"

#include <istream>
#include <memory>

#include "core/random.h"
#include "eval/nnue/embedded.h"

namespace Brantoxel::Testing {

namespace {

class Writer {
public:
    Writer(uint64_t seed, size_t reserve) : random(seed * 0x9E3779B97F4A7C15ULL + 1) { bytes.reserve(reserve); }

    // Low byte first: 0x7AF32F16 goes out as 16 2F F3 7A. Negative values arrive in two's
    // complement, whose low bytes are the narrower integer.
    void integer(uint64_t value, int size) {
        for (int k = 0; k < size; ++k) bytes.push_back(char((value >> (8 * k)) & 0xFF));
    }
    void randomIntegers(size_t count, int size, int low, int high) {
        // Both ends count: -32 to 96 spans 129 values.
        uint64_t span = uint64_t(int64_t(high) - low + 1);
        for (size_t i = 0; i < count; ++i) integer(uint64_t(int64_t(low) + int64_t(random.next() % span)), size);
    }
    void layer(int inputs, int outputs, int weight, int bias) {
        randomIntegers(outputs, 4, -bias, bias);
        randomIntegers(size_t(inputs) * outputs, 1, -weight, weight);
    }

    std::string bytes;

private:
    RandomGenerator random;
};

} // namespace

NetworkRanges wrappingRanges() {
    NetworkRanges ranges;
    ranges.transformBiasLow = -32768;
    ranges.transformBiasHigh = 32767;
    ranges.transformWeight = 32767;
    return ranges;
}

std::string makeNetworkFile(uint64_t seed, const NetworkRanges& r, const std::string& description) {
    Writer w(seed, Layout::fileSize(description.size()));
    w.integer(0x7AF32F16, 4);
    w.integer(0x3E5AA6EE, 4);
    w.integer(description.size(), 4);
    w.bytes += description;
    w.integer(0x5D69D7B8, 4);
    w.randomIntegers(256, 2, r.transformBiasLow, r.transformBiasHigh);
    w.randomIntegers(size_t(41024) * 256, 2, -r.transformWeight, r.transformWeight);
    // From this word to the end are 17704 bytes, the tail Layout::fileSize adds: 4 + 16512 + 1152
    // + 36.
    w.integer(0x63337156, 4);
    w.layer(512, 32, r.hidden1Weight, r.hidden1Bias);
    w.layer(32, 32, r.hidden2Weight, r.hidden2Bias);
    w.layer(32, 1, r.outputWeight, r.outputBias);
    return std::move(w.bytes);
}

uint32_t readWord(const std::string& bytes, size_t offset) {
    uint32_t value = 0;
    // Without the uint8_t step, a byte of 0x80 or more would sign-extend over the higher bytes
    // where char is signed.
    for (int k = 0; k < 4; ++k) value |= uint32_t(uint8_t(bytes[offset + k])) << (8 * k);
    return value;
}

void writeWord(std::string& bytes, size_t offset, uint32_t value) {
    for (int k = 0; k < 4; ++k) bytes[offset + k] = char((value >> (8 * k)) & 0xFF);
}

const Eval::NNUE::Network& builtInNetwork() {
    static const std::unique_ptr<Eval::NNUE::Network> net = [] {
        Eval::NNUE::MemoryBuffer buffer(Eval::NNUE::embeddedNetwork());
        std::istream in(&buffer);
        return Eval::NNUE::readNetwork(in);
    }();
    return *net;
}

} // namespace Brantoxel::Testing
