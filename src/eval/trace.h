#pragma once
// The term-by-term record behind the "eval" breakdown.
//
// One PhaseScore per term and colour. Rows 1..5 are indexed by piece type
// (pawn structure, then each piece kind's own terms), so the piece code can
// write its row without a mapping; the rows that belong to the whole
// position (material, imbalance, winnable, total) are written in the White
// column only. The table is filled by the traced twin of the classical
// evaluation and is local to one "eval" command.

#include <string>

#include "core/score.h"
#include "core/types.h"

namespace Brantoxel {
class Position;
}

namespace Brantoxel::Eval {

struct EvalContext;

enum TraceTerm : int {
    TermPawns = Pawn,
    TermKnights = Knight,
    TermBishops = Bishop,
    TermRooks = Rook,
    TermQueens = Queen,
    TermKingSafety = King,
    TermMaterial = 8,
    TermImbalance,
    TermMobility,
    TermThreats,
    TermPassed,
    TermSpace,
    TermWinnable,
    TermTotal,
    TraceTermCount = 16
};

struct TraceTable {
    PhaseScore scores[TraceTermCount][ColorCount] = {};  // [term][colour]

    void set(TraceTerm term, Color c, PhaseScore s) { scores[term][c] = s; }
    void set(TraceTerm term, PhaseScore white, PhaseScore black) {
        scores[term][White] = white;
        scores[term][Black] = black;
    }
};

// The classical evaluation of pos, term by term, followed by the classical,
// network (when the context has one) and final evaluations, all in pawns
// from White's point of view. Evaluates a private copy of pos, set up afresh
// with the given Chess960 flag; sets the context's contempt to zero first so
// that the table shows the position alone.
std::string traceEvaluation(const Position& pos, bool chess960, EvalContext& context);

// The table as the "eval" command prints it (header, one line per term,
// the total line).
std::string formatTraceTable(const TraceTable& table);

} // namespace Brantoxel::Eval
