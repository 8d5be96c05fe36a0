#include "uci/report.h"

#include <algorithm>
#include <cstdlib>

#include "search/tablebase_hooks.h"
#include "search/thread.h"
#include "search/thread_pool.h"
#include "tt/tt.h"
#include "uci/text.h"

namespace Brantoxel {

std::string pvReport(const Position& pos, Depth depth, Value alpha, Value beta) {
    const Thread& th = *pos.ownerThread();
    const WorkerPool& pool = *th.pool;
    const RootEntries& entries = th.rootEntries;

    const uint64_t elapsed = uint64_t(pool.timeKeeper.elapsedMs() + 1);
    const size_t lines = std::min(size_t(pool.multiPv()), entries.size());
    const bool rootInTb = SearchTablebases::rootInTablebase();
    const uint64_t nodes = pool.totalNodes();
    const uint64_t tbHits = pool.totalTbHits() + (rootInTb ? entries.size() : 0);
    const bool showWdl = pool.optionValue("UCI_ShowWDL") != 0;

    std::string text;
    for (size_t i = 0; i < lines; ++i) {
        const RootEntry& entry = entries[i];
        bool updated = entry.currentScore != -InfiniteValue;
        if (depth == 1 && !updated && i > 0) continue;

        Depth d = updated ? depth : std::max(1, depth - 1);
        Value v = updated ? entry.currentScore : entry.priorScore;
        if (v == -InfiniteValue) v = 0;
        bool tb = rootInTb && std::abs(v) < MateInMaxPly;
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
        if (showWdl) text += wdlText(v, pos.gamePly());
        if (!tb && i == th.pvIndex) text += v >= beta ? " lowerbound" : v <= alpha ? " upperbound" : "";
        field(" nodes ", std::to_string(nodes));
        field(" nps ", std::to_string(nodes * 1000 / elapsed));
        if (elapsed > 1000) field(" hashfull ", std::to_string(pool.table.occupancyPermille()));
        field(" tbhits ", std::to_string(tbHits));
        field(" time ", std::to_string(elapsed));
        text += " pv";
        for (Move m : entry.line) field(" ", moveText(m, pos.isChess960()));
    }
    return text;
}

} // namespace Brantoxel
