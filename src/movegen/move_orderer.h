#pragma once
// Staged move ordering for one search node.
//
// Moves come out one at a time and are generated only when the stage that
// needs them is reached, so a node refuted by its hash move generates
// nothing. Four stage sequences exist:
//   main:        hash move, winning captures, killers and counter move,
//                quiet moves by history, losing captures
//   in check:    hash move, evasions (captures first)
//   ProbCut:     hash move, captures that pass an exchange threshold
//   quiescence:  hash move, captures (only recaptures from QsRecapturesOnly
//                down), quiet checks at QsWithChecks
// Every list lives in one fixed array: captures are scored in place and
// picked by repeated maximum selection; those judged losing are parked at
// the front of the array, and quiet moves are written right behind them.
// Invariants: buffer <= losingEnd <= cursor <= listEnd while a capture or
// quiet list is served; a move equal to the hash move is returned only by
// the hash stage. The orderer keeps pointers into its thread's history
// tables and only reads them; scores are not refreshed if the search updates
// the tables while the orderer lives.

#include "core/score.h"
#include "core/types.h"
#include "movegen/history.h"
#include "movegen/movegen.h"
#include "position/position.h"

namespace Brantoxel {

enum OrderStage : int {
    StageHashMove,
    StageGenCaptures,
    StageWinningCaptures,
    StageReplies,
    StageGenQuiets,
    StageQuiets,
    StageLosingCaptures,
    StageEvasionHashMove,
    StageGenEvasions,
    StageEvasions,
    StageCutHashMove,
    StageGenCutCaptures,
    StageCutCaptures,
    StageQuiescenceHashMove,
    StageGenQuiescenceCaptures,
    StageQuiescenceCaptures,
    StageGenQuietChecks,
    StageQuietChecks
};

// Follow-up tables of the moves 1, 2, 4 and 6 plies back sit at entries 0,
// 1, 3 and 5; entries 2 and 4 are never read.
using FollowUpTables = const PieceDestHistory* const*;

class MoveOrderer {
public:
    // Main search.
    MoveOrderer(const Position& pos, Move hashMove, Depth depth, const FromToHistory* fromTo,
                const EarlyPlyHistory* earlyPly, const CaptureHistory* captures, FollowUpTables followUps,
                Move counterMove, const Move* killers, int ply);
    // Quiescence search.
    MoveOrderer(const Position& pos, Move hashMove, Depth depth, const FromToHistory* fromTo,
                const CaptureHistory* captures, FollowUpTables followUps, Square recaptureSquare);
    // ProbCut: captures whose exchange reaches the threshold; never in check.
    MoveOrderer(const Position& pos, Move hashMove, Value threshold, const CaptureHistory* captures);

    MoveOrderer(const MoveOrderer&) = delete;
    MoveOrderer& operator=(const MoveOrderer&) = delete;

    // The next move to try, or MoveNone when the sequence is over. With
    // omitQuiets set, quiet moves are neither generated nor returned.
    Move selectNext(bool omitQuiets = false);

    OrderStage stage() const { return phase; }

private:
    void scoreCaptures();
    void scoreQuiets();
    void scoreEvasions();
    template <typename Accept>
    Move pickBest(Accept accept);
    template <typename Accept>
    Move pickInOrder(Accept accept);
    bool isReply(Move m) const;

    const Position& position;
    const FromToHistory* fromToHistory = nullptr;
    const EarlyPlyHistory* earlyPlyHistory = nullptr;
    const CaptureHistory* captureTable = nullptr;
    FollowUpTables followUps = nullptr;
    Move hashMove;
    ScoredMove replyCandidates[3] = {};  // killer 1, killer 2, counter move
    ScoredMove* cursor = nullptr;
    ScoredMove* listEnd = nullptr;
    ScoredMove* losingEnd = nullptr;
    OrderStage phase;
    Square recaptureTarget = SquareNone;
    Value seeThreshold = 0;
    Depth remainingDepth = 0;
    int rootDistance = 0;
    ScoredMove buffer[MaxMoves];
};

// Sorts [begin, end) into descending score order as far as the moves scoring
// at least limit go: those form a sorted prefix (ties keep their order), the
// rest follow in their original order. The first move always joins the
// prefix.
void sortPartially(ScoredMove* begin, ScoredMove* end, int limit);

} // namespace Brantoxel
