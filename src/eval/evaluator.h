#pragma once
// One call of the classical evaluation.
//
// An Evaluator lives on the stack for a single position. Initialising the
// attack information for both colours comes first; the piece terms then
// extend the attack maps piece by piece, so king safety, threats and space,
// which read the complete maps, must run after every piece term. The terms
// are spread over several files by concern (pieces.cpp, king_safety.cpp,
// threats.cpp, passed_pawns.cpp, evaluate.cpp); each file instantiates the
// member templates it defines for both colours and both trace modes.
//
// With Trace set, each term is also written to the TraceTable; with it clear
// that code compiles away and the table pointer is never read.

#include "core/attacks.h"
#include "core/bitboard.h"
#include "core/score.h"
#include "eval/context.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "eval/trace.h"
#include "position/position.h"

namespace Brantoxel::Eval {

constexpr Bitboard QueenSide = FileMask(0) | FileMask(1) | FileMask(2) | FileMask(3);
constexpr Bitboard KingSide = ~QueenSide;
constexpr Bitboard CenterFiles = FileMask(2) | FileMask(3) | FileMask(4) | FileMask(5);
constexpr Bitboard CenterSquares = bit(SqD4) | bit(SqE4) | bit(SqD5) | bit(SqE5);

constexpr int edgeDistance(int file) { return file < 7 - file ? file : 7 - file; }

template <Color C>
constexpr Bitboard pawnDoubleAttacks(Bitboard pawns) {
    return C == White ? shiftBoard<NorthWest>(pawns) & shiftBoard<NorthEast>(pawns)
                      : shiftBoard<SouthWest>(pawns) & shiftBoard<SouthEast>(pawns);
}

template <bool Trace>
class Evaluator {
public:
    Evaluator(const Position& position, EvalContext& evalContext, TraceTable* traceTable)
        : pos(position), context(evalContext), trace(traceTable) {}
    Evaluator(const Evaluator&) = delete;
    Evaluator& operator=(const Evaluator&) = delete;

    // Side-to-move relative, tempo included.
    Value run();

private:
    template <Color Us> void initAttackInfo();
    template <Color Us, PieceType T> PhaseScore pieceTerms();
    template <Color Us> PhaseScore kingSafety() const;
    template <Color Us> PhaseScore passedPawns() const;
    template <Color Us> PhaseScore threats() const;
    template <Color Us> PhaseScore space() const;
    PhaseScore pieceTermsBothSides();
    PhaseScore winnable(PhaseScore score) const;
    int scaleFactor(Value eg) const;
    bool lazyExit(PhaseScore score, int margin) const;

    const Position& pos;
    EvalContext& context;
    TraceTable* trace;
    const MaterialRecord* me = nullptr;
    PawnRecord* pe = nullptr;

    Bitboard mobilityZone[ColorCount] = {};
    PhaseScore mobilityScore[ColorCount] = {};
    Bitboard attackMap[ColorCount][PieceTypeCount] = {};  // [colour][piece type, 0 = any]
    Bitboard doubleAttackMap[ColorCount] = {};
    Bitboard kingZone[ColorCount] = {};
    int kingZoneAttackers[ColorCount] = {};
    int kingZoneAttackWeight[ColorCount] = {};
    int kingAdjacentAttacks[ColorCount] = {};
};

} // namespace Brantoxel::Eval

namespace Brantoxel::Eval {

// The classical evaluation with every term written to table as well.
Value tracedClassicalEvaluate(const Position& pos, EvalContext& context, TraceTable& table);

} // namespace Brantoxel::Eval
