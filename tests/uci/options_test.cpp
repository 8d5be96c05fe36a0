/*
 * Checks the UCI option registry: its listing, its lookup by name, the validation of setoption and
 * the notice sent to a listener. Most tests use a fresh OptionRegistry in this process and read
 * back the stored text. The last two run the engine binary, to show that the same commands work
 * through the real input loop and reach the position. An accepted value is stored first and
 * reported second, and a rejected one leaves both the text and the listener untouched.
 */
#include "uci/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/engine_process.h"
#include "eval/nnue/network_name.h"

using namespace Brantoxel;
using namespace Brantoxel::Testing;

namespace {

// A leading newline yields an empty first element, but a trailing newline yields no extra one, so
// a caller that cares about the end of the text must check it separately.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Counts the changes the registry reports for one option.
struct ChangeRecorder final : OptionListener {
    explicit ChangeRecorder(const EngineOption& option) : watched(&option) {}
    void optionChanged(const EngineOption& o) override {
        // Options are told apart by address, so the recorder must be given the option of the very
        // registry it listens to, not an equal one from another.
        if (&o != watched) return;
        ++calls;
        // Copying the text during the call is what proves that the new value was already stored
        // when the listener ran.
        seen = o.currentText;
    }
    const EngineOption* watched;
    int calls = 0;
    std::string seen;
};

} // namespace

TEST(Options, ListingInRegistrationOrder) {
    // The first element is empty because the listing starts each option with a newline. An empty
    // string default still leaves the space after "default", and spin defaults appear here as
    // whole numbers.
    const std::vector<std::string> expected = {
        "",
        "option name Debug Log File type string default ",
        "option name Contempt type spin default 24 min -100 max 100",
        "option name Analysis Contempt type combo default Both var Off var White var Black var Both",
        "option name Threads type spin default 1 min 1 max 512",
        "option name Hash type spin default 16 min 1 max 33554432",
        "option name Clear Hash type button",
        "option name Ponder type check default false",
        "option name MultiPV type spin default 1 min 1 max 500",
        "option name Skill Level type spin default 20 min 0 max 20",
        "option name Move Overhead type spin default 10 min 0 max 5000",
        "option name Slow Mover type spin default 100 min 10 max 1000",
        "option name nodestime type spin default 0 min 0 max 10000",
        "option name UCI_Chess960 type check default false",
        "option name UCI_AnalyseMode type check default false",
        "option name UCI_LimitStrength type check default false",
        "option name UCI_Elo type spin default 1350 min 1350 max 2850",
        "option name UCI_ShowWDL type check default false",
        "option name SyzygyPath type string default <empty>",
        "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
        "option name Syzygy50MoveRule type check default true",
        "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
        "option name Use NNUE type check default true",
        std::string("option name EvalFile type string default ") + Eval::NNUE::DefaultNetworkName,
    };
    OptionRegistry options;
    std::string listing = options.listOptions();
    // splitLines would hide a trailing newline, so the comparison below could not catch one.
    EXPECT_NE(listing.back(), '\n') << "the caller appends \"\\nuciok\"";
    EXPECT_EQ(splitLines(listing), expected);
}

TEST(Options, DefaultsAndReadersIgnoreCase) {
    OptionRegistry options;
    // A spin default is held as text with six decimals until a setoption replaces it with the
    // words as typed, hence "16.000000" here and "64" in the validation table.
    EXPECT_EQ(options["Hash"].currentText, "16.000000");
    EXPECT_EQ(options["hASH"].numeric(), 16);
    EXPECT_EQ(options["Contempt"].numeric(), 24);
    EXPECT_TRUE(options["syzygy50moverule"].checked());
    EXPECT_FALSE(options["Ponder"].checked());
    EXPECT_EQ(options["SyzygyPath"].text(), "<empty>");
    EXPECT_TRUE(options["Analysis Contempt"].is("both"));
    EXPECT_FALSE(options["Analysis Contempt"].is("Off"));
    // Only case is forgiven: a trailing space or a mere prefix finds nothing, and find answers
    // with null.
    EXPECT_EQ(options.find("Hash "), nullptr);
    EXPECT_EQ(options.find("Has"), nullptr);
}

