// The alpha-beta node: principal-variation search with the engine's pruning,
// extension and reduction rules. The routine is one long straight sequence of
// numbered steps; every condition that decides a rule sits in a named helper
// above it, every number in tunables.h.

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "eval/evaluate.h"
#include "movegen/move_orderer.h"
#include "search/node.h"
#include "search/tablebase_hooks.h"
#include "search/thread.h"
#include "search/thread_pool.h"
#include "search/tunables.h"
#include "tt/tt.h"

namespace Brantoxel {

using namespace Tunables;

namespace {

// Bitwise test: true as soon as the two bounds share a bit, so the callers can ask for one
// direction at a time.
bool boundAllows(Bound bound, Bound wanted) { return bound & wanted; }

// Lower bound when the value would cut above, upper bound otherwise.
bool hashValueUsable(Bound bound, Value hashValue, Value threshold) {
    // With a threshold of 100, a stored 130 helps only if the true score is at least 130 (lower
    // bound), and a stored 80 only if it is at most 80 (upper bound).
    return boundAllows(bound, hashValue >= threshold ? BoundLower : BoundUpper);
}

// A singular-extension search looks at the same position without one move,
// so it needs a key of its own.
Key nodeKey(const Position& pos, Move skipped) {
    // The tablebase, evaluation and ProbCut steps store under this key even while a move is
    // skipped, so without the mixing they would overwrite what is known about the full position.
    // With no skipped move the key is used as it is.
    Key key = pos.adjustedKey();
    if (skipped != MoveNone)
        key ^= uint64_t(skipped) * 6364136223846793005ULL + 1442695040888963407ULL;
    return key;
}

// Reads the board, so it must run before the move is made. Castling is answered first because
// whatever stands on its target square is not captured. An en passant capture finds an empty
// target square.
PieceType capturedType(const Position& pos, Move m) {
    return moveKind(m) == CastlingMove ? NoPieceType : typeOf(pos.pieceOn(moveTo(m)));
}

// Grows with the square of depth and is halved when the side is not improving: at depth 4 the sum
// is LateMoveBase + 16, used whole or divided by two.
int lateMoveLimit(bool improving, Depth depth) { return (LateMoveBase + depth * depth) / (2 - improving); }

bool upcomingRepetitionDraw(const Position& pos, const SearchFrame* ss, bool rootNode, Value alpha) {
    return pos.halfmoveClock() > UpcomingRepetitionMinClock && !rootNode && alpha < DrawValue &&
           pos.upcomingRepetition(ss->rootDistance);
}

// The caller indexes its table with rootDistance - 1, so this must not hold at the root, where the
// frame below is a sentinel.
bool earlyPlyBonusApplies(const SearchFrame* ss, Depth depth, bool priorCapture) {
    return ss->onPvTrack && depth > EarlyPlyBonusMinDepth && ss->rootDistance <= EarlyPlyBonusMaxPly &&
           !priorCapture && isValidMove((ss - 1)->moveMade);
}

// Frames two and four plies back have the same side to move, so the scores compare without a sign
// change. NoValue two plies back means that side was in check, so the older frame decides; if that
// is missing too, the node counts as improving. Call it only after nodeEval is set.
bool improvingOverTwoPlies(const SearchFrame* ss) {
    if ((ss - 2)->nodeEval != NoValue) return ss->nodeEval > (ss - 2)->nodeEval;
    return ss->nodeEval > (ss - 4)->nodeEval || (ss - 4)->nodeEval == NoValue;
}

// Turns the evaluation swing caused by the previous move into a bonus for that move. The two
// scores are seen from opposite sides: a parent at 30 and a node at -50 sum to -20, meaning the
// mover gained 20, and the leading minus makes that a positive bonus (tempo term aside). The clamp
// stops one large swing from swamping the history.
int evalDiffBonus(const SearchFrame* ss, Depth depth) {
    return std::clamp(-EvalDiffHistoryScale * depth * ((ss - 1)->nodeEval + ss->nodeEval - NullMoveEvalTempo),
                      -EvalDiffHistoryLimit, EvalDiffHistoryLimit);
}

// An improving node needs the margin of one ply less: at depth 5 it must clear four margins
// instead of five. The KnownWinValue test keeps the caller from returning a winning score that no
// search has confirmed.
bool childFutilityPrunes(Value eval, Value beta, Depth depth, bool improving) {
    return depth < ChildFutilityMaxDepth && eval - ChildFutilityMargin * (depth - improving) >= beta &&
           eval < KnownWinValue;
}

// Rules out two passes in a row, a pass inside a skipped-move search, and a side with nothing but
// pawns, where zugzwang is common. The static score must come close to beta, with a demand that
// loosens as depth grows. The last line bars the side under verification from passing until the
// search reaches verifyMinPly.
bool nullMoveAllowed(const Position& pos, const SearchFrame* ss, const Thread& th, Value eval, Value beta,
                     Depth depth, bool improving) {
    Color us = pos.sideToMove();
    return (ss - 1)->moveMade != MoveNull && (ss - 1)->historyScore < NullMoveHistoryLimit && eval >= beta &&
           eval >= ss->nodeEval &&
           ss->nodeEval >= beta - NullMoveDepthMargin * depth - NullMoveImprovingMargin * improving +
                               NullMovePvMargin * ss->onPvTrack + NullMoveBaseMargin &&
           ss->skippedMove == MoveNone && pos.nonPawnMaterial(us) > 0 &&
           (ss->rootDistance >= th.verifyMinPly || us != th.verifyColor);
}

// The first term is fixed-point in 1/256 of a ply, so a sum of 700 gives 2 plies after truncation.
// The second is not negative, because nullMoveAllowed has already required eval >= beta.
Depth nullMoveReduction(Depth depth, Value eval, Value beta) {
    return (NullMoveBaseReduction + NullMoveDepthReduction * depth) / 256 +
           std::min((eval - beta) / NullMoveEvalDivisor, NullMoveMaxEvalReduction);
}

// The hit test comes first so that slot fields are read only when they belong to this position.
bool hashDeepEnough(bool hit, const HashSlot* slot, Depth depth, Value hashValue) {
    return hit && slot->depth() >= depth - ProbCutDepthSlack && hashValue != NoValue;
}

// The stored lower bound must already reach beta plus the margin, which is the value the caller
// returns. Both scores are held within a limit so that extreme ones are not handled by a fixed
// margin.
bool inCheckProbCutApplies(const HashSlot* slot, bool hit, bool hashCapture, Depth depth, Value hashValue,
                           Value beta) {
    return hit && depth > InCheckProbCutMinDepth && hashCapture && boundAllows(slot->bound(), BoundLower) &&
           slot->depth() >= depth - ProbCutDepthSlack && hashValue >= beta + InCheckProbCutMargin &&
           std::abs(hashValue) <= InCheckProbCutValueLimit && std::abs(beta) <= InCheckProbCutValueLimit;
}

// Away from the root a hash move comes only from a hit, so matching it first makes the slot fields
// meaningful. At the root it comes from the root list instead, which is why the caller excludes
// the root. Requiring no skipped move stops a singular test from starting another one in the same
// frame.
bool singularTestApplies(Move move, Move hashMove, Depth depth, const SearchFrame* ss, Value hashValue,
                         const HashSlot* slot) {
    return move == hashMove && depth >= SingularMinDepth && ss->skippedMove == MoveNone &&
           std::abs(hashValue) < SingularValueLimit && boundAllows(slot->bound(), BoundLower) &&
           slot->depth() >= depth - SingularDepthSlack;
}

// The table pointer must not be null; the move loop leaves entries 2 and 4 of its array null and
// never passes them here.
int followUpEntry(const PieceDestHistory* table, Piece pc, Square to) { return (*table)[pc][to]; }

// Moves that are unlikely to matter are searched at reduced depth first.
template <bool PvNode>
bool lateMoveReductionApplies(const Position& pos, const Thread& th, const SearchFrame* ss, bool capOrPromo,
                              bool moveCountPruning, bool cutNode, bool wasPv, Value alpha, int captureHistory) {
    // Called after the move is made, so capturedPiece() is what this move took. With alpha 400, a
    // static score of 50 and a piece worth 200, the total of 250 still falls short, so even a
    // capture is worth reducing.
    bool worthReducing = !capOrPromo || moveCountPruning ||
                         ss->nodeEval + EndgamePieceValue[pos.capturedPiece()] <= alpha ||
                         th.hashHitRate < LmrHashHitRateLimit;
    // Directly at or below the root one thread in each group keeps PV moves unreduced: a modulus
    // of 3 would pick threads 2, 5 and 8.
    if constexpr (PvNode) return worthReducing && (ss->rootDistance > 1 || th.threadIndex % LmrPvSkipThreadModulus != LmrPvSkipThreadModulus - 1);
    // Outside the PV, cut nodes reduce captures as well, and so do nodes with no PV past when the
    // capture has a poor record.
    return worthReducing || cutNode || (!wasPv && captureHistory < LmrCaptureHistoryLimit);
}

// Built after a move is made, to ask whether the piece could return to its old square without
// losing material. If it could not, the move probably rescued it from capture.
Move reverseMove(Move m) { return makeMove(moveTo(m), moveFrom(m)); }

// The target needs room for the child's line plus the new move and the terminator. A null child
// line is allowed and gives a line of one move.
void updatePv(Move* pv, Move move, const Move* childPv) {
    *pv++ = move;
    while (childPv && *childPv != MoveNone) *pv++ = *childPv++;
    *pv = MoveNone;
}

// Claims a NodeMarks entry near the root for this thread and releases it on
// every way out of the node.
class NodeMarkClaim {
public:
    // The mask picks a table entry from the low key bits, so NodeMarkCount must be a power of two.
    // A free entry is claimed; one held by another thread for the same key sets marked; one held
    // by this thread, or for a different key, does neither. Relaxed ordering is enough because the
    // result only adjusts a reduction and publishes no other data.
    NodeMarkClaim(WorkerPool& pool, const Thread& th, Key key, int rootDistance) {
        if (rootDistance >= NodeMarksPlies) return;
        NodeMark& m = pool.nodeMarks[key & (WorkerPool::NodeMarkCount - 1)];
        const Thread* holder = m.thread.load(std::memory_order_relaxed);
        if (!holder) {
            m.thread.store(&th, std::memory_order_relaxed);
            m.key.store(key, std::memory_order_relaxed);
            owned = &m;
        } else if (holder != &th && m.key.load(std::memory_order_relaxed) == key)
            marked = true;
    }
    // Clears the entry only if this object claimed it. The key may stay behind, since it is
    // compared only while a thread is set.
    ~NodeMarkClaim() {
        if (owned) owned->thread.store(nullptr, std::memory_order_relaxed);
    }
    // A copy would release the same entry twice, the second time perhaps after another thread had
    // claimed it.
    NodeMarkClaim(const NodeMarkClaim&) = delete;
    NodeMarkClaim& operator=(const NodeMarkClaim&) = delete;

