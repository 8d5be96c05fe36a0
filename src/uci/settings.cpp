/*
 * Copies the current option values into a plain structure, so a search works on its own set and
 * does not look into the registry. Each value is fetched by its name in the option table, and a
 * misspelt name fails the registry's assert.
 */
#include "uci/settings.h"

#include "uci/options.h"

namespace Brantoxel {

namespace {

// The text was checked against the choice list before it was stored, so what matches none of the
// three is "Both".
AnalysisContempt analysisContemptFrom(const EngineOption& option) {
    if (option.is("Off")) return AnalysisContempt::Off;
    if (option.is("White")) return AnalysisContempt::White;
    if (option.is("Black")) return AnalysisContempt::Black;
    return AnalysisContempt::Both;
}

} // namespace

// The integer casts cut toward zero, as spin options accept fractions: a MultiPV of "2.7" becomes
// 2. The bounds are whole numbers, so cutting cannot take a value outside them.
SearchSettings searchSettingsFrom(const OptionRegistry& options) {
    SearchSettings s;
    s.multiPv = int(options["MultiPV"].numeric());
    s.skillLevel = options["Skill Level"].numeric();
    s.limitStrength = options["UCI_LimitStrength"].checked();
    s.elo = options["UCI_Elo"].numeric();
    s.contempt = int(options["Contempt"].numeric());
    s.analysisContempt = analysisContemptFrom(options["Analysis Contempt"]);
    s.analyseMode = options["UCI_AnalyseMode"].checked();
    s.moveOverhead = int64_t(options["Move Overhead"].numeric());
    s.slowMover = int64_t(options["Slow Mover"].numeric());
    s.nodesPerMs = int64_t(options["nodestime"].numeric());
    s.ponder = options["Ponder"].checked();
    s.tablebases.probeDepth = int(options["SyzygyProbeDepth"].numeric());
    s.tablebases.fiftyMoveRule = options["Syzygy50MoveRule"].checked();
    s.tablebases.probeLimit = int(options["SyzygyProbeLimit"].numeric());
    return s;
}

} // namespace Brantoxel
