// Quiescence search: captures (and queen promotions), evasions in check, and
// quiet checks on the first ply, until the position is quiet enough for the
// static evaluation to be trusted. The side to move may always "stand pat"
// on its static score instead of capturing.

#include <algorithm>
#include <cassert>

#include "eval/evaluate.h"
#include "movegen/move_orderer.h"
#include "search/node.h"
#include "search/thread.h"
#include "search/thread_pool.h"
#include "search/tunables.h"
#include "tt/tt.h"

namespace Brantoxel {

using namespace Tunables;

namespace {

bool hashBoundHolds(Bound bound, Value hashValue, Value threshold) {
    return bound & (hashValue >= threshold ? BoundLower : BoundUpper);
}

// A capture that even winning the victim for free cannot lift above alpha
// is not worth searching, nor, once the position is futile, one that loses
// material in the exchange.
bool futilityApplies(Move move, Value bestValue, bool givesCheck, Value futilityBase) {
    return bestValue > TbLossInMaxPly && !givesCheck && moveKind(move) != PromotionMove &&
           futilityBase > QsFutilityBaseFloor;
}

bool followUpsBothNegative(const PieceDestHistory* const* followUps, Piece pc, Square to) {
    return (*followUps[0])[pc][to] < 0 && (*followUps[1])[pc][to] < 0;
}

void updatePv(Move* pv, Move move, const Move* childPv) {
    *pv++ = move;
    while (*childPv != MoveNone) *pv++ = *childPv++;
    *pv = MoveNone;
}

} // namespace

Value scoreToSlot(Value v, int ply) {
    return v >= TbWinInMaxPly ? v + ply : v <= TbLossInMaxPly ? v - ply : v;
}

Value scoreFromSlot(Value v, int ply, int halfmoveClock) {
    if (v == NoValue) return NoValue;
    if (v >= TbWinInMaxPly) {
        // A stored mate that the fifty-move rule would cut off is no mate.
        if (v >= MateInMaxPly && MateValue - v > 99 - halfmoveClock) return MateInMaxPly - 1;
        return v - ply;
    }
    if (v <= TbLossInMaxPly) {
        if (v <= MatedInMaxPly && MateValue + v > 99 - halfmoveClock) return MatedInMaxPly + 1;
        return v + ply;
    }
    return v;
}

template <NodeType Kind>
Value quiescenceSearch(Thread& th, Position& pos, SearchFrame* ss, Value alpha, Value beta, Depth depth) {
    constexpr bool PvNode = Kind == PV;
    assert(PvNode || alpha == beta - 1);
    assert(-InfiniteValue <= alpha && alpha < beta && beta <= InfiniteValue);
    assert(depth <= 0);

    TranspositionTable& table = th.pool->table;

    // Step 1. PV bookkeeping.
    Move pv[MaxPly + 1];
    Value oldAlpha = alpha;
    if constexpr (PvNode) {
        (ss + 1)->pvLine = pv;
        ss->pvLine[0] = MoveNone;
    }

    // Step 2. Frame.
    PlyState st;
    (ss + 1)->rootDistance = ss->rootDistance + 1;
    Move bestMove = MoveNone;
    ss->underCheck = pos.inCheck();
    int moveCount = 0;

    // Step 3. Draws and the ply limit; the draw here is exactly 0.
    if (pos.drawByRule(ss->rootDistance) || ss->rootDistance >= MaxPly)
        return ss->rootDistance >= MaxPly && !ss->underCheck ? Eval::staticEvaluate(pos, th.evalContext) : DrawValue;

    // Step 4. Hash lookup.
    const Depth storeDepth = ss->underCheck || depth >= QsWithChecks ? QsWithChecks : QsNoChecks;
    const Key key = pos.adjustedKey();
    bool hit;
    HashSlot* slot = table.lookup(key, hit);
    ss->hashFound = hit;
    const Value hashValue = hit ? scoreFromSlot(slot->score(), ss->rootDistance, pos.halfmoveClock()) : NoValue;
    const Move hashMove = hit ? slot->bestMove() : MoveNone;
    const bool pvHit = hit && slot->isPv();

    // Step 5. Hash cut-off.
    if (!PvNode && hit && slot->depth() >= storeDepth && hashValue != NoValue &&
        hashBoundHolds(slot->bound(), hashValue, beta))
        return hashValue;

    // Step 6. Static evaluation and stand pat.
    Value bestValue, futilityBase;
    if (ss->underCheck) {
        ss->nodeEval = NoValue;
        bestValue = futilityBase = -InfiniteValue;
    } else {
        if (hit) {
            ss->nodeEval = bestValue = slot->eval();
            if (bestValue == NoValue) ss->nodeEval = bestValue = Eval::staticEvaluate(pos, th.evalContext);
            if (hashValue != NoValue && hashBoundHolds(slot->bound(), hashValue, bestValue + 1)) bestValue = hashValue;
        } else
            ss->nodeEval = bestValue = (ss - 1)->moveMade == MoveNull ? -(ss - 1)->nodeEval + NullMoveEvalTempo
                                                                      : Eval::staticEvaluate(pos, th.evalContext);

        if (bestValue >= beta) {
            if (!hit)
                table.store(*slot, key, scoreToSlot(bestValue, ss->rootDistance), false, BoundLower, DepthNone,
                            MoveNone, ss->nodeEval);
            return bestValue;
        }
        if (PvNode && bestValue > alpha) alpha = bestValue;
        futilityBase = bestValue + QsFutilityMargin;
    }

    // Step 7. Move ordering: recaptures on the previous destination first
    // matter most deep in the quiescence tree.
    const PieceDestHistory* followUps[6] = {(ss - 1)->followUpTable, (ss - 2)->followUpTable, nullptr,
                                            (ss - 4)->followUpTable, nullptr, (ss - 6)->followUpTable};
    MoveOrderer orderer(pos, hashMove, depth, &th.history->fromToHistory, &th.history->captureHistory, followUps,
                        moveTo((ss - 1)->moveMade));

    // Step 8. The moves.
    Move move;
    while ((move = orderer.selectNext(false)) != MoveNone) {
        // 8.1.
        const bool givesCheck = pos.deliversCheck(move);
        const bool capOrPromo = pos.isCaptureOrPromotion(move);
        ++moveCount;

        // 8.2. Futility.
        if (futilityApplies(move, bestValue, givesCheck, futilityBase)) {
            if (moveCount > QsMaxMovesWhenFutile) continue;
            Value futilityValue = futilityBase + EndgamePieceValue[pos.pieceOn(moveTo(move))];
            if (futilityValue <= alpha) {
                bestValue = std::max(bestValue, futilityValue);
                continue;
            }
            if (futilityBase <= alpha && !pos.exchangeAtLeast(move, 1)) {
                bestValue = std::max(bestValue, futilityBase);
                continue;
            }
        }

        // 8.3. Losing exchanges.
        if (bestValue > TbLossInMaxPly && !pos.exchangeAtLeast(move, 0)) continue;

        // 8.4-8.5.
        table.prefetch(pos.keyAfter(move));
        if (!pos.isLegal(move)) {
            --moveCount;
            continue;
        }

        // 8.6.
        const Piece movedPiece = pos.movedPiece(move);
        ss->moveMade = move;
        ss->followUpTable = &th.history->followUpHistory[ss->underCheck][capOrPromo][movedPiece][moveTo(move)];

        // 8.7. Quiet evasions with a bad record are left out once a move
        // has shown the side is not mated.
        if (!capOrPromo && bestValue > TbLossInMaxPly && followUpsBothNegative(followUps, movedPiece, moveTo(move)))
            continue;

        // 8.8.
        pos.doMove(move, st, givesCheck);
        Value value = -quiescenceSearch<Kind>(th, pos, ss + 1, -beta, -alpha, depth - 1);
        pos.undoMove(move);

        // 8.9.
        if (value > bestValue) {
            bestValue = value;
            if (value > alpha) {
                bestMove = move;
                if constexpr (PvNode) updatePv(ss->pvLine, move, (ss + 1)->pvLine);
                if (PvNode && value < beta)
                    alpha = value;
                else
                    break;
            }
        }
    }

    // Step 9. Checkmate.
    if (ss->underCheck && bestValue == -InfiniteValue) return matedIn(ss->rootDistance);

    // Step 10.
    table.store(*slot, key, scoreToSlot(bestValue, ss->rootDistance), pvHit,
                bestValue >= beta                      ? BoundLower
                : PvNode && bestValue > oldAlpha       ? BoundExact
                                                       : BoundUpper,
                storeDepth, bestMove, ss->nodeEval);
    return bestValue;
}

template Value quiescenceSearch<PV>(Thread&, Position&, SearchFrame*, Value, Value, Depth);
template Value quiescenceSearch<NonPV>(Thread&, Position&, SearchFrame*, Value, Value, Depth);

} // namespace Brantoxel
