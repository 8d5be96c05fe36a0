#include "tablebases/probe.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "position/position.h"
#include "tablebases/table_files.h"
#include "tablebases/registry.h"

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
        std::string diagram = game.pos.diagram();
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
