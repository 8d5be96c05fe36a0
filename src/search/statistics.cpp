// What a node learns from a cut-off: killers, the counter move and the
// history tables that the move orderer reads.

#include <algorithm>

#include "search/node.h"
#include "search/thread.h"
#include "search/tunables.h"

namespace Brantoxel {

using namespace Tunables;

namespace {

// Reads the board as it stands, so it must run before the move is made.
PieceType capturedType(const Position& pos, Move m) {
    return moveKind(m) == CastlingMove ? NoPieceType : typeOf(pos.pieceOn(moveTo(m)));
}

} // namespace

// The quadratic growth flattens out and then drops on purpose: very deep
// cut-offs are rare and should not swamp what shallow ones taught.
int historyBonus(Depth depth) {
    return depth > HistoryBonusMaxDepth
               ? HistoryBonusDeep
               : HistoryBonusQuadratic * depth * depth + HistoryBonusLinear * depth - HistoryBonusOffset;
}

void updateFollowUps(SearchFrame* frame, Piece pc, Square to, int bonus) {
    // Each earlier move has its own table, in which the same [pc][to] entry is adjusted. In check,
    // only the last two plies count. Called with frame - 1, this reaches seven frames behind the
    // node, so the stack needs that many entries in front.
    for (int i : {1, 2, 4, 6}) {
        if (frame->underCheck && i > 2) break;
        if (isValidMove((frame - i)->moveMade)) (*(frame - i)->followUpTable)[pc][to].update(bonus);
    }
}

void rewardQuiet(Thread& th, const Position& pos, SearchFrame* frame, Move move, int bonus, Depth depth) {
    const Color us = pos.sideToMove();
    const Piece pc = pos.movedPiece(move);

    // Shifting only for a new move keeps the two killers different; a repeated one would otherwise
    // fill both slots.
    if (frame->killerMoves[0] != move) {
        frame->killerMoves[1] = frame->killerMoves[0];
        frame->killerMoves[0] = move;
    }
    th.history->fromToHistory[us][moveFromTo(move)].update(bonus);
    updateFollowUps(frame, pc, moveTo(move), bonus);
    // The index has the squares swapped, so going straight back is marked down: for a move from 12
    // to 28 it is 28 * 64 + 12 = 1804. Pawns cannot go back.
    if (typeOf(pc) != Pawn) th.history->fromToHistory[us][moveTo(move) * 64 + moveFrom(move)].update(-bonus);

    Move previous = (frame - 1)->moveMade;
    if (isValidMove(previous)) th.history->replyMoveTable[pos.pieceOn(moveTo(previous))][moveTo(previous)] = move;

    if (depth > EarlyPlyRewardMinDepth && frame->rootDistance < EarlyPlies)
        th.history->earlyPlyHistory[frame->rootDistance][moveFromTo(move)].update(
            historyBonus(depth - EarlyPlyRewardDepthOffset));
}

void rewardCutoff(Thread& th, const Position& pos, SearchFrame* frame, Move bestMove, Value bestValue, Value beta,
                  Square prevSq, const Move* quiets, int quietCount, const Move* captures, int captureCount,
                  Depth depth) {
    const Color us = pos.sideToMove();
    const int big = historyBonus(depth + 1);
    // The bonus drops past HistoryBonusMaxDepth, so at exactly that depth big is already the deep
    // value; the min keeps small from exceeding it.
    const int small = bestValue > beta + CutoffMarginForBigBonus ? big : std::min(big, historyBonus(depth));

    if (!pos.isCaptureOrPromotion(bestMove)) {
        rewardQuiet(th, pos, frame, bestMove, small, depth);
        // The quiets must not include bestMove, or its reward would be cancelled here.
        for (int i = 0; i < quietCount; ++i) {
            th.history->fromToHistory[us][moveFromTo(quiets[i])].update(-small);
            updateFollowUps(frame, pos.movedPiece(quiets[i]), moveTo(quiets[i]), -small);
        }
    } else
        th.history->captureHistory[pos.movedPiece(bestMove)][moveTo(bestMove)][capturedType(pos, bestMove)].update(big);

    // The previous move was refuted early: it was probably a poor choice.
    const SearchFrame* parent = frame - 1;
    // Only a non-capturing previous move is marked down, when it was the parent's first try (the
    // second, with a hash hit) or its first killer.
    if (pos.capturedPiece() == NoPiece &&
        (parent->movesTried == 1 + parent->hashFound || parent->moveMade == parent->killerMoves[0]))
        updateFollowUps(frame - 1, pos.pieceOn(prevSq), prevSq, -big);

    // Captures that failed are marked down even when the best move is quiet.
    for (int i = 0; i < captureCount; ++i)
        th.history->captureHistory[pos.movedPiece(captures[i])][moveTo(captures[i])][capturedType(pos, captures[i])].update(
            -big);
}

} // namespace Brantoxel
