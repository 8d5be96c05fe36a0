#include "tablebases/probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "position/position.h"
#include "e2e/engine_process.h"
#include "tablebases/table_files.h"
#include "uci/text.h"
#include "tablebases/registry.h"
#include "uci/loaders.h"

using namespace Brantoxel;
using namespace Brantoxel::Tablebases;

namespace {

// Whether a capture or pawn move leads into a configuration without a table:
// the capture search then fails, whatever another prober's move order found.
bool zeroingMoveLeavesTables(Position& pos) {
    for (const ScoredMove& sm : LegalMoveList(pos)) {
        if (!pos.isCapture(sm.move) && typeOf(pos.movedPiece(sm.move)) != Pawn) continue;
        PlyState next;
        pos.doMove(sm.move, next);
        bool missing = pos.countAll() > 2 && !registry.findWdl(pos.materialKey());
        pos.undoMove(sm.move);
        if (missing) return true;
    }
    return false;
}

std::string diagramText(int wdl, int dtz) {
    char text[80];
    std::snprintf(text, sizeof text, "\nTablebases WDL: %4s (", resultWord(wdl));
    std::string lines = text;
    std::snprintf(text, sizeof text, "\nTablebases DTZ: %4d (", dtz);
    return lines + "|" + text;
}

// Every vector through both queries and through the diagram; the position
// must come back unchanged. With `allowMissing`, a failed probe is accepted
// where a needed table is absent from the directory.
void expectVectorsMatch(const std::string& dir, bool allowMissing) {
    loadTablebases(dir);
    auto vectors = Testing::readTableVectors(dir + "/vectors.tsv");
    ASSERT_FALSE(vectors.empty());
    int wrong = 0, excused = 0;
    for (const Testing::TableVector& v : vectors) {
        Testing::ProbePosition game(v.fen);
        ProbeOutcome wdlOutcome, dtzOutcome;
        int wdl = queryWdl(game.pos, wdlOutcome);
        int dtz = queryDtz(game.pos, dtzOutcome);
        EXPECT_EQ(game.pos.toFen(), v.fen);
        bool failed = wdlOutcome == ProbeFailed || dtzOutcome == ProbeFailed;
        if (failed && allowMissing && zeroingMoveLeavesTables(game.pos)) {
            ++excused;
            continue;
        }
        std::string diagram = game.pos.diagram() + diagramLines(game.pos);
        std::string expected = diagramText(v.wdl, v.dtz);
        size_t bar = expected.find('|');
        bool diagramOk = diagram.find(expected.substr(0, bar)) != std::string::npos &&
                         diagram.find(expected.substr(bar + 1)) != std::string::npos;
        if (wdl != v.wdl || dtz != v.dtz || failed || !diagramOk) {
            ADD_FAILURE() << v.fen << ": wdl " << wdl << " (want " << v.wdl << ", " << outcomeWord(wdlOutcome)
                          << ") dtz " << dtz << " (want " << v.dtz << ", " << outcomeWord(dtzOutcome) << ")"
                          << diagram.substr(diagram.find("\nTablebases"));
            if (++wrong == 20) return;
        }
    }
    if (excused) std::printf("%d vectors need a table that is not there\n", excused);
}

} // namespace

TEST(Probe, EveryVectorMatches) { expectVectorsMatch(Testing::TableDir, false); }

// The whole shared set, when `make test-syzygy-full` points here.
TEST(ProbeFull, EveryVectorMatches) {
    const char* dir = std::getenv("BRANTOXEL_SYZYGY_FULL");
    if (!dir) GTEST_SKIP() << "BRANTOXEL_SYZYGY_FULL not set";
    expectVectorsMatch(dir, true);
}

