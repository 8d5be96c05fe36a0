// The classical evaluation's top level (material, pawns, the two lazy exits,
// the winnable correction, the scale factor and the phase blend) and the
// evaluation entry that picks network or classical per position.

#include "eval/evaluate.h"

#include <algorithm>
#include <cstdlib>

#include "eval/context.h"
#include "eval/evaluator.h"
#include "eval/nnue/network.h"

namespace Brantoxel::Eval {

namespace {

constexpr int FirstLazyMargin = 1565;
constexpr int SecondLazyMargin = 1102;

// Both lonely bishops are on squares of opposite colours.
bool oppositeBishops(const Position& pos) {
    return pos.count(WhiteBishop) == 1 && pos.count(BlackBishop) == 1 &&
           oppositeColors(lowestSquare(pos.pieces(White, Bishop)), lowestSquare(pos.pieces(Black, Bishop)));
}

int sign(int x) { return (x > 0) - (x < 0); }

} // namespace

template <bool Trace>
bool Evaluator<Trace>::lazyExit(PhaseScore score, int margin) const {
    return std::abs(midgamePart(score) + endgamePart(score)) / 2 > margin + pos.nonPawnMaterial() / 64;
}

// Drifts the score toward a draw when the pawns and kings leave few winning
// chances, and away from it when they leave many. Never changes a sign.
template <bool Trace>
PhaseScore Evaluator<Trace>::winnable(PhaseScore score) const {
    const Square wk = pos.kingSquare(White), bk = pos.kingSquare(Black);
    const int outflanking = fileDistance(wk, bk) + (rankOf(wk) - rankOf(bk));
    const bool bothFlanks = (pos.pieces(Pawn) & QueenSide) && (pos.pieces(Pawn) & KingSide);
    const bool almostUnwinnable = outflanking < 0 && !bothFlanks;
    const bool infiltration = rankOf(wk) > 3 || rankOf(bk) < 4;

    const int complexity = 9 * popcount(pe->passedCandidates[White] | pe->passedCandidates[Black])
                         + 12 * (pos.count(WhitePawn) + pos.count(BlackPawn))
                         + 9 * outflanking
                         + 21 * bothFlanks
                         + 24 * infiltration
                         + 51 * (pos.nonPawnMaterial() == 0)
                         - 43 * almostUnwinnable
                         - 110;

    const Value mg = midgamePart(score), eg = endgamePart(score);
    const int u = sign(mg) * std::clamp(complexity + 50, -std::abs(mg), 0);
    const int v = sign(eg) * std::max(complexity, -std::abs(eg));
    return makeScore(mg + u, eg + v);
}

template <bool Trace>
int Evaluator<Trace>::scaleFactor(Value eg) const {
    const Color strong = eg > 0 ? White : Black;
    const Color weak = ~strong;

    int sf = me->scaleFactor(pos, strong);
    if (sf != ScaleFactorNormal) return sf;

    const Bitboard strongPawns = pos.pieces(strong, Pawn);
    const bool bothFlanks = (pos.pieces(Pawn) & QueenSide) && (pos.pieces(Pawn) & KingSide);

    if (oppositeBishops(pos)) {
        if (pos.nonPawnMaterial(White) == BishopValueMg && pos.nonPawnMaterial(Black) == BishopValueMg)
            sf = 18 + 4 * popcount(pe->passedCandidates[strong]);
        else
            sf = 22 + 3 * pos.countAll(strong);
    } else if (pos.nonPawnMaterial(White) == RookValueMg && pos.nonPawnMaterial(Black) == RookValueMg &&
               pos.count(strong, Pawn) - pos.count(weak, Pawn) <= 1 &&
               bool(KingSide & strongPawns) != bool(QueenSide & strongPawns) &&
               (attacksFrom<King>(pos.kingSquare(weak), 0) & pos.pieces(weak, Pawn)))
        sf = 36;
    else if (pos.count(WhiteQueen) + pos.count(BlackQueen) == 1) {
        const Color queenless = pos.count(WhiteQueen) ? Black : White;
        sf = 37 + 3 * pos.count(queenless, Bishop) + 3 * pos.count(queenless, Knight);
    } else
        sf = std::min(64, 36 + 7 * pos.count(strong, Pawn)) - 4 * !bothFlanks;

    return sf - 4 * !bothFlanks;
}

template <bool Trace>
Value Evaluator<Trace>::run() {
    me = &probeMaterial(pos, context.materials);
    if (me->hasSpecialEvaluator()) return me->evaluateSpecial(pos);

    PhaseScore score = pos.psqScore() + me->imbalance + context.contempt;
    pe = &probePawns(pos, context.pawns);
    score += pe->pawnScore[White] - pe->pawnScore[Black];

    if (!lazyExit(score, FirstLazyMargin)) {
        score += pieceTermsBothSides();
        score += kingSafety<White>() - kingSafety<Black>();
        score += passedPawns<White>() - passedPawns<Black>();
        if (!lazyExit(score, SecondLazyMargin)) {
            score += threats<White>() - threats<Black>();
            score += space<White>() - space<Black>();
        }
    }

    const PhaseScore corrected = winnable(score);
    const Value mg = midgamePart(corrected), eg = endgamePart(corrected);
    const int sf = scaleFactor(eg);
    const int phase = me->phase;
    Value v = (mg * phase + eg * (128 - phase) * sf / 64) / 2048 * 16;

    if constexpr (Trace) {
        trace->set(TermMaterial, White, pos.psqScore());
        trace->set(TermImbalance, White, me->imbalance);
        trace->set(TermPawns, pe->pawnScore[White], pe->pawnScore[Black]);
        trace->set(TermWinnable, White,
                   makeScore(mg - midgamePart(score), eg * sf / 64 - endgamePart(score)));
        trace->set(TermTotal, White, makeScore(mg, eg * sf / 64));
    }

    return (pos.sideToMove() == White ? v : -v) + Tempo;
}

// Only run() is instantiated here, not the whole class: a whole-class
// instantiation turns the call of pieceTermsBothSides into a weak reference,
// which does not pull pieces.cpp out of the library in a link-time-optimised
// build.
template Value Evaluator<false>::run();
template Value Evaluator<true>::run();

Value classicalEvaluate(const Position& pos, EvalContext& context) {
    return Evaluator<false>(pos, context, nullptr).run();
}

Value tracedClassicalEvaluate(const Position& pos, EvalContext& context, TraceTable& table) {
    return Evaluator<true>(pos, context, &table).run();
}

Value fixCornerBishop(const Position& pos) {
    constexpr Bitboard Corners = bit(SqA1) | bit(SqH1) | bit(SqA8) | bit(SqH8);
    if (!(pos.pieces(Bishop) & Corners)) return 0;

    struct Corner { Square bishop, pawn, front; Color side; };
    constexpr Corner corners[4] = {{SqA1, SqB2, SqB3, White}, {SqH1, SqG2, SqG3, White},
                                   {SqA8, SqB7, SqB6, Black}, {SqH8, SqG7, SqG6, Black}};
    Value correction = 0;
    for (const Corner& c : corners) {
        if (pos.pieceOn(c.bishop) != makePiece(c.side, Bishop) || pos.pieceOn(c.pawn) != makePiece(c.side, Pawn))
            continue;
        const Value penalty = pos.isEmpty(c.front) ? 150 : 200;
        correction += c.side == White ? -penalty : penalty;
    }
    return pos.sideToMove() == White ? correction : -correction;
}

namespace {

// A bound on the rescaled network score, far beyond what any trained
// network gives and far below what the damping below could overflow on. A
// file with extreme weights (the loader takes any values) can make the
// score as large as an int allows, and its product with the scale larger.
constexpr int64_t NetworkValueLimit = int64_t(1) << 24;

// The network score rescaled: it counts for more with more material on the
// board and for less as the fifty-move counter runs. Within the limit the
// value is the plain product; beyond it, clamping the result ends at the
// same bound either way.
Value networkValue(const Position& pos, const EvalContext& context) {
    const int r50 = pos.halfmoveClock();
    const int pawns = pos.count(WhitePawn) + pos.count(BlackPawn);
    const int scale = (pawns * 504 + pos.nonPawnMaterial()) / 32 + 580 - 4 * r50;
    const int64_t scaled = int64_t(NNUE::evaluateNetwork(pos, *context.network)) * scale / 1024;
    Value v = context.networkTempo.load(std::memory_order_relaxed) +
              Value(std::clamp(scaled, -NetworkValueLimit, NetworkValueLimit));
    if (pos.isChess960()) v += fixCornerBishop(pos);
    return v;
}

// The hybrid rule. The classical evaluation is trusted when material and
// placement are already lopsided, and sampled on a sparse, node-count driven
// subset of the rest; a lopsided classical result that turns out small is
// handed to the network after all.
Value hybridValue(const Position& pos, EvalContext& context) {
    const int r50 = pos.halfmoveClock();
    const int npm = pos.nonPawnMaterial();
    const int pawns = pos.count(WhitePawn) + pos.count(BlackPawn);
    const int psq = std::abs(endgamePart(pos.psqScore()));
    const int lopsidedMargin = (npm / 64 + 682) * (r50 + 16);
    const bool sampleNode = (context.nodes() & 11) == 0;

    const bool lopsided = psq * 16 > lopsidedMargin;
    const bool sampled = lopsided || (psq > 31 && sampleNode);

    if (npm == BishopValueMg || (npm <= 2551 && pawns <= 1)) return classicalEvaluate(pos, context);
    if (!sampled) return networkValue(pos, context);

    const Value v = classicalEvaluate(pos, context);
    if (!lopsided) return v;
    if (std::abs(v) * 16 < 176 * (r50 + 16)) return networkValue(pos, context);
    if (oppositeBishops(pos) && std::abs(v) * 16 < lopsidedMargin && sampleNode) return networkValue(pos, context);
    return v;
}

} // namespace

Value staticEvaluate(const Position& pos, EvalContext& context) {
    const int r50 = pos.halfmoveClock();
    Value v = context.network ? hybridValue(pos, context) : classicalEvaluate(pos, context);
    // Past the hundredth half-move the position is a draw by rule; a negative
    // damping factor would only flip the sign of a meaningless score.
    v = v * std::max(100 - r50, 0) / 100;
    return std::clamp(v, -StaticEvalBound, StaticEvalBound);
}

} // namespace Brantoxel::Eval
