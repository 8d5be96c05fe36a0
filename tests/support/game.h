#pragma once
// A position with its own records and owner thread, for tests that play
// moves: records live in a deque so earlier ones never move, and the thread
// counts the moves and holds the caches move making prefetches.

#include <deque>
#include <sstream>
#include <string>

#include "position/position.h"
#include "search/thread.h"
#include "uci/text.h"

namespace Brantoxel::Testing {

struct Game {
    Thread thread;
    std::deque<PlyState> records{1};
    Position pos;

    explicit Game(const std::string& fen = StartFen, bool chess960 = false) {
        pos.setFromFen(fen, chess960, &records.back(), &thread.positionContext);
    }

    // Plays the moves given as text; false at the first one that is not legal.
    bool play(const std::string& moves) {
        std::istringstream words(moves);
        std::string word;
        while (words >> word) {
            Move m = textToMove(pos, word);
            if (m == MoveNone) return false;
            records.emplace_back();
            pos.doMove(m, records.back(), pos.deliversCheck(m));
        }
        return true;
    }

    Move move(const std::string& text) const { return textToMove(pos, text); }
};

} // namespace Brantoxel::Testing