    bool marked = false;

private:
    NodeMark* owned = nullptr;
};

} // namespace

// The low bit of the node count gives -1 or 1, so the result is never exactly 0.
Value jitteredDraw(const Thread& thread) { return Value(thread.nodes() & 1) * 2 - 1; }

// Returns the score for the side to move. Children are searched with a negated, swapped window and
// their result is negated back; the singular and verification searches stay on the same position
// and frame, so they are not negated. Cheap proofs come first (draws, hash, tablebases, static
// margins), then the move loop, then the statistics and the hash store. A child reads its parent's
// moveMade, historyScore, movesTried and followUpTable, so these must be set before recursing.
template <NodeType Kind>
Value searchNode(Thread& th, Position& pos, SearchFrame* ss, Value alpha, Value beta, Depth depth, bool cutNode) {
    constexpr bool PvNode = Kind == PV;
    const bool rootNode = PvNode && ss->rootDistance == 0;
    // A non-PV node gets a window of width one, such as 20 to 21, so its result only says which
    // side of the line the score lies on. The cutNode hint belongs to these nodes alone.
    assert(PvNode || alpha == beta - 1);
    assert(-InfiniteValue <= alpha && alpha < beta && beta <= InfiniteValue);
    assert(!(PvNode && cutNode));

    WorkerPool& pool = *th.pool;
    TranspositionTable& table = pool.table;
    const Color us = pos.sideToMove();

    // Step 1. Early exits. A position that can repeat is at least a draw for
    // the side to move, so a window below the draw score moves up to it.
    if (upcomingRepetitionDraw(pos, ss, rootNode, alpha)) {
        // A window of -50 to -49 is left behind by an alpha of -1 or 1, so the node returns at
        // once; a wide PV window just gets a higher floor.
        alpha = jitteredDraw(th);
        if (alpha >= beta) return alpha;
    }
    // Callers may pass zero or negative depth, for example after a large null-move reduction, and
    // rely on this hand-over.
    if (depth <= 0) return quiescenceSearch<Kind>(th, pos, ss, alpha, beta, 0);

    // One state object serves the null move, ProbCut and the main loop in turn, because each move
    // is undone before the next is made.
    PlyState st;
    // PV children write their line here through their frame; it is copied into this node's own
    // line before the next child reuses the buffer.
    Move pv[MaxPly + 1];
    Move capturesSearched[CaptureListSize], quietsSearched[QuietListSize];
    int captureCount = 0, quietCount = 0;

    ss->underCheck = pos.inCheck();
    // Must be read before this node makes any move, while capturedPiece() still describes the move
    // that led here.
    const bool priorCapture = pos.capturedPiece() != NoPiece;
    ss->movesTried = 0;
    int moveCount = 0;
    // maxValue is lowered only when a tablebase proves a loss at a PV node, and caps the final
    // result.
    Value bestValue = -InfiniteValue, maxValue = InfiniteValue;
    Move bestMove = MoveNone;
    if (th.isMain()) static_cast<MainThread&>(th).pollLimits();

    if (PvNode && th.maxPlyReached < ss->rootDistance + 1) th.maxPlyReached = ss->rootDistance + 1;

    if (!rootNode) {
        // The root skips these exits because it has to produce a move. At the ply limit a static
        // score is returned unless the side is in check, where such a score would mean little. The
        // value returned on a stop is thrown away by the move loop above.
        if (pool.stopFlag.load(std::memory_order_relaxed) || pos.drawByRule(ss->rootDistance) ||
            ss->rootDistance >= MaxPly)
            return ss->rootDistance >= MaxPly && !ss->underCheck ? Eval::staticEvaluate(pos, th.evalContext)
                                                                 : jitteredDraw(th);

        // Mate-distance pruning: no line from here can beat a mate already
        // found closer to the root.
        alpha = std::max(matedIn(ss->rootDistance), alpha);
        // Example: at distance 4 the best possible result is mateIn(5). If alpha already holds a
        // mate in 5, the window closes and the node returns.
        beta = std::min(mateIn(ss->rootDistance + 1), beta);
        if (alpha >= beta) return alpha;
    }

    (ss + 1)->rootDistance = ss->rootDistance + 1;
    (ss + 1)->onPvTrack = false;
    (ss + 1)->skippedMove = MoveNone;
    (ss + 2)->killerMoves[0] = (ss + 2)->killerMoves[1] = MoveNone;
    (ss + 2)->historyScore = 0;
    const Square prevSq = moveTo((ss - 1)->moveMade);

    // Step 2. Hash lookup.
    const Key key = nodeKey(pos, ss->skippedMove);
    bool hit;
    // The slot pointer is kept for the whole node, and every store below writes through it.
    HashSlot* slot = table.lookup(key, hit);
    ss->hashFound = hit;
    // Stored scores are relative to the node and are converted to distance from the root here. A
    // hit may still carry no score, since step 5 stores bare evaluations, so later tests check for
    // NoValue as well.
    const Value hashValue = hit ? scoreFromSlot(slot->score(), ss->rootDistance, pos.halfmoveClock()) : NoValue;
    // The root takes the first move of the line being searched now, as the table may hold the best
    // move of a different line.
    const Move hashMove = rootNode ? th.rootEntries[th.pvIndex].line[0] : hit ? slot->bestMove() : MoveNone;
    // A skipped-move search shares its frame with the outer node and must leave that node's PV
    // flag alone.
    if (ss->skippedMove == MoveNone) ss->onPvTrack = PvNode || (hit && slot->isPv());
    const bool wasPv = !PvNode && ss->onPvTrack;

    if (earlyPlyBonusApplies(ss, depth, priorCapture))
        th.history->earlyPlyHistory[ss->rootDistance - 1][moveFromTo((ss - 1)->moveMade)].update(
            historyBonus(depth - EarlyPlyBonusDepthOffset));

    // Running average in fixed point: the shift divides by 4096, so older lookups fade a little at
    // each node. The late-move reductions read it.
    th.hashHitRate = ((th.hashHitRate * HashHitRateDecay) >> 12) + (hit ? HashHitRateHit : 0);

    // Step 3. Hash cut-off, with the statistics a real cut-off would have
    // produced. Close to the fifty-move limit a stored score may be stale.
    if (!PvNode && hit && slot->depth() >= depth && hashValue != NoValue &&
        hashValueUsable(slot->bound(), hashValue, beta)) {
        // At or above beta the quiet hash move is rewarded as if it had just caused the cut-off;
        // below it, the same move is penalised for failing.
        if (hashMove != MoveNone) {
            if (hashValue >= beta) {
                if (!pos.isCaptureOrPromotion(hashMove)) rewardQuiet(th, pos, ss, hashMove, historyBonus(depth), depth);
                // The parent tried this quiet move first or second and it is refuted, so its
                // ordering was too hopeful and its follow-up score is lowered.
                if ((ss - 1)->movesTried <= 2 && !priorCapture)
                    updateFollowUps(ss - 1, pos.pieceOn(prevSq), prevSq, -historyBonus(depth + 1));
            } else if (!pos.isCaptureOrPromotion(hashMove)) {
                int penalty = -historyBonus(depth);
                th.history->fromToHistory[us][moveFromTo(hashMove)].update(penalty);
                updateFollowUps(ss, pos.movedPiece(hashMove), moveTo(hashMove), penalty);
            }
        }
        // With a high clock the statistics above still count, but the node is searched instead of
        // returning the stored score.
        if (pos.halfmoveClock() < TrustHashBelowClock) return hashValue;
    }

    // Step 4. Tablebases.
    if (!rootNode && SearchTablebases::mayProbe(pos, depth, th.tablebaseLimits)) {
        TablebaseVerdict verdict = SearchTablebases::probe(pos);
        if (th.isMain()) static_cast<MainThread&>(th).pollCountdown = 0;
        if (verdict.found) {
            th.countTbHit();
            // With the fifty-move rule on, a wdl of 1 or -1 counts as a draw and scores 2 or -2, a
            // slight preference. With it off, drawScore is 0, so the same 1 is a full win and only
            // 0 is a draw.
            int drawScore = th.tablebaseLimits.useFiftyMoveRule ? 1 : 0;
            Value value;
            Bound bound;
            if (verdict.wdl < -drawScore) {
                // Adding the distance makes a later loss score better than an early one; the win
                // below mirrors this and prefers the shorter path.
                value = ss->rootDistance - TbWinScore;
                bound = BoundUpper;
            } else if (verdict.wdl > drawScore) {
                value = TbWinScore - ss->rootDistance;
                bound = BoundLower;
            } else {
                value = 2 * verdict.wdl * drawScore;
                bound = BoundExact;
            }
            // A win or loss is only a bound, so it ends the node only when it lies outside the
            // window; a draw is exact and ends it in any case.
            if (bound == BoundExact || (bound == BoundLower ? value >= beta : value <= alpha)) {
                // Stored deeper than the current depth, up to a cap, because the verdict does not
                // depend on how far this node was searched.
                table.store(*slot, key, scoreToSlot(value, ss->rootDistance), ss->onPvTrack, bound,
                            std::min(depth + TbDepthBonus, TbMaxStoredDepth), MoveNone, NoValue);
                return value;
            }
            // A PV node goes on to find a move. A win becomes the floor that moves must beat; a
            // loss becomes the ceiling applied after the loop.
            if constexpr (PvNode) {
                if (bound == BoundLower) {
                    bestValue = value;
                    alpha = std::max(alpha, value);
                } else
                    maxValue = value;
            }
        }
    }

    // Step 5. Static evaluation, and whether it improved over two plies.
    Value eval = NoValue;
    bool improving = false;
    if (ss->underCheck)
        ss->nodeEval = NoValue;
    else {
        if (hit) {
            ss->nodeEval = eval = slot->eval();
            // Entries written by the tablebase step hold no evaluation, so it is computed now.
            if (eval == NoValue) ss->nodeEval = eval = Eval::staticEvaluate(pos, th.evalContext);
            // Only the working copy gets the jitter; nodeEval stays pure for comparison with other
            // plies.
            if (eval == DrawValue) eval = jitteredDraw(th);
            // The search result replaces the static score when its bound points the right way:
            // with eval 40, a stored 70 needs a lower bound and a stored 20 an upper bound.
            // nodeEval is left alone.
            if (hashValue != NoValue && hashValueUsable(slot->bound(), hashValue, eval + 1)) eval = hashValue;
        } else {
            // After a pass the board is unchanged, so the parent's score is negated and corrected
            // for tempo: a parent at 30 gives -30 plus the constant.
            if ((ss - 1)->moveMade == MoveNull)
                ss->nodeEval = eval = -(ss - 1)->nodeEval + NullMoveEvalTempo;
            else
                ss->nodeEval = eval = Eval::staticEvaluate(pos, th.evalContext);
            // Saves the evaluation for later visits; BoundNone and NoValue keep the entry from
            // being used as a search result.
            table.store(*slot, key, NoValue, ss->onPvTrack, BoundNone, DepthNone, MoveNone, eval);
        }

        // The move belongs to the opponent, hence ~us. A parent in check has no evaluation to
        // compare with.
        if (isValidMove((ss - 1)->moveMade) && !(ss - 1)->underCheck && !priorCapture)
            th.history->fromToHistory[~us][moveFromTo((ss - 1)->moveMade)].update(evalDiffBonus(ss, depth));

        improving = improvingOverTwoPlies(ss);

        // Step 6. Futility at the child: the static score beats beta by a
        // margin no quiet continuation is likely to give back.
        if (!PvNode && childFutilityPrunes(eval, beta, depth, improving)) return eval;

        // Step 7. Null move: a side that can pass and still beat beta will
        // beat it with a real move too. Deep results are verified with the
        // null move disabled for this side near here (zugzwang).
        if (!PvNode && nullMoveAllowed(pos, ss, th, eval, beta, depth, improving)) {
            Depth R = nullMoveReduction(depth, eval, beta);
            // Set before recursing: the child sees MoveNull, which stops it from passing in turn
            // and lets it derive its evaluation from this one. The sentinel table stands in for a
            // real move's follow-up history.
            ss->moveMade = MoveNull;
            ss->followUpTable = &th.history->followUpHistory[0][0].sentinel();
            pos.doNullMove(st);
            Value nullValue = -searchNode<NonPV>(th, pos, ss + 1, -beta, -beta + 1, depth - R, !cutNode);
            pos.undoNullMove();

            if (nullValue >= beta) {
                // A win found after passing is not a proven win, so only beta is claimed.
                if (nullValue >= TbWinInMaxPly) nullValue = beta;
                // A nonzero verifyMinPly means a verification is already running, and
                // verifications do not nest. Shallow results with an ordinary beta are accepted
                // directly.
                if (th.verifyMinPly || (std::abs(beta) < KnownWinValue && depth < NullMoveVerifyDepth))
                    return nullValue;
                // At distance 6 with depth - R equal to 8 this gives 12, so this side may not pass
                // again before ply 12. It must be set before the search and cleared after it, or
                // the ban would leak into other branches.
                th.verifyMinPly = ss->rootDistance + 3 * (depth - R) / 4;
                th.verifyColor = us;
                Value verified = searchNode<NonPV>(th, pos, ss, beta - 1, beta, depth - R, false);
                th.verifyMinPly = 0;
                if (verified >= beta) return nullValue;
            }
        }

        // Step 8. ProbCut: a good capture that beats beta by a margin in a
        // shallow search will very likely beat beta in a full one.
        if (!PvNode && depth > ProbCutMinDepth && std::abs(beta) < TbWinInMaxPly) {
            const Value cutBeta = beta + ProbCutMargin - ProbCutImprovingMargin * improving;
            // A deep enough entry that already scores below cutBeta makes success unlikely, so the
            // whole step is skipped.
            if (!(hashDeepEnough(hit, slot, depth, hashValue) && hashValue < cutBeta)) {
                if (hashDeepEnough(hit, slot, depth, hashValue) && hashValue >= cutBeta && hashMove != MoveNone &&
                    pos.isCaptureOrPromotion(hashMove))
                    return cutBeta;

                // The threshold is what a capture must gain: a static score of 50 and a cutBeta of
                // 250 ask for 200.
                MoveOrderer cutOrderer(pos, hashMove, cutBeta - ss->nodeEval, &th.history->captureHistory);
                // Children look at this flag in their parent's frame, so it is off during these
                // trial searches. The saved value goes into the store, and back into the frame if
                // no move cuts.
                const bool savedPv = ss->onPvTrack;
                ss->onPvTrack = false;
                int tried = 0;
                Move move;
                // Illegal and skipped moves do not use up the allowance; an expected cut node gets
                // two extra tries.
                while (tried < ProbCutBaseMoves + 2 * cutNode && (move = cutOrderer.selectNext(false)) != MoveNone) {
                    if (move == ss->skippedMove || !pos.isLegal(move)) continue;
                    ++tried;
                    ss->moveMade = move;
                    ss->followUpTable = &th.history->followUpHistory[ss->underCheck][1][pos.movedPiece(move)][moveTo(move)];
                    pos.doMove(move, st);
                    // Quiescence is the cheap filter; only a move that passes it pays for the
                    // reduced search that has to confirm it.
                    Value value = -quiescenceSearch<NonPV>(th, pos, ss + 1, -cutBeta, -cutBeta + 1, 0);
                    if (value >= cutBeta)
                        value = -searchNode<NonPV>(th, pos, ss + 1, -cutBeta, -cutBeta + 1,
                                                   depth - ProbCutDepthReduction, !cutNode);
                    pos.undoMove(move);
                    if (value >= cutBeta) {
                        // A deeper entry is not overwritten. The depth stored is the least that
                        // hashDeepEnough accepts, so a later visit at this depth can reuse the
                        // result.
                        if (!hashDeepEnough(hit, slot, depth, hashValue))
                            table.store(*slot, key, scoreToSlot(value, ss->rootDistance), savedPv, BoundLower,
                                        depth - ProbCutDepthSlack, move, ss->nodeEval);
                        return value;
                    }
                }
                ss->onPvTrack = savedPv;
            }
        }

        // Step 9. A PV node without a hash move is searched shallower first;
        // the next iteration will find the move in the table.
        if (PvNode && depth >= NoHashMoveMinDepth && hashMove == MoveNone) depth -= NoHashMoveReduction;
    }

    // Step 10. Hash capture flag.
    const bool hashCapture = hashMove != MoveNone && pos.isCaptureOrPromotion(hashMove);

    // Step 11. In check, a hash capture that beat beta by a wide margin at
    // nearly this depth is trusted without a search.
    if (!PvNode && ss->underCheck && inCheckProbCutApplies(slot, hit, hashCapture, depth, hashValue, beta))
        return beta + InCheckProbCutMargin;

    // Step 12. Move loop set-up.
    const PieceDestHistory* followUps[6] = {(ss - 1)->followUpTable, (ss - 2)->followUpTable, nullptr,
                                            (ss - 4)->followUpTable, nullptr, (ss - 6)->followUpTable};
    const Move counterMove = th.history->replyMoveTable[pos.pieceOn(prevSq)][prevSq];
    MoveOrderer orderer(pos, hashMove, depth, &th.history->fromToHistory, &th.history->earlyPlyHistory, &th.history->captureHistory,
                        followUps, counterMove, ss->killerMoves, ss->rootDistance);
    // Claimed only by nodes that reach the move loop, and held until the function returns.
    NodeMarkClaim mark(pool, th, key, ss->rootDistance);

    bool moveCountPruning = false, singularQuiet = false;
    // Half the depth times the factor is taken off the hash score: at depth 8 a factor of 4 lowers
    // it by 16, and a PV past makes that 20. The value is used only once singularTestApplies has
    // accepted the hash score.
    const Value sBeta = hashValue - ((wasPv + SingularBetaPerPly) * depth) / 2;
    const Depth sDepth = (depth - 1 + SingularPvDepthBonus * wasPv) >> 1;

    // Step 13. The moves.
    Move move;
    while ((move = orderer.selectNext(moveCountPruning)) != MoveNone) {
        // 13.1. Moves this node does not search.
        if (move == ss->skippedMove) continue;
        if (rootNode) {
            // Only root moves from pvIndex up to pvEnd are searched, so lines settled earlier in
            // this iteration are not found again.
            auto first = th.rootEntries.begin() + th.pvIndex, last = th.rootEntries.begin() + th.pvEnd;
            if (std::find(first, last, move) == last) continue;
        } else if (!pos.isLegal(move))
            continue;

        // 13.2. Count it.
        ss->movesTried = ++moveCount;
        // The index is added so that numbering continues past the lines already settled: the third
        // move at pvIndex 1 is reported as 4.
        if (rootNode && th.isMain() && pool.timeKeeper.elapsedMs() > SlowReportMs)
            th.pool->reporter->currentMove(depth, move, moveCount + int(th.pvIndex), pos.isChess960());
        // Cleared so that a move without a PV search cannot pick up the line of an earlier one.
        if (PvNode) (ss + 1)->pvLine = nullptr;

        // 13.3. Facts about the move.
        const bool capOrPromo = pos.isCaptureOrPromotion(move);
        const bool givesCheck = pos.deliversCheck(move);
        const Piece movedPiece = pos.movedPiece(move);
        const Square to = moveTo(move);
        // Looked up before the move is made, while the captured piece is still on the board.
        const int captureStat = th.history->captureHistory[movedPiece][to][capturedType(pos, move)];
        Depth newDepth = depth - 1;
        int extension = 0;

        // 13.4. Pruning of moves that are very unlikely to matter.
        if (!rootNode && pos.nonPawnMaterial(us) > 0 && bestValue > TbLossInMaxPly) {
            // The enclosing test needs a best value that is not already lost; otherwise pruning
            // could hide the one move that avoids the loss. The flag goes to the orderer on the
            // next pick and also affects the reductions.
            moveCountPruning = moveCount >= lateMoveLimit(improving, depth);
            // The depth this move would get after its usual reduction: 9 less 3 gives 6. The floor
            // of 0 keeps the margins below from turning negative.
            int lmrDepth = std::max(newDepth - pool.reductions.baseReduction(improving, depth, moveCount), 0);

            if (capOrPromo || givesCheck) {
                if (!givesCheck && lmrDepth < 1 && captureStat < 0) continue;
                // The material a capture or check may lose grows with depth, so at depth 3 it is
                // three margins.
                if (!pos.exchangeAtLeast(move, -CaptureSeeMargin * depth)) continue;
            } else {
                int fu0 = followUpEntry(followUps[0], movedPiece, to);
                int fu1 = followUpEntry(followUps[1], movedPiece, to);
                int fu3 = followUpEntry(followUps[3], movedPiece, to);
                int fu5 = followUpEntry(followUps[5], movedPiece, to);
                // A parent move with a good record, or the first one tried, raises the depth limit
                // for history pruning by one.
                bool parentEasy = (ss - 1)->historyScore > 0 || (ss - 1)->movesTried == 1;
                if (lmrDepth < QuietHistoryPruneDepth + parentEasy && fu0 < 0 && fu1 < 0) continue;
                // Needs a static score, so it is skipped in check. Even with a margin that grows
                // with depth the move must stay at or below alpha, and its history must be weak
                // too.
                if (lmrDepth < QuietFutilityMaxDepth && !ss->underCheck &&
                    ss->nodeEval + QuietFutilityBase + QuietFutilityPerPly * lmrDepth <= alpha &&
                    fu0 + fu1 + fu3 + fu5 / 3 < QuietFutilityHistoryLimit)
                    continue;
                // The tolerated loss grows roughly with the square of the depth. At lmrDepth 0 it
                // is 0, so a quiet move that loses any material is dropped.
                if (!pos.exchangeAtLeast(move, -(QuietSeeBase - std::min(lmrDepth, QuietSeeMaxDepth)) * lmrDepth *
                                                   lmrDepth))
                    continue;
            }
        }

        // 13.5. Extensions. A hash move that is much better than every
        // alternative (singular) is searched deeper; if even the alternatives
        // beat beta, the node is cut at once (multi-cut).
        if (!rootNode && singularTestApplies(move, hashMove, depth, ss, hashValue, slot)) {
            // The search runs on this same frame, which is how it learns what to leave out. The
            // field must be cleared again before the loop goes on, or this node would count as a
            // skipped-move search itself.
            ss->skippedMove = move;
            Value value = searchNode<NonPV>(th, pos, ss, sBeta - 1, sBeta, sDepth, cutNode);
            ss->skippedMove = MoveNone;
            // No alternative reached sBeta, so the hash move stands alone and gains a ply, or two
            // at a non-PV node when the gap is wide. singularQuiet stays set and softens the
            // reduction of later moves.
            if (value < sBeta) {
                extension = 1;
                singularQuiet = !hashCapture;
                if (!PvNode && value < sBeta - DoubleExtensionMargin) extension = 2;
            } else if (sBeta >= beta)
                return sBeta;
            else if (hashValue >= beta) {
                // The alternatives reached sBeta but that is below beta, while the hash score is
                // not. A second search asks about beta itself and cuts the node if the others
                // reach it without the hash move.
                ss->skippedMove = move;
                value = searchNode<NonPV>(th, pos, ss, beta - 1, beta, (depth + MultiCutDepthBias) / 2, cutNode);
                ss->skippedMove = MoveNone;
                if (value >= beta) return beta;
            }
        } else if (givesCheck) {
            // Has to be worked out before the move is made. A checking move is extended if it
            // uncovers an attack from another piece or loses no material.
            bool discovered = pos.blockersForKing(~us) & bit(moveFrom(move));
            extension = discovered || pos.exchangeAtLeast(move, 0) ? 1 : 0;
        }
        newDepth += extension;

        // 13.6. Make the move.
        ss->moveMade = move;
        ss->followUpTable = &th.history->followUpHistory[ss->underCheck][capOrPromo][movedPiece][to];
        table.prefetch(pos.keyAfter(move));
        pos.doMove(move, st, givesCheck);

        // 13.7. Late-move reduction, then the full-depth and PV searches.
        Value value = -InfiniteValue;
        // The first move always gets full depth; at the root the first three do, so reductions
        // start with the fourth.
        if (depth >= LmrMinDepth && moveCount > 1 + 2 * rootNode &&
            lateMoveReductionApplies<PvNode>(pos, th, ss, capOrPromo, moveCountPruning, cutNode, wasPv, alpha,
                                             captureStat)) {
            int r = pool.reductions.baseReduction(improving, depth, moveCount);
            if (th.hashHitRate >= LmrHashHitRateHigh) r -= 1;
            if (mark.marked) r += 1;

            if (ss->onPvTrack) {
                // A deep upper bound well under alpha suggests the hash move will fail here, so
                // the two-ply relief for PV nodes is withheld.
                bool hashMoveFailsLow = PvNode && hashMove != MoveNone &&
                                        boundAllows(slot->bound(), BoundUpper) &&
                                        hashValue < alpha + LmrPvFailLowMargin + LmrPvFailLowPerPly * depth &&
                                        slot->depth() >= depth;
                if (!hashMoveFailsLow) r -= 2;
            }
            // Late in the iterations, a best move that has hardly changed allows one more ply of
            // reduction.
            if ((rootNode || !PvNode) && th.iterationDepth > LmrStableIterationDepth &&
                th.bestMoveSwitches.load(std::memory_order_relaxed) <= LmrStableSwitches)
                r += 1;
            if (!wasPv) r += moveCountPruning;
            if ((ss - 1)->movesTried > LmrManyMovesParent) r -= 1;
            if (singularQuiet) r -= 1;

            if (!capOrPromo) {
                r += hashCapture;
                // Repeated fail-highs shrink the effort on late root moves: 2 of them at move 20
                // add 80 / LmrFailHighDivisor.
                if (rootNode) r += th.failHighCount * th.failHighCount * moveCount / LmrFailHighDivisor;
                if (cutNode)
                    r += 2;
                else if (moveKind(move) == NormalMove && !pos.exchangeAtLeast(reverseMove(move), 0))
                    r -= 2 + ss->onPvTrack - (typeOf(movedPiece) == Pawn);

                int fromTo = th.history->fromToHistory[us][moveFromTo(move)];
                int fu0 = followUpEntry(followUps[0], movedPiece, to);
                // Kept in the frame because the child reads it as its parent's score for null
                // move, history pruning and its own reductions.
                ss->historyScore = fromTo + fu0 + followUpEntry(followUps[1], movedPiece, to) +
                                   followUpEntry(followUps[3], movedPiece, to) - LmrHistoryOffset;
                // An extra ply is given or taken only when this move and the parent's fall on
                // opposite sides of their limits; the scaled history below applies in either case.
                if (ss->historyScore >= LmrHistoryGood) {
                    if ((ss - 1)->historyScore < LmrHistoryGoodParent) r -= 1;
                } else if (ss->historyScore < LmrHistoryBad) {
                    if ((ss - 1)->historyScore >= LmrHistoryBadParent) r += 1;
                }
                if (ss->underCheck)
                    r -= (fromTo + fu0 - LmrCheckHistoryOffset) / LmrCheckHistoryDivisor;
                else
                    r -= ss->historyScore / LmrHistoryDivisor;
            } else if (!givesCheck) {
                // Even with the captured piece and a depth margin added, the score stays at or
                // below alpha, so the capture is reduced further.
                if (ss->nodeEval + EndgamePieceValue[pos.capturedPiece()] + LmrCaptureFutilityPerPly * depth <= alpha)
                    r += 1;
            }

            // With newDepth 7, r = 3 searches at 4 and r = 9 at the floor of 1. An early move with
            // r = -2 may go one ply deeper, to 8; others stop at 7.
            Depth cap = r < -1 && moveCount <= LmrDeeperMaxMoves ? newDepth + 1 : newDepth;
            Depth d = std::max(std::min(newDepth - r, cap), 1);
            value = -searchNode<NonPV>(th, pos, ss + 1, -(alpha + 1), -alpha, d, true);
            // A reduced search that beats alpha proves little, so it is repeated at full depth.
            // For a quiet move the outcome of that repeat feeds the follow-up history.
            if (value > alpha && d < newDepth) {
                value = -searchNode<NonPV>(th, pos, ss + 1, -(alpha + 1), -alpha, newDepth, !cutNode);
                if (!capOrPromo)
                    updateFollowUps(ss, movedPiece, to, value > alpha ? historyBonus(newDepth) : -historyBonus(newDepth));
            }
        } else if (!PvNode || moveCount > 1)
            value = -searchNode<NonPV>(th, pos, ss + 1, -(alpha + 1), -alpha, newDepth, !cutNode);

        // The first move needs an exact score. A later one is searched with the full window only
        // if the narrow search beat alpha; at or above beta a plain node can cut straight away,
        // but the root still wants the line.
        if (PvNode && (moveCount == 1 || (value > alpha && (rootNode || value < beta)))) {
            pv[0] = MoveNone;
            (ss + 1)->pvLine = pv;
            value = -searchNode<PV>(th, pos, ss + 1, -beta, -alpha, newDepth, false);
        }

        // 13.8. Unmake; a stopped search's values mean nothing.
        pos.undoMove(move);
        // Checked after the position is restored and before anything is recorded, so an aborted
        // result reaches neither the statistics nor the table.
        if (pool.stopFlag.load(std::memory_order_relaxed)) return 0;

        // 13.9. Root bookkeeping.
        if (rootNode) {
            RootEntry& entry = *std::find(th.rootEntries.begin(), th.rootEntries.end(), move);
            // Only the first move and those that beat alpha have a score worth sorting by; the
            // rest are set to the lowest value. The stored line keeps its first move and takes the
            // child's line behind it.
            if (moveCount == 1 || value > alpha) {
                entry.currentScore = value;
                entry.depthReached = th.maxPlyReached;
                entry.line.resize(1);
                for (const Move* m = (ss + 1)->pvLine; m && *m != MoveNone; ++m) entry.line.push_back(*m);
                if (moveCount > 1) th.countBestMoveSwitch();
            } else
                entry.currentScore = -InfiniteValue;
        }

        // 13.10. New best move.
        if (value > bestValue) {
            bestValue = value;
            // The best value may rise while staying at or below alpha; such a move is not recorded
            // as best.
            if (value > alpha) {
                bestMove = move;
                if (PvNode && !rootNode) updatePv(ss->pvLine, move, (ss + 1)->pvLine);
                // In a window of width one, beating alpha means reaching beta, so a non-PV node
                // leaves the loop here.
                if (PvNode && value < beta)
                    alpha = value;
                else {
                    ss->historyScore = 0;
                    break;
                }
            }
        }

        // 13.11. Remember what was searched in vain, for the statistics.
        if (move != bestMove) {
            // Once a list is full, further moves are still searched but take no part in the
            // statistics.
            if (capOrPromo && captureCount < CaptureListSize)
                capturesSearched[captureCount++] = move;
            else if (!capOrPromo && quietCount < QuietListSize)
                quietsSearched[quietCount++] = move;
        }
    }

    // Step 14. After the loop.
    if (moveCount == 0)
        bestValue = ss->skippedMove != MoveNone ? alpha : ss->underCheck ? matedIn(ss->rootDistance) : DrawValue;
    else if (bestMove != MoveNone)
        rewardCutoff(th, pos, ss, bestMove, bestValue, beta, prevSq, quietsSearched, quietCount, capturesSearched,
                     captureCount, depth);
    else if (!priorCapture && (PvNode || depth >= FailLowBonusMinDepth))
        updateFollowUps(ss - 1, pos.pieceOn(prevSq), prevSq, historyBonus(depth));

    // Applies the ceiling from a tablebase loss, which no move found by search may exceed.
    if (PvNode) bestValue = std::min(bestValue, maxValue);

    // A node that fails low inherits the PV flag from its parent when deep enough; one that beat
    // alpha keeps its own flag only if the last child has it too.
    if (bestValue <= alpha)
        ss->onPvTrack = ss->onPvTrack || ((ss - 1)->onPvTrack && depth > PvTrackMinDepth);
    else if (depth > PvTrackMinDepth)
        ss->onPvTrack = ss->onPvTrack && (ss + 1)->onPvTrack;

    // A skipped-move result does not describe the full position, and a later root line is not the
    // best one, so neither is stored. The bound is lower at or above beta, exact for a PV node
    // with a best move, and upper otherwise.
    if (ss->skippedMove == MoveNone && !(rootNode && th.pvIndex > 0))
        table.store(*slot, key, scoreToSlot(bestValue, ss->rootDistance), ss->onPvTrack,
                    bestValue >= beta ? BoundLower : PvNode && bestMove != MoveNone ? BoundExact : BoundUpper, depth,
                    bestMove, ss->nodeEval);

    return bestValue;
}

// The template body lives in this file, so both kinds are instantiated here for callers elsewhere.
template Value searchNode<PV>(Thread&, Position&, SearchFrame*, Value, Value, Depth, bool);
template Value searchNode<NonPV>(Thread&, Position&, SearchFrame*, Value, Value, Depth, bool);

} // namespace Brantoxel