TEST(Probe, OutcomesOfCaptureResolution) {
    struct Row {
        const char* fen;
        int wdl;
        ProbeOutcome wdlOutcome;
        int dtz;
        ProbeOutcome dtzOutcome;
    };
    const Row rows[] = {
        // Plain table reads.
        {"3R4/8/K5R1/8/8/8/5k2/8 w - - 0 1", Win, ProbeOk, 5, ProbeOk},
        {"8/8/8/1r6/6k1/8/8/5K2 w - - 0 1", Loss, ProbeOk, -20, ProbeOk},
        // Capturing the queen wins: the distance table is never read.
        {"8/8/5k2/6Q1/6q1/8/2K5/8 b - - 0 1", Win, ProbeZeroingBest, 1, ProbeZeroingBest},
        // The only legal moves are captures, winning or losing.
        {"8/2K5/k3r3/R7/8/8/8/8 b - - 0 1", Win, ProbeZeroingBest, 1, ProbeZeroingBest},
        {"3K4/Q7/8/8/8/8/8/kR6 b - - 0 1", Loss, ProbeZeroingBest, -1, ProbeZeroingBest},
        // Mated: the distance table stores the other side, and there is no
        // move to search.
        {"8/8/8/kQ6/8/3B4/8/2K5 b - - 0 1", Loss, ProbeOk, -1, ProbeOtherSide},
    };
    loadTablebases(Testing::TableDir);
    for (const Row& row : rows) {
        Testing::ProbePosition p(row.fen);
        ProbeOutcome wdlOutcome, dtzOutcome;
        EXPECT_EQ(queryWdl(p.pos, wdlOutcome), row.wdl) << row.fen;
        EXPECT_EQ(wdlOutcome, row.wdlOutcome) << row.fen;
        EXPECT_EQ(queryDtz(p.pos, dtzOutcome), row.dtz) << row.fen;
        EXPECT_EQ(dtzOutcome, row.dtzOutcome) << row.fen;
    }
}

TEST(Probe, KingsAloneNeedNoTable) {
    loadTablebases("");
    Testing::ProbePosition p("8/8/3k4/8/8/4K3/8/8 b - - 0 1");
    ProbeOutcome wdlOutcome, dtzOutcome;
    EXPECT_EQ(queryWdl(p.pos, wdlOutcome), Draw);
    EXPECT_EQ(wdlOutcome, ProbeOk);
    EXPECT_EQ(queryDtz(p.pos, dtzOutcome), 0);
    EXPECT_EQ(dtzOutcome, ProbeOk);

    // Anything more fails without tables.
    Testing::ProbePosition rook("8/8/3k4/8/8/4K3/8/7R b - - 0 1");
    queryWdl(rook.pos, wdlOutcome);
    EXPECT_EQ(wdlOutcome, ProbeFailed);
}

namespace {

// What root ranking leaves for the search, as a pool would keep it.
SearchProbeLimits searchLimits;


std::vector<RankedMove> rootMoves(const Position& pos) {
    std::vector<RankedMove> moves;
    for (const ScoredMove& sm : LegalMoveList(pos)) moves.push_back({sm.move, 0, 0});
    return moves;
}

int resultAfter(Position& pos, Move m) {
    PlyState next;
    pos.doMove(m, next);
    ProbeOutcome outcome;
    int w = -queryWdl(pos, outcome);
    pos.undoMove(m);
    return w;
}

} // namespace

TEST(RootRanking, DistanceRanksKeepTheResultOfEveryMove) {
    loadTablebases(Testing::TableDir);
    for (const char* fen : {"8/8/8/8/8/2k5/8/4K2R w - - 0 1", "8/8/8/3k4/8/8/1r6/4KQ2 w - - 0 1",
                            "8/8/3k4/8/3K4/8/2R2b2/8 w - - 0 1"}) {
        Testing::ProbePosition p(fen);
        auto moves = rootMoves(p.pos);
        ASSERT_TRUE(rankRootMoves(p.pos, moves, ProbeSettings{}, searchLimits));
        EXPECT_TRUE(searchLimits.rootInTablebase);
        EXPECT_EQ(searchLimits.probeLimit, 0) << "exact distances leave nothing to probe in the search";
        for (const RankedMove& rm : moves) {
            int w = resultAfter(p.pos, rm.move);
            EXPECT_EQ(rm.tbOrder > 0, w > Draw) << fen;
            EXPECT_EQ(rm.tbOrder < 0, w < Draw) << fen;
            EXPECT_EQ(rm.tbValue > 0, w > Draw) << fen;
        }
        EXPECT_EQ(p.pos.toFen(), fen);
    }
}

