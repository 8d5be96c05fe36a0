#include "movegen/perft.h"

#include "movegen/movegen.h"

namespace Brantoxel {

namespace {

// depth >= 2. A stopped count returns early with a partial sum, which the
// root throws away; the flag is read at every node two or more plies above
// the leaves, about a thousand move paths apart.
uint64_t innerCount(Position& pos, int depth, const std::atomic<bool>& stop) {
    if (stop.load(std::memory_order_relaxed)) return 0;
    MoveArray moves;
    moves.last = generateMoves<AllLegal>(pos, moves.moves);
    PlyState state;
    uint64_t total = 0;
    for (const ScoredMove& sm : moves) {
        pos.doMove(sm.move, state, pos.deliversCheck(sm.move));
        total += depth == 2 ? LegalMoveList(pos).size() : innerCount(pos, depth - 1, stop);
        pos.undoMove(sm.move);
    }
    return total;
}

PerftCount rootCount(Position& pos, int depth, const PerftDivide* divide, const std::atomic<bool>& stop) {
    PerftCount result;
    PlyState state;
    LegalMoveList moves(pos);
    result.rootMoves = moves.size();
    for (const ScoredMove& sm : moves) {
        if (stop.load(std::memory_order_relaxed)) break;
        uint64_t count = 1;
        if (depth > 1) {
            pos.doMove(sm.move, state, pos.deliversCheck(sm.move));
            count = depth == 2 ? LegalMoveList(pos).size() : innerCount(pos, depth - 1, stop);
            pos.undoMove(sm.move);
        }
        // A count stopped part way is left out. One that ended just as the
        // flag came cannot be told from it and goes too.
        if (depth > 2 && stop.load(std::memory_order_relaxed)) break;
        result.nodes += count;
        ++result.counted;
        if (divide) (*divide)(sm.move, count);
    }
    return result;
}

const std::atomic<bool> NeverStop{false};

} // namespace

uint64_t countMovePaths(Position& pos, int depth) { return rootCount(pos, depth, nullptr, NeverStop).nodes; }

PerftCount perft(Position& pos, int depth, const PerftDivide& divide, const std::atomic<bool>& stop) {
    return rootCount(pos, depth, &divide, stop);
}

} // namespace Brantoxel