// Each row runs one "setoption" on a fresh registry; `stored` is the option's
// text afterwards, and the handler must have run exactly when the value was
// accepted.
TEST(Options, SetOptionValidation) {
    struct Row {
        const char* rest;
        const char* option;
        const char* stored;
        bool accepted;
    };
    // Numbers are judged by their leading numeric part but stored whole: "12abc" counts as 12,
    // lies within 1 to 33554432 and is kept as "12abc". NaN compares false with both limits, so
    // the range check has to reject it explicitly or by its form. Check values are case-sensitive
    // and combo values are not; "var" separates choices and is not one itself. The first "value"
    // word ends the name, later ones belong to the text, and runs of spaces shrink to one. A
    // button needs no value and stores none.
    const Row rows[] = {
        {"name Hash value 64", "Hash", "64", true},
        {"name hash value 64", "Hash", "64", true},
        {"anything Hash value 8", "Hash", "8", true},  // the first word is not checked
        {"name Hash value 0", "Hash", "16.000000", false},
        {"name Hash value abc", "Hash", "16.000000", false},
        {"name Hash value", "Hash", "16.000000", false},
        {"name Hash", "Hash", "16.000000", false},
        {"name Hash value 33554432", "Hash", "33554432", true},
        {"name Hash value 33554440", "Hash", "16.000000", false},
        {"name Hash value 12abc", "Hash", "12abc", true},  // longest numeric prefix
        {"name Threads value 4.7", "Threads", "4.7", true},
        {"name Threads value 512", "Threads", "512", true},
        {"name Threads value 513", "Threads", "1.000000", false},
        {"name Threads value nan", "Threads", "1.000000", false},
        {"name Threads value inf", "Threads", "1.000000", false},
        {"name Contempt value -100", "Contempt", "-100", true},
        {"name Contempt value -101", "Contempt", "24.000000", false},
        {"name Contempt value  -5", "Contempt", "-5", true},
        {"name Ponder value true", "Ponder", "true", true},
        {"name Ponder value TRUE", "Ponder", "false", false},
        {"name Ponder value 1", "Ponder", "false", false},
        {"name Analysis Contempt value off", "Analysis Contempt", "off", true},
        {"name Analysis Contempt value White", "Analysis Contempt", "White", true},
        {"name Analysis Contempt value var", "Analysis Contempt", "Both", false},
        {"name Analysis Contempt value Blue", "Analysis Contempt", "Both", false},
        {"name Analysis Contempt value Off var", "Analysis Contempt", "Both", false},
        {"name Use NNUE value false", "Use NNUE", "false", true},
        {"name   use   nnue   value   false", "Use NNUE", "false", true},
        {"name SyzygyPath value /tb/a:/tb/b", "SyzygyPath", "/tb/a:/tb/b", true},
        {"name SyzygyPath value My  Tables   here", "SyzygyPath", "My Tables here", true},
        {"name SyzygyPath value a value b", "SyzygyPath", "a value b", true},
        {"name SyzygyPath value", "SyzygyPath", "<empty>", false},
        {"name Clear Hash", "Clear Hash", "", true},
        {"name Clear Hash value 5", "Clear Hash", "", true},
    };
    for (const Row& row : rows) {
        OptionRegistry options;
        ChangeRecorder recorder(options[row.option]);
        options.setListener(&recorder);
        const int& calls = recorder.calls;
        const std::string& seen = recorder.seen;
        testing::internal::CaptureStdout();
        options.applySetOption(row.rest);
        // This ends the capture before the expectations run, so that their failure messages reach
        // the terminal. Accepted and rejected values alike must print nothing.
        std::string printed = testing::internal::GetCapturedStdout();

        EXPECT_EQ(options[row.option].currentText, row.stored) << row.rest;
        EXPECT_EQ(calls, row.accepted ? 1 : 0) << row.rest;
        // After a rejection the listener has not run and seen is still empty, so there is nothing
        // to compare.
        if (row.accepted) {
            EXPECT_EQ(seen, row.stored) << "the handler sees the new value: " << row.rest;
        }
        EXPECT_EQ(printed, "") << row.rest;
    }
}