TEST(RootRanking, MateInOneRanksHighest) {
    loadTablebases(Testing::TableDir);
    Testing::ProbePosition p("7k/8/6K1/8/8/8/8/1Q6 w - - 0 1");
    auto moves = rootMoves(p.pos);
    ASSERT_TRUE(rankRootMoves(p.pos, moves, ProbeSettings{}, searchLimits));
    Move mate = makeMove(SqB1, SqB8);
    auto it = std::find_if(moves.begin(), moves.end(), [&](const RankedMove& rm) { return rm.move == mate; });
    ASSERT_NE(it, moves.end());
    EXPECT_EQ(it->tbOrder, 1000);
    EXPECT_EQ(it->tbValue, 31753);
}

TEST(RootRanking, FiftyMoveOptionDecidesHowLateWinsShow) {
    loadTablebases(Testing::TableDir);
    // One ply left before the rule: no win short of mate can be claimed.
    const char* fen = "8/8/8/8/8/2k5/8/4K2R w - - 98 60";
    Testing::ProbePosition p(fen);
    auto counted = rootMoves(p.pos), ignored = counted;
    rankRootMoves(p.pos, counted, ProbeSettings{1, true, 7}, searchLimits);
    rankRootMoves(p.pos, ignored, ProbeSettings{1, false, 7}, searchLimits);
    bool sawWin = false;
    for (size_t i = 0; i < counted.size(); ++i) {
        if (counted[i].tbOrder <= 0) continue;
        sawWin = true;
        EXPECT_LT(counted[i].tbOrder, 900);
        EXPECT_LT(counted[i].tbValue, 31753);
        EXPECT_EQ(ignored[i].tbValue, 31753);
    }
    EXPECT_TRUE(sawWin);
}

// A repetition since the last zeroing move, or a clock near the limit,
// turns the flat ranks of quick results into ranks by distance.
TEST(RootRanking, RepetitionAndClockRankByDistance) {
    loadTablebases(Testing::TableDir);
    struct Row {
        const char* fen;
        const char* moves;
        bool flat;  // every win 1000 and every loss -1000
    };
    const Row rows[] = {
        {"8/8/8/8/8/2k5/8/4K2R w - - 4 3", "", true},
        {"8/8/8/8/8/2k5/8/4K2R w - - 0 1", "e1e2 c3c4 e2e1 c4c3", false},  // the root repeats
        {"8/8/8/8/8/2k5/8/4K2R b - - 0 1", "", true},
        {"8/8/8/8/8/2k5/8/4K2R b - - 90 1", "", false},
    };
    for (const Row& row : rows) {
        Testing::ProbePosition p(row.fen);
        std::deque<PlyState> records;
        std::istringstream words(row.moves);
        for (std::string text; words >> text;) {
            Move m = textToMove(p.pos, text);
            ASSERT_NE(m, MoveNone) << text;
            p.pos.doMove(m, records.emplace_back());
        }
        auto moves = rootMoves(p.pos);
        ASSERT_TRUE(rankRootMoves(p.pos, moves, ProbeSettings{}, searchLimits)) << row.fen;
        for (const RankedMove& rm : moves) {
            int w = resultAfter(p.pos, rm.move);
            ASSERT_NE(w, Draw) << row.fen << " " << moveText(rm.move, false);
            int flatRank = w > Draw ? 1000 : -1000;
            if (row.flat)
                EXPECT_EQ(rm.tbOrder, flatRank) << row.fen;
            else
                EXPECT_LT(std::abs(rm.tbOrder), 1000) << row.fen;
            EXPECT_EQ(rm.tbOrder > 0, w > Draw) << row.fen;
        }
    }
}

