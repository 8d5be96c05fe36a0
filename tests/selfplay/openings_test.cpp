// Opening books as read, and balanced openings made from a seed.

#include "selfplay/openings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/game.h"
#include "tablebases/table_files.h"

using namespace Brantoxel;
using namespace Brantoxel::SelfPlay;

namespace {

// The temporary stream closes at the end of its statement, so the text is written out before a
// reader gets the path. Writing a name again replaces its content.
std::string writeFile(const Testing::ScratchDir& dir, const std::string& name, const std::string& text) {
    std::ofstream(dir.file(name)) << text;
    return dir.file(name);
}

} // namespace

TEST(Openings, BookLinesAsFensFromEpdAndFenFiles) {
    Testing::ScratchDir dir;
    std::string error;
    // An EPD line's move counters are its "hmvc" and "fmvn" operations, in
    // any order among the others, the missing one at its start value; a
    // line with neither is left to the set-up's defaults.
    auto book = readBook(writeFile(dir, "book.epd",
                                   "# comment\n"
                                   "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - hmvc 0; fmvn 2;\n"
                                   "\n"
                                   "4k3/8/8/8/8/8/4P3/4K3 b - - 3 40\n"
                                   "4k3/8/8/8/8/8/4P3/4K3 w - - c0 \"a comment\";\n"
                                   "4k3/8/8/8/8/8/4P3/4K3 w - - id \"x; hmvc 9;\"; fmvn 31; bm e2e4; hmvc 12\n"
                                   "4k3/8/8/8/8/8/4P3/4K3 w - - hmvc 7;\n"
                                   "4k3/8/8/8/8/8/4P3/4K3 b - - fmvn 60;\n"),
                         error);
    ASSERT_TRUE(book) << error;
    // Comment and blank lines leave no entry, and the rest keep the file's order. In the fourth
    // entry the quoted "hmvc 9;" is text of the id, so 12 counts, even without a closing
    // semicolon.
    const std::vector<std::string> expected = {
        "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
        "4k3/8/8/8/8/8/4P3/4K3 b - - 3 40",
        "4k3/8/8/8/8/8/4P3/4K3 w - -",
        "4k3/8/8/8/8/8/4P3/4K3 w - - 12 31",
        "4k3/8/8/8/8/8/4P3/4K3 w - - 7 1",
        "4k3/8/8/8/8/8/4P3/4K3 b - - 0 60",
    };
    EXPECT_EQ(*book, expected);

    // Not a number, no value, two values, a negative one: each fails the read with the line named.
    for (const char* bad : {"hmvc x;", "fmvn;", "hmvc 3 4;", "fmvn -2;"}) {
        EXPECT_FALSE(readBook(writeFile(dir, "bad.epd", std::string("4k3/8/8/8/8/8/4P3/4K3 w - - ") + bad + "\n"),
                              error))
            << bad;
        EXPECT_NE(error.find("line 1: "), std::string::npos) << error;
    }
    EXPECT_FALSE(readBook(writeFile(dir, "bad.epd", "4k3/8/8/8/8/8/4P3/4K3 w - -\n4k3/8/8 w - -\n"), error));
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
    // A file holding no position is a failure, not an empty book.
    EXPECT_FALSE(readBook(writeFile(dir, "empty.epd", "# nothing\n\n"), error));
    EXPECT_FALSE(readBook(dir.file("missing.epd"), error));
}

TEST(Openings, Chess960NumberingAndBalancedOpenings) {
    EXPECT_EQ(chess960StartFen(518), StartFen);
    // Number 0 takes the lowest choice at each step: bishops on b1 and a1, the queen on the first
    // free file c, knights on d and e, then rook, king, rook.
    EXPECT_EQ(chess960StartFen(0), "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1");

    Searcher searcher(1);
    PositionContext owner;
    OpeningSettings settings;
    settings.check = {1000, 0};
    for (uint64_t number = 0; number < 3; ++number) {
        // Two generators from the same pair, so the second call does not continue where the first
        // stopped. Both calls share one searcher, so what the first leaves there must not change
        // the second result.
        RandomGenerator a = seededGenerator(9, number), b = seededGenerator(9, number);
        auto first = makeOpening(a, settings, searcher, owner);
        auto again = makeOpening(b, settings, searcher, owner);
        ASSERT_TRUE(first);
        EXPECT_EQ(first, again) << "the same seed and number give the same opening";
        Testing::Game g(*first);
        // The ply comes from the FEN alone, so its move counters must reflect the random plies.
        EXPECT_EQ(g.pos.gamePly(), settings.randomPlies) << *first;
    }
}