TEST(Options, NumericValueOfStoredText) {
    OptionRegistry options;
    options.applySetOption("name Threads value 4.7");
    // The stored text keeps its fraction, and the cast to int drops it: 4.7 becomes 4 threads.
    EXPECT_EQ(int(options["Threads"].numeric()), 4);
    options.applySetOption("name Hash value 12abc");
    EXPECT_EQ(options["Hash"].numeric(), 12);
    options.applySetOption("name Ponder value true");
    // Text that is not a number still has a numeric value: "true" reads as 1 and "<empty>" as 0.
    EXPECT_EQ(options["Ponder"].numeric(), 1);
    EXPECT_EQ(options["SyzygyPath"].numeric(), 0);
}

TEST(Options, UnknownNameIsReported) {
    OptionRegistry options;
    // The reply shows the name as parsed, with its words joined by single spaces. "Hash  Size"
    // must not fall back to Hash, and a missing name is reported as an empty one.
    const std::pair<const char*, const char*> rows[] = {
        {"name Foo Bar value 1", "No such option: Foo Bar\n"},
        {"name Hash  Size value 1", "No such option: Hash Size\n"},
        {"name", "No such option: \n"},
    };
    for (const auto& [rest, reply] : rows) {
        testing::internal::CaptureStdout();
        options.applySetOption(rest);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), reply) << rest;
    }
    EXPECT_EQ(options["Hash"].currentText, "16.000000");
}

TEST(Options, UciReplyAndSetOptionThroughTheBinary) {
    auto lines = runEngine({}, {"uci", "setoption name Foo Bar value 1", "setoption name Hash value 0",
                                "setoption name hash value 3", "isready", "setoption name Hash value 1",
                                "setoption name Clear Hash", "ucinewgame", "isready"});
    // Start-up line, two id lines, the empty line, 23 options, uciok.
    ASSERT_EQ(lines.size(), 1u + 2 + 1 + 23 + 1 + 3);
    // Indices follow from the count above: 0 is the start-up line, 1 and 2 the ids, 3 the empty
    // line, 4 to 26 the options. The rejected Hash value, the accepted ones and Clear Hash print
    // nothing, so just three lines follow uciok.
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "option name Debug Log File type string default ");
    EXPECT_EQ(lines[26], std::string("option name EvalFile type string default ") + Eval::NNUE::DefaultNetworkName);
    EXPECT_EQ(lines[27], "uciok");
    EXPECT_EQ(lines[28], "No such option: Foo Bar");
    EXPECT_EQ(lines[29], "readyok");
    EXPECT_EQ(lines[30], "readyok");
}

TEST(Options, Chess960ReachesThePosition) {
    // White's king is on g1 between rooks on f1 and h1, so H is the kingside right and F the
    // queenside one. With the option off the same FEN is still accepted, but its rights are
    // printed as KQkq. The position is sent again after each setoption so that it is set up under
    // the new value.
    const std::string fen = "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9";
    auto lines = runEngine({}, {"setoption name UCI_Chess960 value true", "position fen " + fen, "d",
                                "setoption name UCI_Chess960 value false", "position fen " + fen, "d"});
    std::vector<std::string> fens;
    for (const auto& line : lines)
        if (line.rfind("Fen: ", 0) == 0) fens.push_back(line);
    ASSERT_EQ(fens.size(), 2u);
    EXPECT_EQ(fens[0], "Fen: " + fen);
    EXPECT_EQ(fens[1], "Fen: bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9");
}
