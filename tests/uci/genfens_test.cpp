// "genfens" as OpenBench runs it: `brantoxel "genfens N seed S book B extra" "quit"`,
// taking the text after "info string genfens " of each line as a FEN and
// splitting its fields 4 and 5 into the two clocks.

#include "uci/genfens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

#include "e2e/engine_process.h"
#include "tablebases/table_files.h"

using namespace Brantoxel;
using namespace Brantoxel::Testing;

namespace {

const std::string Prefix = "info string genfens ";

std::vector<std::string> fields(const std::string& fen) {
    std::istringstream in(fen);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// The FENs of the genfens lines, after checking that the engine ended well
// and that nothing else it printed could be taken for one.
std::vector<std::string> openingsOf(const std::vector<std::string>& args) {
    EngineProcess engine(args);
    std::vector<std::string> fens;
    for (const std::string& line : engine.readAll()) {
        if (line.rfind(Prefix, 0) == 0) fens.push_back(line.substr(Prefix.size()));
        else EXPECT_EQ(line.find("genfens"), std::string::npos) << line;
    }
    EXPECT_EQ(engine.wait(), 0);
    return fens;
}

// Each FEN has six fields with numeric clocks and sets up, unchanged, in an
// engine with the given options.
void expectPlayable(const std::vector<std::string>& fens, const std::vector<std::string>& setup = {}) {
    std::vector<std::string> input = setup;
    for (const std::string& fen : fens) {
        std::vector<std::string> f = fields(fen);
        ASSERT_EQ(f.size(), 6u) << fen;
        EXPECT_EQ(f[4].find_first_not_of("0123456789"), std::string::npos) << fen;
        EXPECT_EQ(f[5].find_first_not_of("0123456789"), std::string::npos) << fen;
        input.push_back("position fen " + fen);
        input.push_back("d");
    }
    std::vector<std::string> lines = runEngine({}, input);
    for (const std::string& fen : fens)
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Fen: " + fen), lines.end()) << fen;
    for (const std::string& line : lines) EXPECT_EQ(line.rfind("info string Invalid", 0), std::string::npos) << line;
}

std::optional<GenfensCommand> parse(const std::string& text, std::string& error) {
    std::istringstream words(text);
    return parseGenfens(words, error);
}

} // namespace

TEST(Genfens, ParsesCountSeedBookAndOpeningSettings) {
    std::string error;
    auto plain = parse("64 seed 12345 book None ", error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->count, 64u);
    EXPECT_EQ(plain->seed, 12345u);
    EXPECT_EQ(plain->bookPath, "");
    EXPECT_EQ(plain->openings.randomPlies, SelfPlay::OpeningSettings{}.randomPlies);

    EXPECT_FALSE(plain->openings.chess960);

    auto extra = parse("8 book Books/lines.epd seed 7 random-plies 4 chess960 margin 150 opening-nodes 2000", error);
    ASSERT_TRUE(extra) << error;
    EXPECT_TRUE(extra->openings.chess960);
    EXPECT_EQ(extra->bookPath, "Books/lines.epd");
    EXPECT_EQ(extra->seed, 7u);
    EXPECT_EQ(extra->openings.randomPlies, 4);
    EXPECT_EQ(extra->openings.marginCp, 150);
    EXPECT_EQ(extra->openings.check.nodes, 2000);

    for (const char* bad : {"", "many", "-1 seed 1", "8 seed", "8 seed 12x", "8 seed -1", "8 colour white",
                            "8 random-plies -1", "8 margin -5", "8 opening-nodes 0"}) {
        error.clear();
        EXPECT_FALSE(parse(bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(Genfens, ArgumentsAsOpenBenchPassesThem) {
    // The client leaves a blank where the extra options would go.
    const std::vector<std::string> fens = openingsOf({"genfens 6 seed 12345 book None ", "quit"});
    ASSERT_EQ(fens.size(), 6u);
    expectPlayable(fens);
    EXPECT_EQ(std::set<std::string>(fens.begin(), fens.end()).size(), fens.size());
    EXPECT_EQ(openingsOf({"genfens 6 seed 12345 book None ", "quit"}), fens) << "the same seed";
    EXPECT_NE(openingsOf({"genfens 6 seed 12346 book None ", "quit"}), fens) << "another seed";
}

TEST(Genfens, TheDataGeneratorsOpeningsForTheSeed) {
    // With the classical evaluation, as the data generator searches by
    // default, the lines are its openings numbered 0, 1, ... of the seed.
    const std::vector<std::string> fens =
        openingsOf({"setoption name Use NNUE value false", "genfens 3 seed 99 book None", "quit"});
    SelfPlay::Searcher searcher(GenfensHashMegabytes);
    PositionContext owner;
    std::vector<std::string> expected;
    for (uint64_t number = 0; number < 3; ++number) {
        RandomGenerator rng = SelfPlay::seededGenerator(99, number);
        expected.push_back(SelfPlay::makeOpening(rng, SelfPlay::OpeningSettings{}, searcher, owner).value_or("none"));
    }
    EXPECT_EQ(fens, expected);
}

TEST(Genfens, OpeningsFromABookFile) {
    ScratchDir dir;
    const std::string book = dir.file("book.epd");
    // Positions without queens, in the EPD form OpenBench's books have; the
    // openings go on counting moves from the book's counters.
    std::ofstream(book) << "rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - hmvc 5; fmvn 30;\n"
                        << "rnb1kbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNB1KBNR w KQkq - hmvc 0; fmvn 40;\n";
    const std::vector<std::string> fens = openingsOf({"genfens 5 seed 3 book " + book + " random-plies 2", "quit"});
    ASSERT_EQ(fens.size(), 5u);
    expectPlayable(fens);
    for (const std::string& fen : fens) {
        EXPECT_EQ(fields(fen)[0].find_first_of("Qq"), std::string::npos) << fen;
        EXPECT_EQ(fields(fen)[1], "w") << fen;
        EXPECT_TRUE(fields(fen)[5] == "31" || fields(fen)[5] == "41") << fen;
        EXPECT_LE(std::stoi(fields(fen)[4]), 7) << fen;
    }

    auto missing = runEngine({"genfens 5 seed 3 book " + dir.file("none.epd"), "quit"}, {});
    EXPECT_EQ(missing.back(), "info string Invalid genfens: cannot read " + dir.file("none.epd"));
    auto unknown = runEngine({"genfens 5 seed 3 book None plies 2", "quit"}, {});
    EXPECT_EQ(unknown.back(), "info string Invalid genfens: unknown word plies");
}

TEST(Genfens, Chess960WhenTheOptionIsSetFirstOrTheCommandSaysSo) {
    const std::string option = "setoption name UCI_Chess960 value true";
    const std::vector<std::string> fens = openingsOf({option, "genfens 8 seed 5 book None", "quit"});
    ASSERT_EQ(fens.size(), 8u);
    expectPlayable(fens, {option});
    // Chess960 castling rights name the rook's file; the start positions
    // vary, so their back ranks do.
    std::set<std::string> whiteBackRanks;
    for (const std::string& fen : fens) {
        const std::vector<std::string> f = fields(fen);
        EXPECT_EQ(f[2].find_first_not_of("ABCDEFGHabcdefgh-"), std::string::npos) << fen;
        whiteBackRanks.insert(f[0].substr(f[0].rfind('/') + 1));
    }
    EXPECT_GT(whiteBackRanks.size(), 4u);
    EXPECT_EQ(openingsOf({"genfens 8 seed 5 book None chess960", "quit"}), fens) << "asked for in the command";
}
