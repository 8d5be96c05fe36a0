/*
 * Serves a search node its moves one at a time through a state machine whose place is kept in
 * phase between calls of selectNext. The constructors pick the sequence and step past the hash
 * stage when the hash move cannot be used. A generation stage then fills buffer, a scoring method
 * rates the list where order matters, and pickBest or pickInOrder consumes it between cursor and
 * listEnd. The main sequence parks losing captures below losingEnd until the quiet moves are done.
 * Moves are only pseudo-legal, so legality is left to the caller.
 */
#include "movegen/move_orderer.h"

#include <algorithm>

namespace Brantoxel {

namespace {

// Evasions that capture nothing rank below every capture whatever their
// history says.
constexpr int EvasionQuietOffset = 1 << 28;

// Quiet moves scoring below -3000 per ply of depth stay unsorted: at shallow
// depth ordering them costs more than it saves.
constexpr int QuietSortLimitPerPly = -3000;

} // namespace

MoveOrderer::MoveOrderer(const Position& pos, Move hash, Depth depth, const FromToHistory* fromTo,
                         const EarlyPlyHistory* earlyPly, const CaptureHistory* captures,
                         FollowUpTables followUpTables, Move counterMove, const Move* killers, int ply)
    : position(pos),
      fromToHistory(fromTo),
      earlyPlyHistory(earlyPly),
      captureTable(captures),
      followUps(followUpTables),
      hashMove(hash),
      replyCandidates{{killers[0], 0}, {killers[1], 0}, {counterMove, 0}},
      phase(pos.inCheck() ? StageEvasionHashMove : StageHashMove),
      remainingDepth(depth),
      rootDistance(ply) {
    // Adding one relies on the enum placing each generation stage directly after its hash stage; a
    // stage inserted between them would break this and the same step in selectNext.
    if (hash == MoveNone || !isPseudoLegal(pos, hash)) phase = OrderStage(phase + 1);
}

MoveOrderer::MoveOrderer(const Position& pos, Move hash, Depth depth, const FromToHistory* fromTo,
                         const CaptureHistory* captures, FollowUpTables followUpTables, Square recaptureSquare)
    : position(pos),
      fromToHistory(fromTo),
      captureTable(captures),
      followUps(followUpTables),
      hashMove(hash),
      phase(pos.inCheck() ? StageEvasionHashMove : StageQuiescenceHashMove),
      recaptureTarget(recaptureSquare),
      remainingDepth(depth) {
    bool usable = hash != MoveNone && isPseudoLegal(pos, hash);
    // The recapture limit applies only out of check, since in check the evasion sequence serves
    // every evasion whatever its destination.
    if (!pos.inCheck()) usable = usable && (depth > QsRecapturesOnly || moveTo(hash) == recaptureSquare);
    if (!usable) phase = OrderStage(phase + 1);
}

MoveOrderer::MoveOrderer(const Position& pos, Move hash, Value threshold, const CaptureHistory* captures)
    : position(pos), captureTable(captures), hashMove(hash), phase(StageCutHashMove), seeThreshold(threshold) {
    // A hash capture that misses the threshold stays in hashMove and is dropped again by pickBest,
    // which loses nothing because it would fail the same exchange test there.
    bool usable = hash != MoveNone && pos.isCapture(hash) && isPseudoLegal(pos, hash) &&
                  pos.exchangeAtLeast(hash, threshold);
    if (!usable) phase = OrderStage(phase + 1);
}

// Most valuable victim first, refined by how such captures have fared.
void MoveOrderer::scoreCaptures() {
    for (ScoredMove* sm = cursor; sm < listEnd; ++sm) {
        Square to = moveTo(sm->move);
        Piece victim = position.pieceOn(to);
        sm->score = 6 * MidgamePieceValue[victim] +
                    (*captureTable)[position.movedPiece(sm->move)][to][typeOf(victim)];
    }
}

void MoveOrderer::scoreQuiets() {
    const Color us = position.sideToMove();
    // Depth 7 gives weight 2 and depth 12 or more gives 4. From ply 4 on the weight is 0, which
    // also keeps rootDistance from indexing past the table's four rows.
    const int earlyWeight = rootDistance < EarlyPlies ? std::min(remainingDepth / 3, 4) : 0;
    for (ScoredMove* sm = cursor; sm < listEnd; ++sm) {
        const Move m = sm->move;
        const Piece p = position.movedPiece(m);
        const Square to = moveTo(m);
        // The latest move's table counts double. With the entry bounds this sum can reach 13365 +
        // 5 * 29952 = 163125, far beyond 16 bits, so it is built in an int.
        int score = (*fromToHistory)[us][moveFromTo(m)] + 2 * (*followUps[0])[p][to] + (*followUps[1])[p][to] +
                    (*followUps[3])[p][to] + (*followUps[5])[p][to];
        if (earlyWeight) score += earlyWeight * (*earlyPlyHistory)[rootDistance][moveFromTo(m)];
        sm->score = score;
    }
}

// Captures by victim value, cheapest attacker first among equal victims;
// the other evasions by history.
void MoveOrderer::scoreEvasions() {
    const Color us = position.sideToMove();
    for (ScoredMove* sm = cursor; sm < listEnd; ++sm) {
        const Move m = sm->move;
        const Piece p = position.movedPiece(m);
        const Square to = moveTo(m);
        // The piece type is a small tie-break between equal victims. A quiet evasion's history is
        // at most 13365 + 2 * 29952 = 73269, which the offset of 268435456 outweighs by far.
        if (position.isCapture(m))
            sm->score = MidgamePieceValue[position.pieceOn(to)] - typeOf(p);
        else
            sm->score = (*fromToHistory)[us][moveFromTo(m)] + 2 * (*followUps[0])[p][to] - EvasionQuietOffset;
    }
}

// Moves the best remaining move (the first of equal maxima) to the cursor and
// takes it; a taken move that is the hash move or that accept() refuses is
// dropped, and selection goes on.
template <typename Accept>
Move MoveOrderer::pickBest(Accept accept) {
    while (cursor < listEnd) {
        // Selecting one maximum per call avoids sorting moves that a cut-off would leave untried.
        std::swap(*cursor, *std::max_element(cursor, listEnd, [](const ScoredMove& a, const ScoredMove& b) {
            return a.score < b.score;
        }));
        // The cursor advances before the tests, so a refused move is used up and its slot may be
        // overwritten by accept().
        ScoredMove& taken = *cursor++;
        if (taken.move != hashMove && accept(taken)) return taken.move;
    }
    return MoveNone;
}

template <typename Accept>
Move MoveOrderer::pickInOrder(Accept accept) {
    while (cursor < listEnd) {
        const ScoredMove& taken = *cursor++;
        if (taken.move != hashMove && accept(taken)) return taken.move;
    }
    return MoveNone;
}

bool MoveOrderer::isReply(Move m) const {
    return m == replyCandidates[0].move || m == replyCandidates[1].move || m == replyCandidates[2].move;
}

Move MoveOrderer::selectNext(bool omitQuiets) {
    const auto any = [](const ScoredMove&) { return true; };
    for (;;) {
        switch (phase) {
        case StageHashMove:
        case StageEvasionHashMove:
        case StageCutHashMove:
        case StageQuiescenceHashMove:
            phase = OrderStage(phase + 1);
            return hashMove;

        case StageGenCaptures:
        case StageGenCutCaptures:
        case StageGenQuiescenceCaptures:
            cursor = losingEnd = buffer;
            listEnd = generateMoves<Captures>(position, buffer);
            scoreCaptures();
            phase = OrderStage(phase + 1);
            continue;

        case StageWinningCaptures: {
            // The threshold falls a little below zero for valuable victims,
            // so a slightly unfavourable exchange on a queen still counts.
            Move m = pickBest([this](const ScoredMove& c) {
                // A score of 6000 gives a threshold of -404, while a score of -1000, possible
                // through bad history, demands a gain of 67.
                if (position.exchangeAtLeast(c.move, -69 * c.score / 1024)) return true;
                *losingEnd++ = c;
                return false;
            });
            if (m != MoveNone) return m;
            // The replies have their own array, so losingEnd and the parked captures in buffer
            // stay untouched while they are served.
            cursor = replyCandidates;
            listEnd = replyCandidates + 3;
            // The counter move is last, so shortening the list by one removes it when it repeats a
            // killer.
            if (replyCandidates[2].move == replyCandidates[0].move ||
                replyCandidates[2].move == replyCandidates[1].move)
                --listEnd;
            phase = StageReplies;
            [[fallthrough]];
        }
        case StageReplies:
            if (Move m = pickInOrder([this](const ScoredMove& r) {
                    return r.move != MoveNone && !position.isCapture(r.move) && isPseudoLegal(position, r.move);
                }))
                return m;
            phase = StageGenQuiets;
            [[fallthrough]];

        case StageGenQuiets:
            if (!omitQuiets) {
                // Quiet moves overwrite captures already served but start behind the parked ones,
                // which are still needed.
                cursor = losingEnd;
                listEnd = generateMoves<QuietMoves>(position, cursor);
                scoreQuiets();
                // At depth 5 the limit is -15000; quiet moves below it follow the sorted ones in
                // generation order.
                sortPartially(cursor, listEnd, QuietSortLimitPerPly * remainingDepth);
            }
            phase = StageQuiets;
            [[fallthrough]];

        case StageQuiets:
            // The flag is read on each call, so setting it part way abandons the remaining quiet
            // moves for good, as the phase moves on. Replies are filtered out here because their
            // own stage has already offered them.
            if (!omitQuiets)
                if (Move m = pickInOrder([this](const ScoredMove& q) { return !isReply(q.move); })) return m;
            // Parked captures were stored as pickBest took them, so they already stand in
            // descending score order and need no new selection.
            cursor = buffer;
            listEnd = losingEnd;
            phase = StageLosingCaptures;
            [[fallthrough]];

        case StageLosingCaptures:
            return pickInOrder(any);

        case StageGenEvasions:
            cursor = buffer;
            listEnd = generateMoves<Evasions>(position, buffer);
            scoreEvasions();
            phase = StageEvasions;
            [[fallthrough]];

        case StageEvasions:
            return pickBest(any);

        case StageCutCaptures:
            return pickBest([this](const ScoredMove& c) { return position.exchangeAtLeast(c.move, seeThreshold); });

        case StageQuiescenceCaptures:
            if (Move m = pickBest([this](const ScoredMove& c) {
                    return remainingDepth > QsRecapturesOnly || moveTo(c.move) == recaptureTarget;
                }))
                return m;
            // The phase stays put here, so a further call finds the list empty and returns
            // MoveNone again.
            if (remainingDepth != QsWithChecks) return MoveNone;
            phase = StageGenQuietChecks;
            [[fallthrough]];

        case StageGenQuietChecks:
            cursor = buffer;
            // These moves get no score, so they must be served by pickInOrder, which does not read
            // it.
            listEnd = generateMoves<QuietChecks>(position, buffer);
            phase = StageQuietChecks;
            [[fallthrough]];

        case StageQuietChecks:
            return pickInOrder(any);
        }
    }
}

// Insertion sort that grows a prefix and steps over moves below the limit. With limit 0, scores 5,
// -3, 9, -1, 7 become 9, 5, -3, -1, 7 and then 9, 7, 5, -3, -1.
void sortPartially(ScoredMove* begin, ScoredMove* end, int limit) {
    if (begin == end) return;
    ScoredMove* prefixEnd = begin + 1;
    for (ScoredMove* p = begin + 1; p < end; ++p) {
        if (p->score < limit) continue;
        ScoredMove taken = *p;
        ScoredMove* q = prefixEnd;
        while (q > begin && (q - 1)->score < taken.score) --q;
        // Shifting everything from q up to p also carries the skipped low moves one place right,
        // which keeps their order. The ranges overlap, so the copy has to run backwards.
        std::move_backward(q, p, p + 1);
        *q = taken;
        ++prefixEnd;
    }
}

} // namespace Brantoxel
