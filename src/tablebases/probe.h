#pragma once
// Tablebase queries for the search, the root and the "d" command.
//
// Both queries first resolve captures (and, for distances, pawn moves) by a
// small search, because the tables leave positions where such a move is best
// unspecified. They make and unmake moves on the position they are given, so
// it needs its own record chain; they leave it as found. A missing or damaged
// table anywhere in that search makes the whole query report ProbeFailed, and
// the returned value then means nothing.
//
// The search reads four values that rankRootMoves sets once per search, on
// the protocol thread, before any search thread runs (SearchProbeLimits);
// during the search they are read-only.

#include <algorithm>
#include <string>
#include <vector>

#include "core/score.h"
#include "core/types.h"

namespace Brantoxel {

class Position;

namespace Tablebases {

enum WdlResult : int {
    Loss = -2,
    BlessedLoss = -1,  // a loss the fifty-move rule turns into a draw
    Draw = 0,
    CursedWin = 1,  // a win the fifty-move rule spoils
    Win = 2
};

enum ProbeOutcome : int {
    ProbeOtherSide = -1,   // internal: the distance table stores only the other side to move
    ProbeFailed = 0,       // a needed table is missing or unusable
    ProbeOk = 1,
    ProbeZeroingBest = 2,  // the result comes from a zeroing move; the distance table was not read
};

// Result under the fifty-move rule, from the side to move's point of view.
WdlResult queryWdl(Position& pos, ProbeOutcome& outcome);

// Plies to the next zeroing move: positive when the side to move wins,
// negative when it loses, 0 for a draw; cursed wins and blessed losses are
// 100 plus the distance; -1 when the side to move is mated.
int queryDtz(Position& pos, ProbeOutcome& outcome);

// Distance of a result reached by a zeroing move: -1, -101, 0, 101, 1.
int dtzBeforeZeroing(WdlResult w);

const char* resultWord(int w);     // "Loss" .. "Win", else "None"
const char* outcomeWord(int outcome);  // "Failed" .. "Best move zeroes DTZ", else "None"

// The "d" command's two tablebase lines (each starting with "\n"), or ""
// when the position has more pieces than the largest table or castling
// rights remain.
std::string diagramLines(const Position& pos);

// What the in-search probe needs, set by rankRootMoves for one search.
struct SearchProbeLimits {
    int probeLimit = 0;  // largest piece count probed in the search; 0: never
    int probeDepth = 0;  // minimum depth for positions with exactly probeLimit pieces
    bool useFiftyMoveRule = true;
    bool rootInTablebase = false;
};

// Option values rankRootMoves starts from ("SyzygyProbeDepth",
// "Syzygy50MoveRule", "SyzygyProbeLimit").
struct ProbeSettings {
    int probeDepth = 1;
    bool fiftyMoveRule = true;
    int probeLimit = 7;
};

// One root move as the ranking sees it: the move and the two fields the
// ranking writes.
struct RankedMove {
    Move move = MoveNone;
    int tbOrder = 0;    // higher is better; 0 when unranked
    Value tbValue = 0;  // score shown for the move
};

// Ranks the root moves from the tables (by distance, or by win/draw/loss
// when a distance table is missing) and sets `limits`. Writes tbOrder and
// tbValue of every move, in place; returns true when the root is in the
// tables, and the caller should then stable-sort its moves by tbOrder, best
// first.
bool rankRootMoves(Position& pos, std::vector<RankedMove>& moves, const ProbeSettings& settings,
                   SearchProbeLimits& limits);

// The same for the search's root entries (anything with a `line` starting
// with the root move and `tbOrder`/`tbValue` fields), sorting them too.
template <typename Entry>
void rankRootMoves(Position& pos, std::vector<Entry>& entries, const ProbeSettings& settings,
                   SearchProbeLimits& limits) {
    std::vector<RankedMove> moves;
    moves.reserve(entries.size());
    for (const Entry& e : entries) moves.push_back({e.line[0], e.tbOrder, e.tbValue});
    bool inTables = rankRootMoves(pos, moves, settings, limits);
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].tbOrder = moves[i].tbOrder;
        entries[i].tbValue = moves[i].tbValue;
    }
    if (inTables)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return a.tbOrder > b.tbOrder; });
}

} // namespace Tablebases
} // namespace Brantoxel
