// Tablebase queries: capture resolution, distance search and root ranking.

#include "tablebases/probe.h"

#include <algorithm>
#include <cstdio>

#include "movegen/movegen.h"
#include "position/position.h"
#include "tablebases/registry.h"

namespace Brantoxel::Tablebases {


namespace {

// A tablebase win at the root: one below the shortest mate the search can
// report.
constexpr Value TbWinValue = MateInMaxPly - 1;

int sign(int v) { return (v > 0) - (v < 0); }

// Must be asked before the move is made, since it looks up the moving piece on the current board.
bool isZeroing(const Position& pos, Move m) { return pos.isCapture(m) || typeOf(pos.movedPiece(m)) == Pawn; }

// Returns Draw on failure too, so callers have to check outcome before trusting the value.
WdlResult readWdl(Position& pos, ProbeOutcome& outcome) {
    // Two pieces means bare kings: a draw that needs no table and leaves outcome as it was.
    if (pos.countAll() == 2) return Draw;
    WdlTable* table = registry.findWdl(pos.materialKey());
    if (!table || !ensureMapped(*table, pos)) {
        outcome = ProbeFailed;
        return Draw;
    }
    return WdlResult(lookupTable(pos, *table, Draw, outcome));
}

int readDtz(Position& pos, ProbeOutcome& outcome, WdlResult expected) {
    if (pos.countAll() == 2) return 0;
    DtzTable* table = registry.findDtz(pos.materialKey());
    if (!table || !ensureMapped(*table, pos)) {
        outcome = ProbeFailed;
        return 0;
    }
    return lookupTable(pos, *table, expected, outcome);
}

// The tables do not store positions where a capture (or, for distances, a
// pawn move) is best, so those moves are searched first.
WdlResult resolveCaptures(Position& pos, ProbeOutcome& outcome, bool zeroingToo) {
    // Starting at the lowest result lets a position without captures fall through to the table
    // value.
    WdlResult best = Loss;
    LegalMoveList moves(pos);
    size_t tried = 0;
    for (const ScoredMove& sm : moves) {
        Move m = sm.move;
        if (!pos.isCapture(m) && (!zeroingToo || typeOf(pos.movedPiece(m)) != Pawn)) continue;
        ++tried;
        PlyState next;
        pos.doMove(m, next);
        // The reply is searched with captures only, even when pawn moves were included here,
        // because past a zeroing move just the win/draw/loss result matters.
        WdlResult v = WdlResult(-resolveCaptures(pos, outcome, false));
        pos.undoMove(m);
        if (outcome == ProbeFailed) return Draw;
        if (v > best) {
            best = v;
            if (v >= Win) {
                outcome = ProbeZeroingBest;
                return v;
            }
        }
    }

    // When every legal move was tried, the search result is complete and the table is not read.
    // The tried > 0 test keeps positions with no legal moves out of this case, where 0 == 0 would
    // otherwise match.
    bool noMoreMoves = tried > 0 && tried == moves.size();
    WdlResult v = best;
    if (!noMoreMoves) {
        v = readWdl(pos, outcome);
        if (outcome == ProbeFailed) return Draw;
    }
    // The stored value may be too low when a capture is best, so the higher one counts. If a
    // capture draws and the table says Loss, the answer is Draw. A Loss on both sides stays
    // ProbeOk, so queryDtz goes on to read the distance.
    if (best >= v) {
        outcome = best > Draw || noMoreMoves ? ProbeZeroingBest : ProbeOk;
        return best;
    }
    outcome = ProbeOk;
    return v;
}

bool isMate(Position& pos) { return pos.inCheck() && LegalMoveList(pos).size() == 0; }

// The distance table stores only the other side to move: one ply of search.
int dtzByOneMove(Position& pos, ProbeOutcome& outcome, WdlResult w) {
    int minDtz = 0xFFFF;
    for (const ScoredMove& sm : LegalMoveList(pos)) {
        Move m = sm.move;
        bool zeroing = isZeroing(pos, m);
        PlyState next;
        pos.doMove(m, next);
        // Both branches negate a value seen from the opponent's side. A zeroing move restarts the
        // count, so its distance follows from the result alone: an opponent's Loss gives 1.
        int d = zeroing ? -dtzBeforeZeroing(resolveCaptures(pos, outcome, false)) : -queryDtz(pos, outcome);
        // Tested before the extra ply is added below, so a mating move counts as 1 and not 2.
        if (d == 1 && isMate(pos)) minDtz = 1;
        if (!zeroing) d += sign(d);
        // One signed comparison serves both sides: when winning, 5 beats 20; when losing, -20
        // beats -5, the longest resistance. Moves whose sign differs from the known result are
        // ignored.
        if (d < minDtz && sign(d) == sign(w)) minDtz = d;
        pos.undoMove(m);
        if (outcome == ProbeFailed) return 0;
    }
    // No move matched, as when the side to move is already mated, so the distance is -1.
    return minDtz == 0xFFFF ? -1 : minDtz;
}

constexpr int WdlRootRank[5] = {-1000, -899, 0, 899, 1000};           // [result + 2]
constexpr Value WdlRootValue[5] = {-TbWinValue, -2, 0, 2, TbWinValue};  // [result + 2]

bool rankByDtz(Position& pos, std::vector<RankedMove>& moves, bool fiftyMoveRule) {
    int c50 = pos.halfmoveClock();
    // A repetition since the last zeroing move means a quick win may not be
    // claimable as such; those moves then rank by distance too.
    bool repeated = false;
    const PlyState* st = pos.state();
    // The walk stays within the plies since the last zeroing or null move, and stops once fewer
    // than four remain, too few for a repetition.
    for (int end = std::min(pos.halfmoveClock(), pos.pliesSinceNull()); end > 3 && st; st = st->prior) {
        --end;
        if (st->repetitionDistance != 0) {
            repeated = true;
            break;
        }
    }

    // With the rule on, a rank of 900 means distance plus clock is at most 100. With it off, any
    // positive rank scores as a win.
    int bound = fiftyMoveRule ? 900 : 1;
    for (RankedMove& rm : moves) {
        ProbeOutcome outcome = ProbeOk;
        PlyState next;
        pos.doMove(rm.move, next, pos.deliversCheck(rm.move));
        int dtz;
        if (pos.halfmoveClock() == 0)
            dtz = dtzBeforeZeroing(WdlResult(-queryWdl(pos, outcome)));
        else {
            dtz = -queryDtz(pos, outcome);
            dtz += sign(dtz);
        }
        // Takes back the ply just added when the move mates. With the clock at 99 this gives rank
        // 900, a win, where distance 2 would give 899.
        if (dtz == 2 && isMate(pos)) dtz = 1;
        pos.undoMove(rm.move);
        if (outcome == ProbeFailed) return false;

        // Distance 20 at clock 30 ranks 1000, as does every quick win; distance 90 at clock 20
        // ranks 890. A loss by 60 at clock 0 ranks -940, since doubling gives 120, so longer
        // resistance ranks higher.
        int r = dtz > 0   ? (dtz + c50 <= 99 && !repeated ? 1000 : 1000 - (dtz + c50))
                : dtz < 0 ? (-2 * dtz + c50 < 100 ? -1000 : -1000 + (-dtz + c50))
                          : 0;
        rm.tbOrder = r;
        // Ranks inside the bound become small scores: 890 gives 90/200 of a pawn, and the clamp to
        // 3 keeps the numerator from reaching zero.
        rm.tbValue = r >= bound  ? TbWinValue
                     : r > 0     ? std::max(3, r - 800) * PawnValueEg / 200
                     : r == 0    ? 0
                     : r > -bound ? std::min(-3, r + 800) * PawnValueEg / 200
                                  : -TbWinValue;
    }
    return true;
}

bool rankByWdl(Position& pos, std::vector<RankedMove>& moves, bool fiftyMoveRule) {
    for (RankedMove& rm : moves) {
        ProbeOutcome outcome = ProbeOk;
        PlyState next;
        pos.doMove(rm.move, next);
        int w = -queryWdl(pos, outcome);
        pos.undoMove(rm.move);
        if (outcome == ProbeFailed) return false;
        rm.tbOrder = WdlRootRank[w + 2];
        // Only the score drops the cursed and blessed distinction; the rank set above still
        // prefers a plain win.
        if (!fiftyMoveRule) w = w > Draw ? Win : w < Draw ? Loss : Draw;
        rm.tbValue = WdlRootValue[w + 2];
    }
    return true;
}

} // namespace

int dtzBeforeZeroing(WdlResult w) {
    // Cursed results use 101, one past the hundred plies of the fifty-move rule.
    static constexpr int Table[5] = {-1, -101, 0, 101, 1};  // [result + 2]
    return Table[w + 2];
}

WdlResult queryWdl(Position& pos, ProbeOutcome& outcome) {
    outcome = ProbeOk;
    return resolveCaptures(pos, outcome, false);
}

// Zero means a draw or a failure, and outcome tells them apart. Otherwise the sign gives the
// winning side.
int queryDtz(Position& pos, ProbeOutcome& outcome) {
    outcome = ProbeOk;
    WdlResult w = resolveCaptures(pos, outcome, true);
    if (outcome == ProbeFailed || w == Draw) return 0;
    if (outcome == ProbeZeroingBest) return dtzBeforeZeroing(w);

    int d = readDtz(pos, outcome, w);
    if (outcome == ProbeFailed) return 0;
    // The table distance is made signed, with 100 added for cursed and blessed results: 5 becomes
    // 105 for a cursed win and -5 for a plain loss.
    if (outcome != ProbeOtherSide) return (d + (w == BlessedLoss || w == CursedWin ? 100 : 0)) * sign(w);
    return dtzByOneMove(pos, outcome, w);
}

bool rankRootMoves(Position& pos, std::vector<RankedMove>& moves, const ProbeSettings& settings,
                   SearchProbeLimits& limits) {
    limits.rootInTablebase = false;
    limits.useFiftyMoveRule = settings.fiftyMoveRule;
    limits.probeDepth = settings.probeDepth;
    limits.probeLimit = settings.probeLimit;
    // A limit of 7 with five-piece tables becomes 5, and the depth requirement is dropped.
    if (limits.probeLimit > largestTableSize()) {
        limits.probeLimit = largestTableSize();
        limits.probeDepth = 0;
    }

    bool dtzAvailable = true;
    if (pos.countAll() <= limits.probeLimit && !pos.castlingRights()) {
        limits.rootInTablebase = rankByDtz(pos, moves, settings.fiftyMoveRule);
        if (!limits.rootInTablebase) {
            dtzAvailable = false;
            limits.rootInTablebase = rankByWdl(pos, moves, settings.fiftyMoveRule);
        }
    }

    if (!limits.rootInTablebase) {
        // A ranking that failed midway may have filled in some moves, so all orders are cleared.
        for (RankedMove& rm : moves) rm.tbOrder = 0;
        return false;
    }
    // The first move after the caller's stable sort: the first of the best.
    auto first = std::max_element(moves.begin(), moves.end(),
                                  [](const RankedMove& a, const RankedMove& b) { return a.tbOrder < b.tbOrder; });
    // Exact distances make in-search probes pointless; a win known only by
    // win/draw/loss still needs the search to find the way.
    if (dtzAvailable || first->tbValue <= 0) limits.probeLimit = 0;
    return true;
}

const char* resultWord(int w) {
    switch (w) {
    case Loss: return "Loss";
    case BlessedLoss: return "Blessed loss";
    case Draw: return "Draw";
    case CursedWin: return "Cursed win";
    case Win: return "Win";
    default: return "None";
    }
}

const char* outcomeWord(int outcome) {
    switch (outcome) {
    case ProbeFailed: return "Failed";
    case ProbeOk: return "Success";
    case ProbeOtherSide: return "Probed opponent side";
    case ProbeZeroingBest: return "Best move zeroes DTZ";
    default: return "None";
    }
}

std::string diagramLines(const Position& pos) {
    if (pos.countAll() > largestTableSize() || pos.castlingRights()) return {};

    PlyState record;
    Position probed;
    // Queries make and undo moves, so they run on a copy and leave the const position alone.
    probed.setFromFen(pos.toFen(), pos.isChess960(), &record, pos.context());
    // Left unset because each query stores ProbeOk first.
    ProbeOutcome wdlOutcome, dtzOutcome;
    WdlResult w = queryWdl(probed, wdlOutcome);
    int dtz = queryDtz(probed, dtzOutcome);

    char text[160];
    std::snprintf(text, sizeof text, "\nTablebases WDL: %4s (%s)\nTablebases DTZ: %4d (%s)", resultWord(w),
                  outcomeWord(wdlOutcome), dtz, outcomeWord(dtzOutcome));
    return text;
}

} // namespace Brantoxel::Tablebases
