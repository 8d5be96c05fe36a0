/*
 * Feeds network files from memory to the reader and checks what it accepts and where each value
 * lands. A generated file serves as the good sample; expected values are picked straight out of
 * its bytes at computed offsets, and damaged copies of it must be refused. The last two tests
 * cover a failed read into a selection that already holds a network, and the network built into
 * the program.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "eval/nnue/embedded.h"
#include "eval/nnue/network.h"
#include "support/network_builder.h"

using namespace Brantoxel;
using namespace Brantoxel::Eval::NNUE;
using namespace Brantoxel::Testing;

namespace {

const std::string& sampleFile() {
    // Built on first use and then shared, so tests copy it before changing a byte.
    static const std::string file = makeNetworkFile(1);
    return file;
}

std::unique_ptr<Network> read(const std::string& bytes) {
    std::istringstream in(bytes);
    return readNetwork(in);
}

int16_t word16(const std::string& bytes, size_t offset) {
    // Little-endian. The uint8_t casts stop a negative char from spreading its sign into the other
    // byte: FE FF gives 0xFFFE, which is -2.
    return int16_t(uint16_t(uint8_t(bytes[offset]) | uint8_t(bytes[offset + 1]) << 8));
}

} // namespace

TEST(Loader, PlacesEveryFieldWhereTheLayoutSays) {
    const std::string& file = sampleFile();
    // The header is three 32-bit words, and the one at offset 8 is the description length. All
    // later offsets shift with it.
    size_t d = readWord(file, 8);
    ASSERT_EQ(file.size(), Layout::fileSize(d));
    auto net = read(file);
    ASSERT_TRUE(net);
    EXPECT_EQ(net->transform->biases[0], word16(file, Layout::transformBiases(d)));
    EXPECT_EQ(net->transform->biases[255], word16(file, Layout::transformBiases(d) + 510));
    EXPECT_EQ(net->transform->weights[0][1], word16(file, Layout::transformWeights(d) + 2));
    // One row of weights is 256 values of 2 bytes, so row 1 starts 512 bytes in.
    EXPECT_EQ(net->transform->weights[1][0], word16(file, Layout::transformWeights(d) + 512));
    EXPECT_EQ(net->transform->weights[41023][255], word16(file, Layout::layerStackHash(d) - 2));

    // Offsets from here count from just after the 4-byte hash. Layer 1 takes 32 * 4 = 128 bytes of
    // biases and 32 * 512 of weights, ending at 16512; layer 2 adds 128 + 32 * 32 and ends at
    // 17664; the output layer has one bias and 32 weights.
    size_t layers = Layout::layerStackHash(d) + 4;
    const LayerStack& ls = *net->layers;
    EXPECT_EQ(ls.hiddenLayer1.biases[0], int32_t(readWord(file, layers)));
    EXPECT_EQ(ls.hiddenLayer1.biases[31], int32_t(readWord(file, layers + 124)));
    EXPECT_EQ(ls.hiddenLayer1.weights[0][511], int8_t(file[layers + 128 + 511]));
    EXPECT_EQ(ls.hiddenLayer1.weights[1][0], int8_t(file[layers + 128 + 512]));
    EXPECT_EQ(ls.hiddenLayer2.biases[0], int32_t(readWord(file, layers + 16512)));
    EXPECT_EQ(ls.hiddenLayer2.weights[31][31], int8_t(file[layers + 16640 + 1023]));
    EXPECT_EQ(ls.outputLayer.biases[0], int32_t(readWord(file, layers + 17664)));
    EXPECT_EQ(ls.outputLayer.weights[0][0], int8_t(file[layers + 17668]));
    EXPECT_EQ(ls.outputLayer.weights[0][31], int8_t(file.back()));
}

TEST(Loader, RejectsDamagedFiles) {
    const std::string& good = sampleFile();
    size_t d = readWord(good, 8);
    struct Case {
        const char* what;
        std::string bytes;
    };
    // Overwrites one word in a copy, leaving the file size and all other bytes as they were.
    auto withWord = [&](size_t offset, uint32_t value) {
        std::string b = good;
        writeWord(b, offset, value);
        return b;
    };
    const Case cases[] = {
        {"empty", ""},
        {"header only", good.substr(0, 12)},
        {"wrong version", withWord(0, 0x7AF32F17)},
        {"wrong architecture hash", withWord(4, 0x3E5AA6EF)},
        {"description longer than the file", withWord(8, 0xFFFFFFFF)},
        {"description one byte longer", withWord(8, uint32_t(d + 1))},
        {"wrong transform hash", withWord(Layout::transformHash(d), 0)},
        {"wrong layer hash", withWord(Layout::layerStackHash(d), 0x63337157)},
        {"cut inside the transform weights", good.substr(0, Layout::transformWeights(d) + 1000)},
        {"one byte missing", good.substr(0, good.size() - 1)},
        {"one byte extra", good + '\0'},
    };
    for (const Case& c : cases) EXPECT_FALSE(read(c.bytes)) << c.what;
}

TEST(Loader, DescriptionIsSkippedWhateverItsLength) {
    for (const std::string& description : {std::string(), std::string(5000, '\xff')})
        EXPECT_TRUE(read(makeNetworkFile(2, {}, description))) << description.size();
}

TEST(Loader, FailedReadKeepsTheNetworkInForce) {
    NetworkSelection nets;
    std::istringstream good(sampleFile());
    ASSERT_TRUE(nets.read(good));
    const Network* before = nets.network();
    int16_t weight = before->transform->weights[777][3];

    // A complete file with one byte too many must fail like any other damaged one.
    std::istringstream bad(sampleFile() + "x");
    EXPECT_FALSE(nets.read(bad));
    EXPECT_EQ(nets.network(), before);
    EXPECT_EQ(nets.network()->transform->weights[777][3], weight);
}

TEST(Loader, BuiltInNetworkIsCompleteAndNamedByItsContents) {
    std::span<const uint8_t> bytes = embeddedNetwork();
    EXPECT_EQ(bytes.size(), EmbeddedNetworkBytes);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bytes.data()) % 64, 0u);
    // Presents the embedded bytes as a stream, so that the built-in network goes through the same
    // reader as a file.
    MemoryBuffer buffer(bytes);
    std::istream in(&buffer);
    EXPECT_TRUE(readNetwork(in));

    std::string name = DefaultNetworkName;
    // Three characters of prefix, 12 lowercase hex digits and 5 of suffix, which puts the suffix
    // at index 15.
    ASSERT_EQ(name.size(), 3u + 12 + 5);
    EXPECT_EQ(name.substr(0, 3), "nn-");
    EXPECT_EQ(name.substr(15), ".nnue");
    EXPECT_EQ(name.substr(3, 12).find_first_not_of("0123456789abcdef"), std::string::npos);
}
