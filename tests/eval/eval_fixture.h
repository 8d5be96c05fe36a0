#pragma once
// A position owned by a search thread, so that the evaluation caches have a
// home in the tests exactly as they do in a search.

#include <memory>
#include <string>

#include "position/position.h"
#include "search/thread.h"

namespace Brantoxel::Testing {

struct EvalBoard {
    std::unique_ptr<Thread> thread = std::make_unique<Thread>();
    std::unique_ptr<PlyState> record = std::make_unique<PlyState>();
    Position pos;

    explicit EvalBoard(const std::string& fen) { set(fen); }
    void set(const std::string& fen) { pos.setFromFen(fen, false, record.get(), thread.get()); }
};

// Bit-reversal by ranks: a set of squares seen from the other side.
inline Bitboard mirrorRanks(Bitboard b) { return __builtin_bswap64(b); }

} // namespace Brantoxel::Testing
