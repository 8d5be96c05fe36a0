#pragma once
// Where the search meets the tablebases: which nodes may probe (the limits
// root ranking set for this search), the in-search probe and the root
// ranking.

#include <bit>
#include <string>

#include "core/types.h"
#include "position/position.h"
#include "search/thread.h"
#include "tablebases/probe.h"
#include "tablebases/registry.h"

namespace Brantoxel {

struct TablebaseVerdict {
    bool found = false;
    int wdl = 0;  // -2 loss .. 2 win, from the side to move
};

namespace SearchTablebases {

// Positions with few enough pieces, right after a zeroing move and with no
// castling left; the largest tables only with enough depth left.
inline bool mayProbe(const Position& pos, Depth depth, const Tablebases::SearchProbeLimits& limits) {
    // The table popcount: std::popcount is a library call in a build without
    // the popcnt instruction, and this runs at every node.
    int pieces = popcount(pos.pieces());
    return limits.probeLimit >= pieces && (limits.probeLimit > pieces || depth >= limits.probeDepth) &&
           pos.halfmoveClock() == 0 && pos.castlingRights() == NoCastling;
}

inline TablebaseVerdict probe(Position& pos) {
    Tablebases::ProbeOutcome outcome;
    Tablebases::WdlResult wdl = Tablebases::queryWdl(pos, outcome);
    return {outcome != Tablebases::ProbeFailed, int(wdl)};
}

inline void rankRootMoves(const Position& root, RootEntries& entries, const Tablebases::ProbeSettings& settings,
                          Tablebases::SearchProbeLimits& limits) {
    // Ranking makes moves: on a copy, so the caller's position stays as it is.
    Position pos = root;
    Tablebases::rankRootMoves(pos, entries, settings, limits);
}

} // namespace SearchTablebases
} // namespace Brantoxel
