#pragma once
// The search routines and the per-ply frame they share.
//
// A thread keeps MaxPly + 10 frames; the root frame is index 7, so a node can
// always look up to seven plies back (the frames below the root are zeroed
// sentinels whose follow-up table is the all-negative sentinel table). The
// node writes its child's frame before recursing and reads its parent's
// afterwards; nothing here is shared between threads.

#include "core/score.h"
#include "core/types.h"
#include "movegen/history.h"
#include "position/position.h"

namespace Brantoxel {

class Thread;

enum NodeType { PV, NonPV };

struct SearchFrame {
    Move* pvLine;
    PieceDestHistory* followUpTable;
    int rootDistance;
    Move moveMade;
    Move skippedMove;
    Move killerMoves[2];
    int nodeEval;
    int historyScore;
    int movesTried;
    bool underCheck;
    bool onPvTrack;
    bool hashFound;
};

constexpr int FramesBelowRoot = 7;
constexpr int FrameCount = MaxPly + 10;

template <NodeType Kind>
Value searchNode(Thread& th, Position& pos, SearchFrame* frame, Value alpha, Value beta, Depth depth, bool cutNode);

template <NodeType Kind>
Value quiescenceSearch(Thread& th, Position& pos, SearchFrame* frame, Value alpha, Value beta, Depth depth);

// Mate and tablebase scores are stored relative to the node.
Value scoreToSlot(Value v, int ply);
Value scoreFromSlot(Value v, int ply, int halfmoveClock);

// Statistics updates after cut-offs.
int historyBonus(Depth depth);
void updateFollowUps(SearchFrame* frame, Piece pc, Square to, int bonus);
void rewardQuiet(Thread& th, const Position& pos, SearchFrame* frame, Move move, int bonus, Depth depth);
void rewardCutoff(Thread& th, const Position& pos, SearchFrame* frame, Move bestMove, Value bestValue, Value beta,
                  Square prevSq, const Move* quiets, int quietCount, const Move* captures, int captureCount,
                  Depth depth);

// The draw score: a tiny node-count-dependent jitter keeps threads from
// settling into the same drawn line.
Value jitteredDraw(const Thread& thread);

} // namespace Brantoxel
