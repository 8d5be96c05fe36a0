// King safety: the pawn shelter plus a danger count built from attacks on
// the king zone, safe checks, pins and pressure on the king's flank, turned
// into a penalty that grows with the square of the danger.

#include "eval/evaluator.h"

namespace Brantoxel::Eval {

namespace {

constexpr PhaseScore S(int mg, int eg) { return makeScore(mg, eg); }

// [piece type][more than one safe check]
constexpr int SafeCheckWeight[PieceTypeCount][2] = {
    {}, {}, {803, 1292}, {639, 974}, {1087, 1878}, {759, 1132}, {}, {}};

constexpr Bitboard FilesAToC = FileMask(0) | FileMask(1) | FileMask(2);
constexpr Bitboard FilesCToF = CenterFiles;
constexpr Bitboard FilesFToH = FileMask(5) | FileMask(6) | FileMask(7);

// [file of the king]
constexpr Bitboard KingFlankMask[8] = {FilesAToC, QueenSide, QueenSide, FilesCToF,
                                       FilesCToF, KingSide,  KingSide,  FilesFToH};

constexpr PhaseScore PawnlessFlank = S(17, 95);
constexpr PhaseScore FlankAttacks = S(8, 0);

} // namespace

template <bool Trace>
template <Color Us>
PhaseScore Evaluator<Trace>::kingSafety() const {
    constexpr Color Them = ~Us;
    constexpr Bitboard Camp = Us == White ? ~(RankMask(5) | RankMask(6) | RankMask(7))
                                          : ~(RankMask(0) | RankMask(1) | RankMask(2));

    const Square ksq = pos.kingSquare(Us);
    PhaseScore score = cachedShelter(*pe, pos, Us);

    // Attacked by Them and defended at most once, and then only by our king
    // or queen.
    const Bitboard weak = attackMap[Them][AllPieces] & ~doubleAttackMap[Us] &
                          (~attackMap[Us][AllPieces] | attackMap[Us][King] | attackMap[Us][Queen]);
    const Bitboard safe = ~pos.pieces(Them) & (~attackMap[Us][AllPieces] | (weak & doubleAttackMap[Them]));

    const Bitboard lines = attacksFrom<Rook>(ksq, pos.pieces() ^ pos.pieces(Us, Queen));
    const Bitboard diagonals = attacksFrom<Bishop>(ksq, pos.pieces() ^ pos.pieces(Us, Queen));

    int kingDanger = 0;
    Bitboard unsafeChecks = 0;

    const Bitboard rookChecks = lines & attackMap[Them][Rook] & safe;
    if (rookChecks) kingDanger += SafeCheckWeight[Rook][moreThanOne(rookChecks)];
    else unsafeChecks |= lines & attackMap[Them][Rook];

    // A queen check from a square that also gives a rook check, or that our
    // queen defends, adds nothing new.
    const Bitboard queenChecks = (lines | diagonals) & attackMap[Them][Queen] & safe &
                                 ~(attackMap[Us][Queen] | rookChecks);
    if (queenChecks) kingDanger += SafeCheckWeight[Queen][moreThanOne(queenChecks)];

    const Bitboard bishopChecks = diagonals & attackMap[Them][Bishop] & safe & ~queenChecks;
    if (bishopChecks) kingDanger += SafeCheckWeight[Bishop][moreThanOne(bishopChecks)];
    else unsafeChecks |= diagonals & attackMap[Them][Bishop];

    const Bitboard knightChecks = attacksFrom<Knight>(ksq, 0) & attackMap[Them][Knight];
    if (knightChecks & safe) kingDanger += SafeCheckWeight[Knight][moreThanOne(knightChecks & safe)];
    else unsafeChecks |= knightChecks;

    const Bitboard flank = KingFlankMask[fileOf(ksq)] & Camp;
    const Bitboard flankAttacked = flank & attackMap[Them][AllPieces];
    const int flankAttack = popcount(flankAttacked) + popcount(flankAttacked & doubleAttackMap[Them]);
    const int flankDefense = popcount(flank & attackMap[Us][AllPieces]);

    kingDanger += kingZoneAttackers[Them] * kingZoneAttackWeight[Them]
                + 183 * popcount(kingZone[Us] & weak)
                + 148 * popcount(unsafeChecks)
                + 98 * popcount(pos.blockersForKing(Us))
                + 69 * kingAdjacentAttacks[Them]
                + 3 * flankAttack * flankAttack / 8
                + midgamePart(mobilityScore[Them] - mobilityScore[Us])
                - 873 * !pos.count(Them, Queen)
                - 100 * bool(attackMap[Us][Knight] & attackMap[Us][King])
                - 6 * midgamePart(score) / 8
                - 4 * flankDefense
                + 37;

    if (kingDanger > 100) score -= makeScore(kingDanger * kingDanger / 4096, kingDanger / 16);
    if (!(pos.pieces(Pawn) & KingFlankMask[fileOf(ksq)])) score -= PawnlessFlank;
    score -= FlankAttacks * flankAttack;

    if constexpr (Trace) trace->set(TermKingSafety, Us, score);
    return score;
}

template PhaseScore Evaluator<false>::kingSafety<White>() const;
template PhaseScore Evaluator<false>::kingSafety<Black>() const;
template PhaseScore Evaluator<true>::kingSafety<White>() const;
template PhaseScore Evaluator<true>::kingSafety<Black>() const;

} // namespace Brantoxel::Eval