TEST(RootRanking, RootsOutsideTheTablesAreNotRanked) {
    loadTablebases(Testing::TableDir);
    struct Row {
        const char* fen;
        int probeLimit;
    };
    const Row rows[] = {
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", 7},  // castling rights remain
        {"8/8/8/8/8/2k5/8/4K2R w - - 0 1", 2},  // more pieces than the limit
        {"4k3/8/8/8/8/8/2PPP3/4K3 w - - 0 1", 7},  // no table for it
    };
    for (const Row& row : rows) {
        Testing::ProbePosition p(row.fen);
        auto moves = rootMoves(p.pos);
        for (RankedMove& rm : moves) rm.tbOrder = 5;
        EXPECT_FALSE(rankRootMoves(p.pos, moves, ProbeSettings{1, true, row.probeLimit}, searchLimits)) << row.fen;
        EXPECT_FALSE(searchLimits.rootInTablebase);
        for (const RankedMove& rm : moves) EXPECT_EQ(rm.tbOrder, 0) << row.fen;
    }
    // A limit beyond the largest table is cut to it, at any depth.
    EXPECT_EQ(searchLimits.probeLimit, 5);
    EXPECT_EQ(searchLimits.probeDepth, 0);
}

TEST(RootRanking, WithoutDistanceTablesWinsAreRankedByResult) {
    Testing::ScratchDir dir;
    Testing::writeBytes(dir.file("KRvK.rtbw"), Testing::readBytes(Testing::TableDir + "/KRvK.rtbw"));
    testing::internal::CaptureStdout();
    loadTablebasesReported(dir.path());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "info string Found 1 tablebases\n");

    Testing::ProbePosition p("8/8/8/8/8/2k5/8/4K2R w - - 0 1");
    auto moves = rootMoves(p.pos);
    ASSERT_TRUE(rankRootMoves(p.pos, moves, ProbeSettings{}, searchLimits));
    for (const RankedMove& rm : moves) {
        int w = resultAfter(p.pos, rm.move);
        EXPECT_EQ(rm.tbOrder, w == Win ? 1000 : 0);
        EXPECT_EQ(rm.tbValue, w == Win ? 31753 : 0);
    }
    // Only the result is known, so the search keeps probing to find the way.
    EXPECT_EQ(searchLimits.probeLimit, 3);
}

TEST(RootRanking, ResultRanksShowCursedWinsAsWinsOnlyWithoutTheFiftyMoveRule) {
    Testing::ScratchDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(Testing::TableDir))
        if (entry.path().extension() == ".rtbw")
            Testing::writeBytes(dir.file(entry.path().filename().string()), Testing::readBytes(entry.path().string()));
    testing::internal::CaptureStdout();
    loadTablebasesReported(dir.path());
    testing::internal::GetCapturedStdout();

    // KBNvKN: the win takes longer than the fifty-move rule allows.
    Testing::ProbePosition p("8/8/8/2n1B3/8/4KN2/8/7k w - - 0 1");
    auto counted = rootMoves(p.pos), ignored = counted;
    ASSERT_TRUE(rankRootMoves(p.pos, counted, ProbeSettings{1, true, 7}, searchLimits));
    ASSERT_TRUE(rankRootMoves(p.pos, ignored, ProbeSettings{1, false, 7}, searchLimits));
    int cursed = 0;
    for (size_t i = 0; i < counted.size(); ++i) {
        if (resultAfter(p.pos, counted[i].move) != CursedWin) continue;
        ++cursed;
        EXPECT_EQ(counted[i].tbOrder, 899);
        EXPECT_EQ(counted[i].tbValue, 2);
        EXPECT_EQ(ignored[i].tbOrder, 899);
        EXPECT_EQ(ignored[i].tbValue, 31753);
    }
    EXPECT_GT(cursed, 0);
}

