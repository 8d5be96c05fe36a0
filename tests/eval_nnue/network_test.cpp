/*
 * Checks network evaluation first inside the test process, then through the real engine binary.
 * The arithmetic tests evaluate positions with several networks and compare accumulators and
 * outputs with plain reference code; the accumulators live in the PlyState handed to setFromFen,
 * which is why the tests keep that record and inspect it. The loading tests drive a
 * NetworkSelection, where select() comes first and status() then reports on the requested name.
 * The process tests send UCI commands and check which report lines appear, in what order, and the
 * exit status.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "e2e/engine_process.h"
#include "eval/nnue/accumulator.h"
#include "eval/nnue/embedded.h"
#include "eval/nnue/layers.h"
#include "eval/nnue/network.h"
#include "eval/nnue/simd/simd.h"
#include "support/backends.h"
#include "support/network_builder.h"
#include "support/network_reference.h"
#include "uci/engine_info.h"

using namespace Brantoxel;
using namespace Brantoxel::Eval::NNUE;
using namespace Brantoxel::Testing;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty list, not an error, so a caller that loops over the
// result has to check its size to notice.
std::vector<std::string> fixturePositions() {
    std::ifstream in(std::string(BRANTOXEL_TEST_DATA) + "/nnue/positions.fen");
    std::vector<std::string> fens;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) fens.push_back(line);
    return fens;
}

std::unique_ptr<Network> networkFrom(const std::string& bytes) {
    std::istringstream in(bytes);
    return readNetwork(in);
}

// Built on first use and then shared by the tests, hence const. A test that changes weights must
// build its own network, as SecondEvaluationReusesTheAccumulators does.
const Network& randomNetwork() {
    static const std::unique_ptr<Network> net = networkFrom(makeNetworkFile(3));
    return *net;
}

const Network& wrappingNetwork() {
    static const std::unique_ptr<Network> net = networkFrom(makeNetworkFile(4, wrappingRanges()));
    return *net;
}

// Both halves must be brought up to date before propagate reads them from the position's current
// state. The result is the raw output, without the division by 16 that evaluateNetwork applies, so
// it compares directly with referenceOutput.
template <class B>
int32_t evaluateWith(const Position& pos, const Network& net) {
    updateAccumulator<B>(pos, White, *net.transform);
    updateAccumulator<B>(pos, Black, *net.transform);
    return propagate<B>(pos.state()->accumulator, pos.sideToMove(), *net.layers);
}

} // namespace

// Dense random networks (one with sums that wrap) and the built-in one, on
// the fixture positions: every backend's accumulators and output against
// plain arithmetic, and the build's own evaluation against the same.
template <class B>
class NetworkBackend : public testing::Test {};
TYPED_TEST_SUITE(NetworkBackend, AllBackendTypes, BackendName);

TYPED_TEST(NetworkBackend, MatchesThePlainReference) {
    std::vector<std::string> fens = fixturePositions();
    // Without this a missing data file would leave the loops below empty and the test would pass
    // having compared nothing.
    ASSERT_GT(fens.size(), 100u);
    for (const Network* net : {&randomNetwork(), &wrappingNetwork(), &builtInNetwork()}) {
        for (const std::string& fen : fens) {
            // A new record for each pair of network and position, so that accumulators computed
            // with one network are not taken for those of the next.
            PlyState record;
            Position pos;
            pos.setFromFen(fen, false, &record, nullptr);
            int16_t expected[2][256];
            referenceAccumulator(pos, *net->transform, expected);
            int32_t output = evaluateWith<TypeParam>(pos, *net);
            // Compares both perspectives at once: expected is a true array here, so sizeof covers
            // all 2 x 256 values. Checking the accumulators before the output tells a fault in the
            // transform from one in the layers.
            ASSERT_EQ(0, memcmp(record.accumulator.values, expected, sizeof expected)) << fen;
            ASSERT_EQ(output, referenceOutput(expected, pos.sideToMove(), *net->layers)) << fen;
        }
    }
}

TEST(Network, BuildsEvaluationMatchesThePlainReference) {
    for (const Network* net : {&randomNetwork(), &wrappingNetwork(), &builtInNetwork()}) {
        for (const std::string& fen : fixturePositions()) {
            PlyState record;
            Position pos;
            pos.setFromFen(fen, false, &record, nullptr);
            // Unlike the typed test, this goes through evaluateNetwork, so the build's own choice
            // of backend and the final division are covered too.
            ASSERT_EQ(evaluateNetwork(pos, *net), referenceEvaluate(pos, *net)) << fen;
        }
    }
}

TEST(Network, SideToMoveDecidesWhichHalfComesFirst) {
    const Network& net = randomNetwork();
    // Two sides to move may happen to give the same value for one placement, above all after the
    // division by 16, so the test only asks that at least one placement differs.
    int differing = 0;
    for (const char* placement : {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R",
                                  "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8", "4k3/8/8/8/8/8/8/4K2R"}) {
        PlyState whiteRecord, blackRecord;
        Position white, black;
        white.setFromFen(std::string(placement) + " w - - 0 1", false, &whiteRecord, nullptr);
        black.setFromFen(std::string(placement) + " b - - 0 1", false, &blackRecord, nullptr);
        int whiteValue = evaluateNetwork(white, net), blackValue = evaluateNetwork(black, net);
        // The accumulators are indexed by colour, not by side to move, so the same placement must
        // fill them identically. This also lets the two checks below use White's record for both
        // sides.
        ASSERT_EQ(0, memcmp(whiteRecord.accumulator.values, blackRecord.accumulator.values,
                            sizeof whiteRecord.accumulator.values));
        EXPECT_EQ(whiteValue, referenceOutput(whiteRecord.accumulator.values, White, *net.layers) / 16);
        EXPECT_EQ(blackValue, referenceOutput(whiteRecord.accumulator.values, Black, *net.layers) / 16);
        differing += whiteValue != blackValue;
    }
    EXPECT_GT(differing, 0);
}

// Kings add no weights of their own to an accumulator, so with no other piece on the board each
// half must equal the biases exactly.
TEST(Network, KingsAloneLeaveTheBiases) {
    const Network& net = randomNetwork();
    PlyState record;
    Position pos;
    pos.setFromFen("8/8/3k4/8/8/2K5/8/8 b - - 0 1", false, &record, nullptr);
    evaluateNetwork(pos, net);
    for (Color c : {White, Black}) {
        EXPECT_EQ(record.accumulator.state[c], Computed);
        EXPECT_EQ(0, memcmp(record.accumulator.values[c], net.transform->biases, sizeof net.transform->biases));
    }
}

TEST(Network, OutputIsDividedBySixteenTowardZero) {
    std::unique_ptr<Network> net = Network::allocate();
    PlyState record;
    Position pos;
    pos.setFromFen(StartFen, false, &record, nullptr);
    // The negative cases tell division from an arithmetic shift: -17 / 16 is -1 where a shift by
    // four gives -2, and -15 / 16 is 0 where the shift gives -1. They hold because nothing but the
    // output bias contributes in this freshly allocated network.
    const int cases[][2] = {{-17, -1}, {-16, -1}, {-15, 0}, {15, 0}, {16, 1}, {33, 2}, {-33, -2}};
    for (const auto& [bias, expected] : cases) {
        net->layers->outputLayer.biases[0] = bias;
        // The record is shared by all cases, and a half left Computed would be reused. Marking
        // both makes each case a full evaluation.
        record.accumulator.state[White] = record.accumulator.state[Black] = RefreshRequired;
        EXPECT_EQ(evaluateNetwork(pos, *net), expected) << bias;
    }
}

TEST(Network, SecondEvaluationReusesTheAccumulators) {
    // A private copy, because the test wipes its transform below; doing that to the shared network
    // would spoil other tests.
    std::unique_ptr<Network> net = networkFrom(makeNetworkFile(3));
    PlyState record;
    Position pos;
    pos.setFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", false, &record, nullptr);
    int first = evaluateNetwork(pos, *net);

    // Should the second call touch the transform at all, it would now see
    // nothing but zeros and give a different value.
    std::memset(net->transform.get(), 0, sizeof(InputTransform));
    // The reference takes its sums from the wiped transform, so a different value here proves that
    // the next check could fail.
    ASSERT_NE(referenceEvaluate(pos, *net), first);
    EXPECT_EQ(evaluateNetwork(pos, *net), first);
}

// Loading: the three sources, the skip for a name already loaded, and the
// status lines, each test on a fresh selection.
class NetworkLoading : public testing::Test {
protected:
    // The program directory and the working directory belong to the whole process, so both are
    // saved here and put back in TearDown. The process id in the directory name keeps test
    // processes running side by side apart.
    void SetUp() override {
        savedDirectory = Launch.programDirectory;
        savedCwd = fs::current_path();
        dir = fs::temp_directory_path() / ("brantoxel-nnue-" + std::to_string(getpid()));
        fs::create_directories(dir / "elsewhere");
    }
    void TearDown() override {
        // Leave the temporary directory before deleting it, as a test may have made it the working
        // directory.
        fs::current_path(savedCwd);
        Launch.programDirectory = savedDirectory;
        fs::remove_all(dir);
    }
    void writeFile(const fs::path& path, const std::string& bytes) {
        // The temporary stream is closed at the end of the statement, so the bytes are in the file
        // before a following select() reads it.
        std::ofstream(path, std::ios::binary) << bytes;
    }

    fs::path dir, savedCwd;
    std::string savedDirectory;
    NetworkSelection nets;
};

TEST_F(NetworkLoading, DefaultNameLoadsTheBuiltInCopyNotADiskFile) {
    // A broken file of the default name in the working directory is ignored.
    fs::current_path(dir);
    writeFile(dir / DefaultNetworkName, "broken");
    nets.select(true, DefaultNetworkName);
    EXPECT_TRUE(nets.enabled());
    EXPECT_EQ(nets.name(), DefaultNetworkName);
    NetworkStatus status = nets.status(DefaultNetworkName);
    EXPECT_FALSE(status.fatal);
    EXPECT_EQ(status.lines, std::vector<std::string>{std::string("info string NNUE evaluation using ") +
                                                     DefaultNetworkName + " enabled"});
}

TEST_F(NetworkLoading, FileFoundRelativeAbsoluteOrInTheProgramDirectory) {
    writeFile(dir / "copy.nnue", makeNetworkFile(5));
    struct Case {
        const char* what;
        fs::path cwd;
        std::string programDirectory;
        std::string evalFile;
    };
    // The first two cases name a program directory that does not exist, so only the path itself
    // can lead to the file. In the third the working directory holds no copy.nnue, so only the
    // program directory can.
    const Case cases[] = {
        {"relative to the working directory", dir / "elsewhere", "/nonexistent/", "../copy.nnue"},
        {"absolute", dir / "elsewhere", "/nonexistent/", (dir / "copy.nnue").string()},
        {"bare name in the program directory", dir / "elsewhere", dir.string() + "/", "copy.nnue"},
    };
    for (const Case& c : cases) {
        // Start without a network, or one loaded by an earlier case could hide a failed load.
        nets = NetworkSelection();
        fs::current_path(c.cwd);
        nets.select(true, c.evalFile, c.programDirectory);
        // The name is kept as it was requested, not as the path where the file was found.
        EXPECT_EQ(nets.name(), c.evalFile) << c.what;
        EXPECT_FALSE(nets.status(c.evalFile).fatal) << c.what;
    }
}

TEST_F(NetworkLoading, NameAlreadyLoadedIsNotReadAgain) {
    fs::path file = dir / "net.nnue";
    writeFile(file, makeNetworkFile(6));
    nets.select(true, file.string());
    const Network* loaded = nets.network();
    ASSERT_EQ(nets.name(), file.string());

    // Reading the file again would now fail, so an unchanged pointer and name show that the load
    // was skipped.
    writeFile(file, "now garbage");
    nets.select(true, file.string());
    EXPECT_EQ(nets.network(), loaded);
    EXPECT_EQ(nets.name(), file.string());
}

TEST_F(NetworkLoading, FailedLoadKeepsThePreviousNetworkAndName) {
    fs::path good = dir / "good.nnue", bad = dir / "bad.nnue";
    std::string goodBytes = makeNetworkFile(7);
    writeFile(good, goodBytes);
    // One byte short: the contents are right up to the very end, and only the missing last byte
    // makes the file bad.
    writeFile(bad, goodBytes.substr(0, goodBytes.size() - 1));
    nets.select(true, good.string());
    const Network* loaded = nets.network();
    // Copied by value, since an unchanged pointer alone says nothing about the contents behind it.
    int16_t weight = loaded->transform->weights[4000][17];

    nets.select(true, bad.string());
    EXPECT_EQ(nets.name(), good.string());
    EXPECT_EQ(nets.network(), loaded);
    EXPECT_EQ(nets.network()->transform->weights[4000][17], weight);
    EXPECT_TRUE(nets.status(bad.string()).fatal);

    // Asking for the old name again finds it still intact in memory.
    nets.select(true, good.string());
    EXPECT_FALSE(nets.status(good.string()).fatal);
    EXPECT_EQ(nets.network(), loaded);
}

TEST_F(NetworkLoading, TurningOffLoadsNothingAndReportsClassical) {
    // The file does not exist, yet the status below is not fatal: with the network turned off the
    // name does not matter.
    nets.select(false, "missing.nnue");
    EXPECT_FALSE(nets.enabled());
    EXPECT_EQ(nets.name(), "None");
    NetworkStatus status = nets.status("missing.nnue");
    EXPECT_FALSE(status.fatal);
    EXPECT_EQ(status.lines, std::vector<std::string>{"info string classical evaluation enabled"});
}

TEST_F(NetworkLoading, MissingFileGivesTheFiveErrorLines) {
    nets.select(true, "missing.nnue");
    NetworkStatus status = nets.status("missing.nnue");
    EXPECT_TRUE(status.fatal);
    // An assertion, not an expectation, because the lines are indexed below.
    ASSERT_EQ(status.lines.size(), 5u);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    for (const std::string& line : status.lines) EXPECT_EQ(line.rfind("info string ERROR: ", 0), 0u) << line;
    EXPECT_EQ(status.lines[0], "info string ERROR: If the UCI option \"Use NNUE\" is set to true, network "
                               "evaluation parameters compatible with the engine must be available.");
    EXPECT_EQ(status.lines[1], "info string ERROR: The option is set to true, but the network file missing.nnue "
                               "was not loaded successfully.");
    EXPECT_NE(status.lines[3].find("The default net can be downloaded from: "), std::string::npos);
    EXPECT_TRUE(status.lines[3].ends_with(DefaultNetworkName));
    EXPECT_EQ(status.lines[4], "info string ERROR: The engine will be terminated now.");
}

// The same through the real binary: "eval" reports the evaluation in force
// before anything else, as a search does.
namespace {

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Returns an empty string when there is no such line, which the tests below read as "classical
// evaluation in use".
std::string nnueLine(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        if (line.rfind("NNUE evaluation:", 0) == 0) return line;
    return "";
}

} // namespace

TEST(NetworkProcess, BuiltInNetworkByDefaultClassicalWhenTurnedOff) {
    auto lines = runEngine({}, {"position fen 4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "eval"});
    EXPECT_TRUE(hasLine(lines, std::string("info string NNUE evaluation using ") + DefaultNetworkName + " enabled"));
    EXPECT_NE(nnueLine(lines), "");

    lines = runEngine({}, {"setoption name Use NNUE value false", "eval"});
    EXPECT_TRUE(hasLine(lines, "info string classical evaluation enabled"));
    EXPECT_EQ(nnueLine(lines), "");
}

TEST(NetworkProcess, SearchReportsTheEvaluationBeforeItsFirstLine) {
    EngineProcess engine;
    engine.send("go depth 2");
    auto lines = engine.readUntil([](const std::string& l) { return l.rfind("bestmove", 0) == 0; });
    ASSERT_GE(lines.size(), 3u);
    // One line comes before the report in a fresh process. The second search runs in the same
    // process, so its report is at index 0.
    EXPECT_EQ(lines[1], std::string("info string NNUE evaluation using ") + DefaultNetworkName + " enabled");
    EXPECT_EQ(lines[2].rfind("info depth 1 ", 0), 0u) << lines[2];

    engine.send("setoption name Use NNUE value false");
    engine.send("go depth 2");
    lines = engine.readUntil([](const std::string& l) { return l.rfind("bestmove", 0) == 0; });
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "info string classical evaluation enabled");

    engine.send("setoption name EvalFile value missing.nnue");
    engine.send("setoption name Use NNUE value true");
    engine.send("go depth 2");
    lines = engine.readAll();
    // Exactly five lines: neither setoption command printed anything, and no bestmove follows the
    // errors.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], "info string ERROR: The engine will be terminated now.");
    EXPECT_EQ(engine.wait(), 1);
}

// What a user who names a file that is not there sees, whether a search or
// "eval" meets it first: the five lines, nothing after them, status 1, and
// the fourth line's way back to the built-in network really leads there.
TEST(NetworkProcess, MissingFileEndsTheEngineWithTheErrorLines) {
    const std::string missing = "/nonexistent-" + std::to_string(getpid()) + ".nnue";
    const std::vector<std::string> expected = {
        "info string ERROR: If the UCI option \"Use NNUE\" is set to true, network evaluation parameters "
        "compatible with the engine must be available.",
        "info string ERROR: The option is set to true, but the network file " + missing +
            " was not loaded successfully.",
        "info string ERROR: The UCI option EvalFile might need to specify the full path, including the directory "
        "name, to the network file.",
        std::string("info string ERROR: The default net can be downloaded from: the nets/ directory of the "
                    "Brantoxel sources; it is also built into this engine, which uses it again after setoption "
                    "name EvalFile value ") +
            DefaultNetworkName,
        "info string ERROR: The engine will be terminated now."};
    for (const char* command : {"go depth 2", "eval"}) {
        int status = 0;
        // The "isready" is there to catch an engine that lives on: its answer would follow the
        // error lines and break the comparison of the tail.
        auto lines = runEngine({}, {"setoption name EvalFile value " + missing, command, "isready"}, &status);
        EXPECT_EQ(status, 1) << command;
        // The iterator arithmetic below would step before the beginning if there were fewer lines
        // than expected.
        ASSERT_GE(lines.size(), expected.size()) << command;
        EXPECT_EQ(std::vector<std::string>(lines.end() - long(expected.size()), lines.end()), expected) << command;
    }

    int status = 0;
    // The bad name is replaced before any search, and the engine exits with 0: a missing file is
    // fatal only once a search or "eval" needs the network.
    auto lines = runEngine({}, {"setoption name EvalFile value " + missing,
                                std::string("setoption name EvalFile value ") + DefaultNetworkName, "go depth 2"},
                           &status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(hasLine(lines, std::string("info string NNUE evaluation using ") + DefaultNetworkName + " enabled"));
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("bestmove ", 0) == 0; }));
}

TEST(NetworkProcess, CopyOfTheBuiltInNetworkUnderAnotherName) {
    fs::path copy = fs::temp_directory_path() / ("brantoxel-copy-" + std::to_string(getpid()) + ".nnue");
    std::span<const uint8_t> bytes = embeddedNetwork();
    std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string fen = "position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKB1R w - - 0 1";
    auto fromCopy = runEngine({}, {"setoption name EvalFile value " + copy.string(), fen, "eval"});
    auto builtIn = runEngine({}, {fen, "eval"});
    fs::remove(copy);
    EXPECT_TRUE(hasLine(fromCopy, "info string NNUE evaluation using " + copy.string() + " enabled"));
    // Needed before the comparison below, as two missing lines would both be empty and compare
    // equal.
    EXPECT_NE(nnueLine(fromCopy), "");
    EXPECT_EQ(nnueLine(fromCopy), nnueLine(builtIn));
}
