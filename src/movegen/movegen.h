#pragma once
// Move generation by category.
//
// One generator skeleton serves every category; the category is a template
// parameter so each variant compiles to straight bitboard code. Generated
// moves are pseudo-legal (piece movement, occupancy, castling rights and
// paths) except for AllLegal, which filters with Position::isLegal. The
// emission order is fixed and observable (perft lines, root move order,
// every order-dependent tie-break): pawn pushes, promotions, pawn captures,
// en passant, then knights, bishops, rooks, queens, king and castling, each
// group by ascending origin and destination.
//
// A MoveArray holds 256 entries, more than any legal position has
// pseudo-legal moves; generators do not test the bound.

#include "core/types.h"
#include "position/position.h"

namespace Brantoxel {

enum MoveCategory { Captures, QuietMoves, QuietChecks, Evasions, AllPseudoLegal, AllLegal };

// A move and the ordering score the move orderer gives it. Generators write
// only the move.
struct ScoredMove {
    Move move;
    int score;

    operator Move() const { return move; }
    void operator=(Move m) { move = m; }
};

// Appends the moves of the category and returns the new end. Captures,
// QuietMoves, QuietChecks and AllPseudoLegal need the side to move out of
// check; Evasions needs it in check; AllLegal works in either case.
template <MoveCategory Category>
ScoredMove* generateMoves(const Position& pos, ScoredMove* list);
template <>
ScoredMove* generateMoves<AllLegal>(const Position& pos, ScoredMove* list);

struct MoveArray {
    ScoredMove moves[MaxMoves];
    ScoredMove* last = moves;

    ScoredMove* begin() { return moves; }
    ScoredMove* end() { return last; }
    const ScoredMove* begin() const { return moves; }
    const ScoredMove* end() const { return last; }
    size_t size() const { return size_t(last - moves); }
};

// The legal moves of a position, in generation order.
class LegalMoveList {
public:
    explicit LegalMoveList(const Position& pos) { array.last = generateMoves<AllLegal>(pos, array.moves); }

    const ScoredMove* begin() const { return array.begin(); }
    const ScoredMove* end() const { return array.end(); }
    size_t size() const { return array.size(); }
    bool contains(Move m) const {
        for (const ScoredMove& sm : array)
            if (sm.move == m) return true;
        return false;
    }

private:
    MoveArray array;
};

// Whether a move from elsewhere (hash table, killer or counter-move slot),
// any 16-bit value, is pseudo-legal in the position.
bool isPseudoLegal(const Position& pos, Move m);

} // namespace Brantoxel