TEST(RootRanking, EntriesAreStableSortedBestFirst) {
    struct Entry {
        std::vector<Move> line;
        int tbOrder = 0;
        Value tbValue = 0;
    };
    loadTablebases(Testing::TableDir);
    Testing::ProbePosition p("8/8/3k4/8/3K4/8/2R2b2/8 w - - 0 1");
    std::vector<Entry> entries;
    for (const ScoredMove& sm : LegalMoveList(p.pos)) entries.push_back({{sm.move}});
    std::vector<Entry> original = entries;
    rankRootMoves(p.pos, entries, ProbeSettings{}, searchLimits);
    ASSERT_EQ(entries.size(), original.size());
    for (size_t i = 1; i < entries.size(); ++i) {
        ASSERT_GE(entries[i - 1].tbOrder, entries[i].tbOrder);
        if (entries[i - 1].tbOrder != entries[i].tbOrder) continue;
        auto at = [&](Move m) {
            return std::find_if(original.begin(), original.end(), [&](const Entry& e) { return e.line[0] == m; });
        };
        EXPECT_LT(at(entries[i - 1].line[0]), at(entries[i].line[0])) << "equal ranks keep their order";
    }
}

TEST(ProbeCommand, DiagramLinesMatchEveryVector) {
    auto vectors = Testing::readTableVectors(Testing::TableDir + "/vectors.tsv");
    Testing::EngineProcess engine;
    engine.send("setoption name SyzygyPath value " + Testing::TableDir);
    engine.send("isready");
    auto found = engine.readUntilLine("readyok");
    EXPECT_NE(std::find(found.begin(), found.end(), "info string Found 36 tablebases"), found.end());

    int wrong = 0;
    for (const Testing::TableVector& v : vectors) {
        engine.send("position fen " + v.fen);
        engine.send("d");
        auto lines = engine.readUntil([](const std::string& l) { return l.rfind("Tablebases DTZ: ", 0) == 0; });
        ASSERT_GE(lines.size(), 2u) << v.fen;
        std::string expected = diagramText(v.wdl, v.dtz);
        std::string wdlLine = expected.substr(1, expected.find('|') - 1);
        std::string dtzLine = expected.substr(expected.find('|') + 2);
        bool ok = lines[lines.size() - 2].rfind(wdlLine, 0) == 0 && lines.back().rfind(dtzLine, 0) == 0;
        if (!ok) {
            ADD_FAILURE() << v.fen << ":\n" << lines[lines.size() - 2] << "\n" << lines.back();
            if (++wrong == 20) break;
        }
    }
    engine.send("quit");
    EXPECT_EQ(engine.wait(), 0);
}

TEST(ProbeCommand, NoTablebaseLinesWithoutTablesOrWithCastling) {
    auto lines = Testing::runEngine({}, {"position fen 8/8/8/8/8/2k5/8/4K2R w - - 0 1", "d",
                                         "setoption name SyzygyPath value " + Testing::TableDir,
                                         "position fen 4k3/8/8/8/8/8/8/4K2R w K - 0 1", "d",
                                         "setoption name SyzygyPath value <empty>",
                                         "position fen 8/8/8/8/8/2k5/8/4K2R w - - 0 1", "d", "quit"});
    for (const std::string& line : lines) EXPECT_EQ(line.find("Tablebases"), std::string::npos) << line;
}

