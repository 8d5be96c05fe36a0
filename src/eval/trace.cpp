// The "eval" breakdown: the traced classical evaluation laid out term by
// term, then the classical, network and final values, in pawns from White's
// point of view.

#include "eval/trace.h"

#include <cstdio>
#include <memory>

#include "eval/context.h"
#include "eval/evaluate.h"
#include "eval/evaluator.h"
#include "eval/nnue/network.h"

namespace Brantoxel::Eval {

namespace {

constexpr double PawnUnit = 208.0;

std::string pawns(double units, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, units / PawnUnit);
    return text;
}

std::string cell(PhaseScore s) {
    return pawns(midgamePart(s), "%5.2f") + " " + pawns(endgamePart(s), "%5.2f");
}

struct Row {
    const char* label;
    TraceTerm term;
    bool perColour;  // false: only the total means anything
};

constexpr Row Rows[] = {
    {"    Material | ", TermMaterial, false}, {"   Imbalance | ", TermImbalance, false},
    {"       Pawns | ", TermPawns, true},     {"     Knights | ", TermKnights, true},
    {"     Bishops | ", TermBishops, true},   {"       Rooks | ", TermRooks, true},
    {"      Queens | ", TermQueens, true},    {"    Mobility | ", TermMobility, true},
    {" King safety | ", TermKingSafety, true}, {"     Threats | ", TermThreats, true},
    {"      Passed | ", TermPassed, true},    {"       Space | ", TermSpace, true},
    {"    Winnable | ", TermWinnable, false},
};

constexpr const char* Separator = " ------------+-------------+-------------+------------\n";

std::string row(const TraceTable& table, const char* label, TraceTerm term, bool perColour) {
    const PhaseScore white = table.scores[term][White], black = table.scores[term][Black];
    std::string line = label;
    if (perColour) line += cell(white) + " | " + cell(black) + " | ";
    else line += " ----  ---- |  ----  ---- | ";
    return line + cell(white - black) + "\n";
}

Value whiteView(const Position& pos, Value v) { return pos.sideToMove() == White ? v : -v; }

std::string evaluationLine(const char* label, const Position& pos, Value v) {
    return std::string(label) + pawns(whiteView(pos, v), "%.2f") + " (white side)\n";
}

} // namespace

std::string formatTraceTable(const TraceTable& table) {
    std::string text = "     Term    |    White    |    Black    |    Total   \n"
                       "             |   MG    EG  |   MG    EG  |   MG    EG \n";
    text += Separator;
    for (const Row& r : Rows) text += row(table, r.label, r.term, r.perColour);
    text += Separator;
    return text + row(table, "       Total | ", TermTotal, false);
}

std::string traceEvaluation(const Position& current, bool chess960, EvalContext& context) {
    // A private copy on a fresh record: the network may write accumulators
    // and the game's records must not change. It makes no moves, so it needs
    // no position context.
    auto record = std::make_unique<PlyState>();
    Position pos;
    pos.setFromFen(current.toFen(), chess960, record.get(), nullptr);

    if (pos.inCheck()) return "Final evaluation: none (in check)";

    TraceTable table;
    context.contempt = ZeroScore;
    const Value classical = tracedClassicalEvaluate(pos, context, table);

    std::string text = formatTraceTable(table);
    text += evaluationLine("\nClassical evaluation: ", pos, classical);
    if (context.network)
        text += evaluationLine("\nNNUE evaluation:      ", pos, NNUE::evaluateNetwork(pos, *context.network));
    text += evaluationLine("\nFinal evaluation:     ", pos, staticEvaluate(pos, context));
    return text;
}

} // namespace Brantoxel::Eval
