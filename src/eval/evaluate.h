#pragma once
// The static evaluation: the classical hand-written evaluation and the entry
// point that chooses, position by position, between it and the network.

#include "core/score.h"

namespace Brantoxel {
class Position;
}

namespace Brantoxel::Eval {

struct EvalContext;

constexpr Value Tempo = 28;

// The largest static value: one inside the tablebase-win range, so that a
// static score is never mistaken for a proven result.
constexpr Value StaticEvalBound = TbWinInMaxPly - 1;

// Side-to-move relative; includes the tempo bonus unless a specialised
// endgame evaluator supplies the whole value. Reads the context's caches and
// contempt.
Value classicalEvaluate(const Position& pos, EvalContext& context);

// The search's evaluation: network or classical by the hybrid rule (when
// the context has a network), damped by the fifty-move counter and bounded
// by StaticEvalBound.
Value staticEvaluate(const Position& pos, EvalContext& context);

// The network's blind spot in Chess960: a bishop in its home corner shut in
// by its own pawn. Side-to-move relative.
Value fixCornerBishop(const Position& pos);

} // namespace Brantoxel::Eval