namespace {

struct SearchResult {
    std::string lastInfo;
    std::string bestMove;
};

// Searches the position to a fixed depth with the tables at `dir` and the
// given "name ... value ..." option settings.
SearchResult searchWithTables(const std::string& dir, const std::string& fen,
                              const std::vector<std::string>& options = {}) {
    Testing::EngineProcess engine;
    engine.send("setoption name SyzygyPath value " + dir);
    for (const std::string& option : options) engine.send("setoption name " + option);
    engine.send("position fen " + fen);
    engine.send("go depth 10");
    auto lines = engine.readUntil([](const std::string& l) { return l.rfind("bestmove ", 0) == 0; });
    engine.send("quit");
    engine.wait();
    SearchResult result;
    for (const std::string& line : lines) {
        if (line.rfind("info depth", 0) == 0) result.lastInfo = line;
        if (line.rfind("bestmove ", 0) == 0) {
            std::istringstream words(line.substr(9));
            words >> result.bestMove;
        }
    }
    return result;
}

int resultAfterText(const std::string& fen, const std::string& moveText) {
    Testing::ProbePosition p(fen);
    Move m = textToMove(p.pos, moveText);
    EXPECT_NE(m, MoveNone) << moveText;
    return m == MoveNone ? Loss - 1 : resultAfter(p.pos, m);
}

long tbHitsOf(const std::string& info) {
    size_t at = info.find(" tbhits ");
    return at == std::string::npos ? -1 : std::stol(info.substr(at + 8));
}

} // namespace

TEST(TablebaseSearch, RootResultIsTheScoreAndTheMoveKeepsIt) {
    struct Row {
        const char* fen;
        const char* score;
        int result;
    };
    const Row rows[] = {
        {"K4k2/8/8/8/8/8/6R1/8 w - - 0 1", "score cp 15265 ", Win},       // KRvK
        {"3k4/8/4r3/8/K7/8/8/1Q6 w - - 0 1", "score cp 15265 ", Win},     // KQvKR
        {"8/2R5/8/8/1k4b1/8/8/3K4 w - - 0 1", "score cp 0 ", Draw},       // KRvKB
    };
    loadTablebases(Testing::TableDir);
    for (const Row& row : rows) {
        SearchResult r = searchWithTables(Testing::TableDir, row.fen);
        EXPECT_NE(r.lastInfo.find(row.score), std::string::npos) << row.fen << "\n" << r.lastInfo;
        EXPECT_EQ(resultAfterText(row.fen, r.bestMove), row.result) << row.fen << " " << r.bestMove;
    }
}

TEST(TablebaseSearch, WithoutDistanceTablesTheSearchProbesOnItsWay) {
    Testing::ScratchDir dir;
    for (const auto& entry : std::filesystem::directory_iterator(Testing::TableDir))
        if (entry.path().extension() == ".rtbw")
            Testing::writeBytes(dir.file(entry.path().filename().string()), Testing::readBytes(entry.path().string()));
    const char* fen = "3k4/8/4r3/8/K7/8/8/1Q6 w - - 0 1";
    SearchResult r = searchWithTables(dir.path(), fen);
    Testing::ProbePosition p(fen);
    // More hits than the root's own moves: nodes after captures were probed.
    EXPECT_GT(tbHitsOf(r.lastInfo), long(LegalMoveList(p.pos).size())) << r.lastInfo;
    loadTablebases(dir.path());
    EXPECT_EQ(resultAfterText(fen, r.bestMove), Win) << r.bestMove;
}

// The root has more pieces than the probe limit, so it is searched; taking
// the pawn reaches a win that the fifty-move rule spoils. The search scores
// that node as a draw under the rule and as a win without it.
TEST(TablebaseSearch, FiftyMoveOptionDecidesWhatACursedWinIsWorth) {
    const char* fen = "8/8/5B2/2n1p3/8/4K3/8/4N2k w - - 0 1";
    Testing::ProbePosition p(fen);
    loadTablebases(Testing::TableDir);
    PlyState next;
    p.pos.doMove(textToMove(p.pos, "f6e5"), next);
    ProbeOutcome outcome;
    ASSERT_EQ(queryWdl(p.pos, outcome), BlessedLoss);

    SearchResult ignored = searchWithTables(Testing::TableDir, fen,
                                            {"SyzygyProbeLimit value 5", "Syzygy50MoveRule value false"});
    EXPECT_NE(ignored.lastInfo.find("score cp 15265 "), std::string::npos) << ignored.lastInfo;
    EXPECT_EQ(ignored.bestMove, "f6e5");
    EXPECT_GT(tbHitsOf(ignored.lastInfo), 0);

    SearchResult counted = searchWithTables(Testing::TableDir, fen, {"SyzygyProbeLimit value 5"});
    EXPECT_EQ(counted.lastInfo.find("score cp 15265 "), std::string::npos) << counted.lastInfo;
    EXPECT_EQ(counted.lastInfo.find("score mate"), std::string::npos) << counted.lastInfo;
}

