/*
 * Formats search events as protocol lines and hands each finished text to `Output::write` in a
 * single call. The longest, the report of an iteration, is built by `pvReport` as one string for
 * all its variations, so they reach the output together. The other events are short enough to be
 * put together in place.
 */
#include "uci/report.h"

#include <algorithm>
#include <cstdlib>

#include "movegen/perft.h"
#include "search/thread.h"
#include "uci/output.h"
#include "uci/text.h"

namespace Brantoxel {

// `report.entries` must point to at least `report.lines` entries. Lines skipped at depth 1 do not
// renumber the rest, since "multipv" is taken from the index.
std::string pvReport(const IterationReport& report, bool showWdl) {
    const RootEntries& entries = *report.entries;
    const uint64_t elapsed = report.elapsedMs;
    const uint64_t nodes = report.nodes;

    std::string text;
    for (size_t i = 0; i < report.lines; ++i) {
        const RootEntry& entry = entries[i];
        // A score of -InfiniteValue marks a line that this iteration has not scored yet. Such a
        // line is shown with its previous score and the depth before: at depth 12 it prints "depth
        // 11".
        bool updated = entry.currentScore != -InfiniteValue;
        // At depth 1 there is no earlier iteration to fall back on, so unscored lines are left
        // out. The first is kept, so that a report of one or more lines has something to show.
        if (report.depth == 1 && !updated && i > 0) continue;

        Depth d = updated ? report.depth : std::max(1, report.depth - 1);
        Value v = updated ? entry.currentScore : entry.priorScore;
        // With no previous score either, the marker would be printed as if it were a real score; 0
        // stands in for it.
        if (v == -InfiniteValue) v = 0;
        // A tablebase value replaces the search score unless that score is already a mate, whose
        // distance says more.
        bool tb = report.rootInTablebase && std::abs(v) < MateInMaxPly;
        if (tb) v = entry.tbValue;

        if (!text.empty()) text += "\n";
        auto field = [&text](const char* name, const std::string& value) {
            text += name;
            text += value;
        };
        field("info depth ", std::to_string(d));
        field(" seldepth ", std::to_string(entry.depthReached));
        field(" multipv ", std::to_string(i + 1));
        field(" score ", valueText(v));
        if (showWdl) text += wdlText(v, report.gamePly);
        // Only the line being searched can have a score outside the window, and a tablebase value
        // has no window. With alpha 20 and beta 40, a score of 45 is a "lowerbound", 20 an
        // "upperbound", and 30 gets no mark.
        if (!tb && i == report.pvIndex) text += v >= report.beta ? " lowerbound" : v <= report.alpha ? " upperbound" : "";
        field(" nodes ", std::to_string(nodes));
        // The elapsed time must not be 0, as this is an integer division. 50000 nodes in 250 ms
        // give 200000.
        field(" nps ", std::to_string(nodes * 1000 / elapsed));
        // A negative permille means no figure is available for the table, and the field is left
        // out.
        if (report.hashfullPermille >= 0) field(" hashfull ", std::to_string(report.hashfullPermille));
        field(" tbhits ", std::to_string(report.tbHits));
        field(" time ", std::to_string(elapsed));
        text += " pv";
        for (Move m : entry.line) field(" ", moveText(m, report.chess960));
    }
    return text;
}

void UciReporter::iteration(const IterationReport& report) { Output::write(pvReport(report, showWdl) + "\n"); }

void UciReporter::currentMove(Depth depth, Move move, int number, bool chess960) {
    Output::write("info depth " + std::to_string(depth) + " currmove " + moveText(move, chess960) +
                  " currmovenumber " + std::to_string(number) + "\n");
}

void UciReporter::noMoves(Value value) { Output::write("info depth 0 score " + valueText(value) + "\n"); }

// Without a legal move `best` is MoveNone and the line reads "bestmove (none)"; the ponder part
// appears only when there is a move for it.
void UciReporter::bestMove(Move best, Move ponder, bool chess960) {
    std::string text = "bestmove " + moveText(best, chess960);
    if (ponder != MoveNone) text += " ponder " + moveText(ponder, chess960);
    Output::write(text + "\n");
}

void UciReporter::perftMove(Move move, uint64_t count, bool chess960) {
    Output::write(moveText(move, chess960) + ": " + std::to_string(count) + "\n");
}

// A stopped count says so on the total's own line, which a reader of the
// finished form ("Nodes searched: <n>" and nothing after) does not take for
// a whole count.
void UciReporter::perftTotal(const PerftCount& count) {
    std::string total = "\nNodes searched: " + std::to_string(count.nodes);
    if (count.stopped())
        total += " (stopped after " + std::to_string(count.counted) + " of " + std::to_string(count.rootMoves) +
                 " moves)";
    Output::write(total + "\n\n");
}

} // namespace Brantoxel
