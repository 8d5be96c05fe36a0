/*
 * Runs the engine, sends it the "eval" command and checks the text it prints. runEval feeds in the
 * options and position, drops the output up to the first info line and sorts the rest into table
 * rows and evaluation lines. expectLayout checks the shape shared by reports that have a table,
 * and the tests then look at the numbers through cellValues and evaluationValue. Reports are
 * compared as printed, so column widths and blank lines matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2e/engine_process.h"

namespace {

using Brantoxel::Testing::runEngine;

constexpr const char* Separator = " ------------+-------------+-------------+------------";
const std::vector<std::string> Header = {"     Term    |    White    |    Black    |    Total   ",
                                         "             |   MG    EG  |   MG    EG  |   MG    EG ",
                                         Separator};
// Rows with numbers under White and Black. The rows in WholeBoardRows show dashes there and carry
// numbers only under Total; expectLayout uses this split to decide what a cell may hold.
const std::vector<std::string> PerColourRows = {"Pawns",    "Knights",     "Bishops", "Rooks",  "Queens",
                                                "Mobility", "King safety", "Threats", "Passed", "Space"};
const std::vector<std::string> WholeBoardRows = {"Material", "Imbalance", "Winnable", "Total"};

struct TraceRow {
    std::string white, black, total;  // the cells as printed
};

// The "eval" report as the engine printed it: its table rows by label and
// the evaluation lines that follow.
struct EvalReport {
    std::vector<std::string> lines;  // everything after the network info line
    std::map<std::string, TraceRow> rows;
    std::string classical, network, final;
};

// Options go in ahead of the position, so they are in force when it is set and evaluated.
EvalReport runEval(const std::string& fen, const std::vector<std::string>& options = {}) {
    std::vector<std::string> input = options;
    input.push_back("position fen " + fen);
    input.push_back("eval");
    auto lines = runEngine({}, input);
    EvalReport report;
    auto info = std::find_if(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.rfind("info string ", 0) == 0; });
    // Without an info line the report stays empty, which expectLayout turns into a failure through
    // its line count.
    if (info == lines.end()) return report;
    report.lines.assign(info + 1, lines.end());

    // One capitalised word, optionally a second in lower case as in "King safety", then three
    // cells of exactly 11 characters. The heading "Term" does not match because several spaces,
    // not one, stand before its bar.
    const std::regex rowPattern(" *([A-Z][a-z]+(?: [a-z]+)?) \\| (.{11}) \\| (.{11}) \\| (.{11})");
    for (const std::string& line : report.lines) {
        std::smatch m;
        if (std::regex_match(line, m, rowPattern))
            report.rows[m[1]] = {m[2], m[3], m[4]};
        // These are prefix tests. A line that is not printed leaves its string empty, and the
        // short "Final evaluation:" prefix also accepts the form without a number that is printed
        // in check.
        if (line.rfind("Classical evaluation: ", 0) == 0) report.classical = line;
        if (line.rfind("NNUE evaluation:      ", 0) == 0) report.network = line;
        if (line.rfind("Final evaluation:", 0) == 0) report.final = line;
    }
    return report;
}

// A cell is two fields of five with a space between: " 0.38 -0.08" splits into " 0.38" and
// "-0.08". std::stod skips leading blanks but throws on dashes or an empty cell, so pass only
// numeric cells.
std::pair<double, double> cellValues(const std::string& cell) {
    return {std::stod(cell.substr(0, 5)), std::stod(cell.substr(6))};
}

// Yields NAN for an empty line or one without a number. Comparisons with NAN are false, so an
// EXPECT_GT on the result fails instead of passing by accident.
double evaluationValue(const std::string& line) {
    std::smatch m;
    static const std::regex pattern(".*: +(-?[0-9]+\\.[0-9][0-9]) \\(white side\\)");
    if (!std::regex_match(line, m, pattern)) return NAN;
    return std::stod(m[1]);
}

void expectLayout(const EvalReport& r) {
    ASSERT_GE(r.lines.size(), 24u);
    EXPECT_EQ(r.lines[0], "");
    EXPECT_EQ(std::vector<std::string>(r.lines.begin() + 1, r.lines.begin() + 4), Header);
    EXPECT_EQ(r.lines[17], Separator);
    EXPECT_EQ(r.lines[18].substr(0, 15), "       Total | ");
    // Ten and four labels make 14. Rows are keyed by label, so a missing or repeated row lowers
    // the count.
    EXPECT_EQ(r.rows.size(), PerColourRows.size() + WholeBoardRows.size());
    // Two numbers in fields of five with two decimals; the row pattern has
    // already fixed the cell's width.
    const std::regex cellPattern(" *-?[0-9]+\\.[0-9]{2} +-?[0-9]+\\.[0-9]{2}");
    for (const auto& [label, row] : r.rows) {
        bool perColour = std::find(PerColourRows.begin(), PerColourRows.end(), label) != PerColourRows.end();
        if (!perColour) {
            EXPECT_EQ(row.white, " ----  ----") << label;
            EXPECT_EQ(row.black, " ----  ----") << label;
        } else {
            EXPECT_TRUE(std::regex_match(row.white, cellPattern)) << label << ": " << row.white;
            EXPECT_TRUE(std::regex_match(row.black, cellPattern)) << label << ": " << row.black;
        }
        EXPECT_TRUE(std::regex_match(row.total, cellPattern)) << label << ": " << row.total;
    }
    // The network line is not required here, since it is absent when the network is off.
    EXPECT_FALSE(std::isnan(evaluationValue(r.classical))) << r.classical;
    EXPECT_FALSE(std::isnan(evaluationValue(r.final))) << r.final;
    EXPECT_EQ(r.lines.back(), "");
}

// The whole table of the start position, to the character: both colours
// alike and every total zero.
TEST(EvalCommand, StartPositionTable) {
    const std::vector<std::string> expected = {
        "",
        "     Term    |    White    |    Black    |    Total   ",
        "             |   MG    EG  |   MG    EG  |   MG    EG ",
        " ------------+-------------+-------------+------------",
        "    Material |  ----  ---- |  ----  ---- |  0.00  0.00",
        "   Imbalance |  ----  ---- |  ----  ---- |  0.00  0.00",
        "       Pawns |  0.38 -0.08 |  0.38 -0.08 |  0.00  0.00",
        "     Knights | -0.02 -0.19 | -0.02 -0.19 |  0.00  0.00",
        "     Bishops |  0.01 -0.41 |  0.01 -0.41 |  0.00  0.00",
        "       Rooks | -0.26 -0.06 | -0.26 -0.06 |  0.00  0.00",
        "      Queens |  0.00  0.00 |  0.00  0.00 |  0.00  0.00",
        "    Mobility | -0.88 -1.15 | -0.88 -1.15 |  0.00  0.00",
        " King safety |  0.91 -0.10 |  0.91 -0.10 |  0.00  0.00",
        "     Threats |  0.00  0.00 |  0.00  0.00 |  0.00  0.00",
        "      Passed |  0.00  0.00 |  0.00  0.00 |  0.00  0.00",
        "       Space |  0.40  0.00 |  0.40  0.00 |  0.00  0.00",
        "    Winnable |  ----  ---- |  ----  ---- |  0.00  0.00",
        " ------------+-------------+-------------+------------",
        "       Total |  ----  ---- |  ----  ---- |  0.00  0.00",
        "",
        "Classical evaluation: 0.13 (white side)",
    };
    EvalReport r = runEval("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    expectLayout(r);
    ASSERT_GE(r.lines.size(), expected.size());
    // Only the lines up to the classical value are compared; what follows depends on whether a
    // network is in use.
    EXPECT_EQ(std::vector<std::string>(r.lines.begin(), r.lines.begin() + expected.size()), expected);
}

// With the network off there is no network line, and the final value is
// the classical one.
TEST(EvalCommand, ClassicalOnly) {
    auto lines = runEngine({}, {"setoption name Use NNUE value false", "position startpos", "eval"});
    auto info = std::find(lines.begin(), lines.end(), "info string classical evaluation enabled");
    ASSERT_NE(info, lines.end());
    const std::vector<std::string> tail(lines.end() - 5, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"", "Classical evaluation: 0.13 (white side)", "",
                                               "Final evaluation:     0.13 (white side)", ""}));
}

// Per-colour totals are White minus Black, and every evaluation line is
// from White's side whoever is to move.
TEST(EvalCommand, TotalsAndEvaluationsAreFromWhitesSide) {
    const char* positions[] = {
        "r2q1rk1/ppp2ppp/2np1n2/2b1p1B1/2B1P1b1/2NP1N2/PPP2PPP/R2Q1RK1 w - - 0 8",
        "2r2rk1/1bqnbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 0 13",
        "8/pp3pk1/2p3p1/3p3p/3P3P/2P3P1/PP3PK1/8 w - - 0 30",
        "8/2k5/8/8/1PP5/8/7K/6r1 b - - 0 45",
    };
    for (const char* fen : positions) {
        SCOPED_TRACE(fen);
        EvalReport r = runEval(fen);
        expectLayout(r);
        for (const std::string& label : PerColourRows) {
            auto [wm, we] = cellValues(r.rows[label].white);
            auto [bm, be] = cellValues(r.rows[label].black);
            auto [tm, te] = cellValues(r.rows[label].total);
            // All three cells are rounded to two decimals, so the printed total can differ from
            // the printed difference by one step of 0.01. The extra 0.0001 absorbs floating-point
            // error.
            EXPECT_NEAR(tm, wm - bm, 0.0101) << label;
            EXPECT_NEAR(te, we - be, 0.0101) << label;
        }
    }

    // A queen up for White reads positive with either side to move.
    for (const char* fen :
         {"4k3/pppppppp/8/8/8/8/PPPPPPPP/3QK3 w - - 0 1", "4k3/pppppppp/8/8/8/8/PPPPPPPP/3QK3 b - - 0 1"}) {
        EvalReport r = runEval(fen);
        EXPECT_GT(evaluationValue(r.classical), 5.0) << fen;
        EXPECT_GT(evaluationValue(r.final), 5.0) << fen;
        if (!r.network.empty()) {
            EXPECT_GT(evaluationValue(r.network), 0.0) << fen;
        }
    }
}

// The rook on e2 checks the king on e1. The report is then just these two lines with no table, so
// expectLayout must not be called on it.
TEST(EvalCommand, InCheckHasNoEvaluation) {
    EvalReport r = runEval("4k3/8/8/8/8/8/4r3/4K3 w - - 0 1");
    EXPECT_EQ(r.lines, (std::vector<std::string>{"", "Final evaluation: none (in check)"}));
}

TEST(EvalCommand, SpecialEndgameShowsAnEmptyTable) {
    // King and rook against a bare king: the classical value comes from somewhere other than the
    // terms, so the table keeps its layout with zeros while the value is above 40. Black is to
    // move, yet the number stays positive for White.
    EvalReport r = runEval("8/5k2/8/8/3R4/8/2K5/8 b - - 0 1");
    expectLayout(r);
    for (const std::string& label : PerColourRows) {
        EXPECT_EQ(r.rows[label].white, " 0.00  0.00") << label;
        EXPECT_EQ(r.rows[label].black, " 0.00  0.00") << label;
    }
    EXPECT_EQ(r.rows["Total"].total, " 0.00  0.00");
    EXPECT_GT(evaluationValue(r.classical), 40.0);
}

} // namespace