// A table whose file turns out damaged only when it is first needed (it
// changed after the tables were registered) ends the engine with the
// corrupt-file message and status 1, whichever thread needs it: one of four
// search threads, or the protocol thread showing a position with "d" while
// they search. The other threads are probing tables mapped before: the
// process must end without freeing those under them, and without cutting a
// line of output short. Sanitizer builds report such reads on standard
// error, which must hold the one message alone.
TEST(TablebaseSearch, TableDamagedAfterRegistrationEndsTheEngineCleanly) {
    // KRPvKP: the search maps the tables after the rook's captures first,
    // the one after the rook is taken a few thousand nodes later, and the
    // queen's only once promotions come into sight.
    const char* searched = "8/8/3k4/3p4/8/3P4/3K4/R7 w - - 0 1";
    const struct {
        const char* table;
        const char* shown;  // set up and shown with "d" once the search is deep
    } rows[] = {
        {"KPvKP.rtbw", nullptr},
        {"KQvKP.rtbw", "8/8/8/8/8/2k5/3p4/3K3Q w - - 0 1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.table);
        Testing::ScratchDir dir;
        for (const auto& entry : std::filesystem::directory_iterator(Testing::TableDir))
            if (entry.path().extension() != ".tsv")
                Testing::writeBytes(dir.file(entry.path().filename().string()),
                                    Testing::readBytes(entry.path().string()));
        Testing::EngineProcess engine({}, [] {
            // Reports to the standard error the test reads, not to the
            // files a test run may name.
            if (const char* options = std::getenv("TSAN_OPTIONS"))
                setenv("TSAN_OPTIONS", (std::string(options) + " log_path=stderr").c_str(), 1);
        });
        engine.send("setoption name Threads value 4");
        engine.send("setoption name SyzygyPath value " + dir.path());
        engine.send("isready");
        auto found = engine.readUntilLine("readyok");
        EXPECT_NE(std::find(found.begin(), found.end(), "info string Found 36 tablebases"), found.end());

        // One byte more makes the file's size impossible.
        const std::string damaged = dir.file(row.table);
        std::vector<uint8_t> bytes = Testing::readBytes(damaged);
        bytes.push_back(0);
        Testing::writeBytes(damaged, bytes);
        engine.send("position fen " + std::string(searched));
        engine.send("go infinite");
        if (row.shown) {
            // Deep enough that every thread probes; the search may also
            // meet the table itself first, which ends the engine the same way.
            engine.readUntil([](const std::string& l) { return l.rfind("info depth 12 ", 0) == 0; });
            engine.send("position fen " + std::string(row.shown));
            engine.send("d");
        }
        auto lines = engine.readUntil([](const std::string& l) { return l.rfind("bestmove ", 0) == 0; });
        ASSERT_TRUE(lines.empty() || lines.back().rfind("bestmove ", 0) != 0) << "the damaged table was never mapped";
        EXPECT_EQ(engine.wait(), 1);
        EXPECT_EQ(engine.errorOutput(), "Corrupt tablebase file " + damaged + "\n");
        EXPECT_FALSE(engine.endedMidLine()) << (lines.empty() ? "" : lines.back());
    }
}
