#pragma once
// A position with an evaluation context of its own, so that the evaluation
// caches have a home in the tests exactly as they do in a search.

#include <memory>
#include <string>

#include "eval/context.h"
#include "position/position.h"

namespace Brantoxel::Testing {

struct EvalBoard {
    std::unique_ptr<Eval::EvalContext> context = std::make_unique<Eval::EvalContext>();
    std::unique_ptr<PlyState> record = std::make_unique<PlyState>();
    Position pos;

    explicit EvalBoard(const std::string& fen) { set(fen); }
    void set(const std::string& fen) { pos.setFromFen(fen, false, record.get(), nullptr); }
};

// Bit-reversal by ranks: a set of squares seen from the other side.
inline Bitboard mirrorRanks(Bitboard b) { return __builtin_bswap64(b); }

} // namespace Brantoxel::Testing
