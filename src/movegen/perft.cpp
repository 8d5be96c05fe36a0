#include "movegen/perft.h"

#include <string>

#include "movegen/movegen.h"

namespace Brantoxel {

namespace {

// depth >= 2
uint64_t innerCount(Position& pos, int depth) {
    MoveArray moves;
    moves.last = generateMoves<AllLegal>(pos, moves.moves);
    PlyState state;
    uint64_t total = 0;
    for (const ScoredMove& sm : moves) {
        pos.doMove(sm.move, state, pos.deliversCheck(sm.move));
        total += depth == 2 ? LegalMoveList(pos).size() : innerCount(pos, depth - 1);
        pos.undoMove(sm.move);
    }
    return total;
}

uint64_t rootCount(Position& pos, int depth, const PerftDivide* divide) {
    uint64_t total = 0;
    PlyState state;
    for (const ScoredMove& sm : LegalMoveList(pos)) {
        uint64_t count = 1;
        if (depth > 1) {
            pos.doMove(sm.move, state, pos.deliversCheck(sm.move));
            count = depth == 2 ? LegalMoveList(pos).size() : innerCount(pos, depth - 1);
            pos.undoMove(sm.move);
        }
        total += count;
        if (divide) (*divide)(sm.move, count);
    }
    return total;
}

} // namespace

uint64_t countMovePaths(Position& pos, int depth) { return rootCount(pos, depth, nullptr); }

uint64_t perft(Position& pos, int depth, const PerftDivide& divide) { return rootCount(pos, depth, &divide); }

} // namespace Brantoxel
