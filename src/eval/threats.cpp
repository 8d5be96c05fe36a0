// Threats against enemy pieces and the space behind our pawn chain: both
// read the complete attack maps, so they run after every piece term.

#include <algorithm>

#include "eval/evaluator.h"

namespace Brantoxel::Eval {

namespace {

// Scores, for one colour at a time, the pressure on enemy pieces and the room held in the centre.
// threats sorts enemy pieces by how well they are protected, then adds bonuses for attacks on
// them, for contested squares, for pawn attacks now or after a push, and for squares that would
// hit a lone queen. space counts central squares and weights them by piece count and blocked
// pawns. Both only read the evaluator's shared maps and the pawn record, and return the bonus from
// Us's side, leaving the subtraction to the caller.
constexpr PhaseScore S(int mg, int eg) { return makeScore(mg, eg); }

// [attacked piece type]
constexpr PhaseScore MinorThreatBonus[PieceTypeCount] = {S(0, 0),   S(5, 32),   S(55, 41), S(77, 56),
                                                         S(89, 119), S(79, 162), S(0, 0),  S(0, 0)};
constexpr PhaseScore RookThreatBonus[PieceTypeCount] = {S(0, 0), S(3, 44),  S(37, 68), S(42, 60),
                                                        S(0, 39), S(58, 43), S(0, 0),  S(0, 0)};

constexpr PhaseScore ThreatByKing = S(24, 89);
constexpr PhaseScore Hanging = S(69, 36);
constexpr PhaseScore WeakQueenProtection = S(14, 0);
constexpr PhaseScore RestrictedPiece = S(7, 7);
constexpr PhaseScore ThreatBySafePawn = S(173, 94);
constexpr PhaseScore ThreatByPawnPush = S(48, 39);
constexpr PhaseScore KnightOnQueen = S(16, 11);
constexpr PhaseScore SliderOnQueen = S(60, 18);

// Below this much piece material on the board, space no longer matters.
constexpr int SpaceMaterialFloor = 11551;

} // namespace

template <bool Trace>
template <Color Us>
PhaseScore Evaluator<Trace>::threats() const {
    constexpr Color Them = ~Us;
    constexpr Direction Up = pawnPush(Us);
    constexpr Bitboard ThirdRank = RankMask(relativeRank(Us, 2));

    const Bitboard nonPawnEnemies = pos.pieces(Them) & ~pos.pieces(Pawn);
    // Guarded by an enemy pawn, or attacked twice by them but not twice by us. One defender that
    // is not a pawn is therefore not enough.
    const Bitboard stronglyProtected = attackMap[Them][Pawn] | (doubleAttackMap[Them] & ~doubleAttackMap[Us]);
    const Bitboard defended = nonPawnEnemies & stronglyProtected;
    const Bitboard weak = pos.pieces(Them) & ~stronglyProtected & attackMap[Us][AllPieces];
    PhaseScore score = ZeroScore;

    if (defended | weak) {
        // Minor pieces are credited even against strongly protected pieces, while the rook loop
        // below takes weak ones only. Pawns enter solely through weak, as defended leaves them
        // out.
        for (Bitboard b = (defended | weak) & (attackMap[Us][Knight] | attackMap[Us][Bishop]); b;)
            score += MinorThreatBonus[typeOf(pos.pieceOn(popLowest(b)))];
        for (Bitboard b = weak & attackMap[Us][Rook]; b;)
            score += RookThreatBonus[typeOf(pos.pieceOn(popLowest(b)))];
        if (weak & attackMap[Us][King]) score += ThreatByKing;

        // Either nobody defends the piece, or it is not a pawn and we attack it twice. A weak pawn
        // with a defender is thus never hanging.
        const Bitboard loose = ~attackMap[Them][AllPieces] | (nonPawnEnemies & doubleAttackMap[Us]);
        score += Hanging * popcount(weak & loose);
        score += WeakQueenProtection * popcount(weak & attackMap[Them][Queen]);
    }

    const Bitboard restricted = attackMap[Them][AllPieces] & ~stronglyProtected & attackMap[Us][AllPieces];
    score += RestrictedPiece * popcount(restricted);

    const Bitboard safe = ~attackMap[Them][AllPieces] | attackMap[Us][AllPieces];
    // Counts the pieces attacked, not the attacking pawns: a fork of two pieces scores (346, 188),
    // while two pawns hitting one piece score once.
    score += ThreatBySafePawn * popcount(pawnAttacksBoard<Us>(pos.pieces(Us, Pawn) & safe) & nonPawnEnemies);

    Bitboard pushes = shiftBoard<Up>(pos.pieces(Us, Pawn)) & ~pos.pieces();
    // Double steps are derived before unsafe squares are removed below, so a pawn on e2 can still
    // threaten from e4 when e3 is attacked. Both squares must be empty.
    pushes |= shiftBoard<Up>(pushes & ThirdRank) & ~pos.pieces();
    pushes &= ~attackMap[Them][Pawn] & safe;
    score += ThreatByPawnPush * popcount(pawnAttacksBoard<Us>(pushes) & nonPawnEnemies);

    // With several queens the single square taken below would not stand for them all.
    if (pos.count(Them, Queen) == 1) {
        const int bonusFactor = pos.count(Us, Queen) == 0 ? 2 : 1;
        const Square qs = lowestSquare(pos.pieces(Them, Queen));
        const Bitboard safeSquares = mobilityZone[Us] & ~pos.pieces(Us, Pawn) & ~stronglyProtected;

        // Knight attacks are symmetric, so those from the queen's square are the squares from
        // which a knight would hit it.
        const Bitboard knightHits = attackMap[Us][Knight] & attacksFrom<Knight>(qs, 0);
        score += KnightOnQueen * (bonusFactor * popcount(knightHits & safeSquares));

        const Bitboard sliderHits = (attackMap[Us][Bishop] & attacksFrom<Bishop>(qs, pos.pieces())) |
                                    (attackMap[Us][Rook] & attacksFrom<Rook>(qs, pos.pieces()));
        // The arriving slider accounts for one of our attacks, so a double attack means another
        // piece backs it up there.
        score += SliderOnQueen * (bonusFactor * popcount(sliderHits & safeSquares & doubleAttackMap[Us]));
    }

    if constexpr (Trace) trace->set(TermThreats, Us, score);
    return score;
}

template <bool Trace>
template <Color Us>
PhaseScore Evaluator<Trace>::space() const {
    constexpr Color Them = ~Us;
    constexpr Direction Down = pawnPush(Them);
    constexpr Bitboard Area = CenterFiles & (Us == White ? RankMask(1) | RankMask(2) | RankMask(3)
                                                         : RankMask(6) | RankMask(5) | RankMask(4));

    PhaseScore score = ZeroScore;
    if (pos.nonPawnMaterial() >= SpaceMaterialFloor) {
        const Bitboard safe = Area & ~pos.pieces(Us, Pawn) & ~attackMap[Them][Pawn];
        const Bitboard pawns = pos.pieces(Us, Pawn);
        const Bitboard behind = pawns | shiftBoard<Down>(pawns) | shiftBoard<Down>(shiftBoard<Down>(pawns));
        // Safe squares up to two steps behind an own pawn count a second time unless the enemy
        // attacks them.
        const int bonus = popcount(safe) + popcount(behind & safe & ~attackMap[Them][AllPieces]);
        const int weight = pos.countAll(Us) - 3 + std::min(int(pe->blockedPawnCount), 9);
        // Multiplying first keeps precision: bonus 13 and weight 16 - 3 + 2 = 15 give 13 * 225 /
        // 16 = 182, midgame only.
        score = makeScore(bonus * weight * weight / 16, 0);
    }

    if constexpr (Trace) trace->set(TermSpace, Us, score);
    return score;
}

// Each colour and trace variant is instantiated because the bodies are visible only in this source
// file.
template PhaseScore Evaluator<false>::threats<White>() const;
template PhaseScore Evaluator<false>::threats<Black>() const;
template PhaseScore Evaluator<true>::threats<White>() const;
template PhaseScore Evaluator<true>::threats<Black>() const;
template PhaseScore Evaluator<false>::space<White>() const;
template PhaseScore Evaluator<false>::space<Black>() const;
template PhaseScore Evaluator<true>::space<White>() const;
template PhaseScore Evaluator<true>::space<Black>() const;

} // namespace Brantoxel::Eval
