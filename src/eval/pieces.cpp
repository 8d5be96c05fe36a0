// Attack information and the terms of knights, bishops, rooks and queens:
// mobility, outposts, king-zone pressure, bishop/pawn harmony, open files
// and pinned queens.

#include <algorithm>

#include "eval/evaluator.h"

namespace Brantoxel::Eval {

namespace {

// Builds each colour's attack maps, mobility zone and king zone, then scores the knights, bishops,
// rooks and queens against them one piece at a time. pieceTermsBothSides drives this, and
// initAttackInfo must run for both colours first: a colour's piece loop reads the enemy's king
// zone and king attacks, and its own attacker counters are set by the other colour's
// initialisation. The loops extend the attack and double-attack maps as they go and gather
// mobility apart from the score they return. The combined result is White minus Black.
constexpr PhaseScore S(int mg, int eg) { return makeScore(mg, eg); }

// [piece type - Knight][reachable squares]
constexpr PhaseScore MobilityTable[4][28] = {
    {S(-62, -79), S(-53, -57), S(-12, -31), S(-3, -17), S(3, 7), S(12, 13), S(21, 16), S(28, 21), S(37, 26)},
    {S(-47, -59), S(-20, -25), S(14, -8), S(29, 12), S(39, 21), S(53, 40), S(53, 56), S(60, 58), S(62, 65),
     S(69, 72), S(78, 78), S(83, 87), S(91, 88), S(96, 98)},
    {S(-60, -82), S(-24, -15), S(0, 17), S(3, 43), S(4, 72), S(14, 100), S(20, 102), S(30, 122), S(41, 133),
     S(41, 139), S(41, 153), S(45, 160), S(57, 165), S(58, 170), S(67, 175)},
    {S(-29, -49), S(-16, -29), S(-8, -8), S(-8, 17), S(18, 39), S(25, 54), S(23, 59), S(37, 73), S(41, 76),
     S(54, 95), S(65, 95), S(68, 101), S(69, 124), S(70, 128), S(70, 132), S(70, 133), S(71, 136), S(72, 140),
     S(74, 147), S(76, 149), S(90, 153), S(104, 169), S(105, 171), S(106, 171), S(112, 178), S(114, 185),
     S(114, 187), S(119, 221)}};

// [piece type]
constexpr int KingZoneWeight[PieceTypeCount] = {0, 0, 81, 52, 44, 10, 0, 0};

// [edge distance of the bishop's file]
constexpr PhaseScore BishopPawnPenalty[4] = {S(3, 8), S(3, 9), S(2, 8), S(3, 8)};

constexpr PhaseScore RookOnSemiOpenFile = S(19, 6);
constexpr PhaseScore RookOnOpenFile = S(47, 26);
// Stored positive and subtracted where it is used, as are TrappedRook, the protector values, the
// bishop pawn penalties and WeakQueen.
constexpr PhaseScore RookOnClosedFile = S(10, 5);
constexpr PhaseScore TrappedRook = S(55, 13);
constexpr PhaseScore RookOnKingZoneFile = S(16, 0);
constexpr PhaseScore BishopOnKingZone = S(24, 0);
constexpr PhaseScore KnightOutpost = S(57, 38);
constexpr PhaseScore BishopOutpost = S(31, 24);
constexpr PhaseScore ReachableOutpost = S(31, 22);
constexpr PhaseScore UncontestedOutpost = S(1, 10);
constexpr PhaseScore MinorBehindPawn = S(18, 3);
constexpr PhaseScore KnightProtector = S(8, 9);
constexpr PhaseScore BishopProtector = S(6, 9);
constexpr PhaseScore BishopXRayPawns = S(4, 5);
constexpr PhaseScore LongDiagonalBishop = S(45, 0);
constexpr PhaseScore WeakQueen = S(56, 15);
// A Chess960 bishop walled in its corner by its own pawn; worse still when
// that pawn cannot move.
constexpr PhaseScore CorneredBishop = S(150, 150);
constexpr PhaseScore CorneredBishopBlocked = S(200, 200);

// Ranks count from 0, so this is the fourth to sixth rank as seen from Us: masks 3, 4, 5 for White
// and 4, 3, 2 for Black.
template <Color Us>
constexpr Bitboard OutpostRanks = Us == White ? RankMask(3) | RankMask(4) | RankMask(5)
                                              : RankMask(4) | RankMask(3) | RankMask(2);

} // namespace

template <bool Trace>
template <Color Us>
void Evaluator<Trace>::initAttackInfo() {
    constexpr Color Them = ~Us;
    constexpr Direction Down = pawnPush(Them);
    constexpr Bitboard LowRanks = Us == White ? RankMask(1) | RankMask(2) : RankMask(6) | RankMask(5);

    const Square ksq = pos.kingSquare(Us);
    const Bitboard pawnDoubles = pawnDoubleAttacks<Us>(pos.pieces(Us, Pawn));

    // Pawns that cannot move or have not yet left home only get in the way.
    Bitboard stuckPawns = pos.pieces(Us, Pawn) & (shiftBoard<Down>(pos.pieces()) | LowRanks);
    // Own pieces other than those removed here stay in the zone, so a bishop guarding its own
    // unpinned knight still gets mobility for that square.
    mobilityZone[Us] = ~(stuckPawns | pos.pieces(Us, King, Queen) | pos.blockersForKing(Us) | pe->pawnAttackMap[Them]);

    attackMap[Us][King] = attacksFrom<King>(ksq, 0);
    attackMap[Us][Pawn] = pe->pawnAttackMap[Us];
    // Assigned rather than OR-ed, which starts the union afresh, so it has to happen before
    // pieceTerms adds its pieces.
    attackMap[Us][AllPieces] = attackMap[Us][King] | attackMap[Us][Pawn];
    doubleAttackMap[Us] = pawnDoubles | (attackMap[Us][King] & attackMap[Us][Pawn]);

    // An edge king is given the zone of a king one step inside the board.
    Square centre = makeSquare(std::clamp(fileOf(ksq), 1, 6), std::clamp(rankOf(ksq), 1, 6));
    // A king on h1 (file 7, rank 0) is clamped to g2 and gets the nine squares f1 to h3 instead of
    // four.
    kingZone[Us] = attacksFrom<King>(centre, 0) | bit(centre);
    // Counts zone squares hit by enemy pawns, not the pawns themselves. It must precede the
    // trimming below, or a hit on a square that two own pawns cover would be lost.
    kingZoneAttackers[Them] = popcount(kingZone[Us] & pe->pawnAttackMap[Them]);
    kingZone[Us] &= ~pawnDoubles;
    kingZoneAttackWeight[Them] = kingAdjacentAttacks[Them] = 0;
}

template <bool Trace>
template <Color Us, PieceType T>
PhaseScore Evaluator<Trace>::pieceTerms() {
    constexpr Color Them = ~Us;
    constexpr Direction Up = pawnPush(Us), Down = pawnPush(Them);

    const Square ksq = pos.kingSquare(Us);
    const Bitboard targets = pos.pieces(Them) & ~pos.pieces(Pawn);
    // An outpost needs a friendly pawn guarding it or a pawn of either colour directly in front of
    // it, and must lie outside the span enemy pawns may still attack.
    const Bitboard outposts = OutpostRanks<Us> &
                              (pe->pawnAttackMap[Us] | shiftBoard<Down>(pos.pieces(Pawn))) &
                              ~pe->futureAttackSpan[Them];
    PhaseScore score = ZeroScore;

    for (Bitboard pieces = pos.pieces(Us, T); pieces;) {
        const Square s = popLowest(pieces);
        const Bitboard sq = bit(s);

        Bitboard b;
        // Queens of both colours are taken out of the occupancy so that bishops see through them;
        // rooks also see through friendly rooks, so doubled rooks support each other along the
        // file.
        if constexpr (T == Bishop) b = attacksFrom<Bishop>(s, pos.pieces() ^ pos.pieces(Queen));
        else if constexpr (T == Rook)
            b = attacksFrom<Rook>(s, pos.pieces() ^ pos.pieces(Queen) ^ pos.pieces(Us, Rook));
        else b = attacksFrom<T>(s, pos.pieces());
        // A piece shielding its king keeps only the attacks along that line. A shielding knight
        // keeps none, since no knight move stays on the line, and so scores the zero-mobility
        // entry.
        if (pos.blockersForKing(Us) & sq) b &= lineThrough(ksq, s);

        // Must come before AllPieces takes in b; afterwards every square of b would look doubly
        // attacked.
        doubleAttackMap[Us] |= attackMap[Us][AllPieces] & b;
        attackMap[Us][T] |= b;
        attackMap[Us][AllPieces] |= b;

        if (b & kingZone[Them]) {
            kingZoneAttackers[Us]++;
            kingZoneAttackWeight[Us] += KingZoneWeight[T];
            // Measured against the squares next to the real king, not the clamped zone: for a king
            // on h1 only g1, g2 and h2 count.
            kingAdjacentAttacks[Us] += popcount(b & attackMap[Them][King]);
        } else if (T == Rook && (FileMask(fileOf(s)) & kingZone[Them]))
            score += RookOnKingZoneFile;
        else if (T == Bishop && (attacksFrom<Bishop>(s, pos.pieces(Pawn)) & kingZone[Them]))
            score += BishopOnKingZone;

        const int mobility = popcount(b & mobilityZone[Us]);
        // The count cannot pass the row's last filled entry: at most 8 for a knight, 13 for a
        // bishop, 14 for a rook and 27 for a queen.
        mobilityScore[Us] += MobilityTable[T - Knight][mobility];

        if constexpr (T == Knight || T == Bishop) {
            if constexpr (T == Knight) {
                const Bitboard half = (sq & QueenSide) ? QueenSide : KingSide;
                // A knight on a flank outpost with nothing but pawns to hit, and at most one enemy
                // piece on that half, is paid by the pawns there instead. With five pawns it gets
                // (5, 50) rather than (57, 38).
                if ((outposts & sq) && !(sq & CenterFiles) && !(b & targets) && !moreThanOne(targets & half))
                    score += UncontestedOutpost * popcount(pos.pieces(Pawn) & half);
                else if (outposts & sq)
                    score += KnightOutpost;
                else if (b & outposts & ~pos.pieces(Us))
                    score += ReachableOutpost;
            } else if (outposts & sq)
                score += BishopOutpost;

            if (shiftBoard<Down>(pos.pieces(Pawn)) & sq) score += MinorBehindPawn;

            score -= (T == Knight ? KnightProtector : BishopProtector) * distance(ksq, s);

            if constexpr (T == Bishop) {
                const Bitboard blocked = pos.pieces(Us, Pawn) & shiftBoard<Down>(pos.pieces());
                const Bitboard sameColour = (DarkSquares & sq) ? DarkSquares : ~DarkSquares;
                const int same = popcount(pos.pieces(Us, Pawn) & sameColour);
                // Zero when a pawn guards the bishop and no own centre-file pawn is blocked, which
                // cancels the penalty. An unguarded bishop with one such blocked pawn has factor
                // 2, so five pawns on its colour charge the file's penalty ten times.
                const int factor = !(attackMap[Us][Pawn] & sq) + popcount(blocked & CenterFiles);
                score -= BishopPawnPenalty[edgeDistance(fileOf(s))] * (same * factor);
                // The empty occupancy makes the diagonals run through everything, so enemy pawns
                // count even behind other pieces.
                score -= BishopXRayPawns * popcount(attacksFrom<Bishop>(s, 0) & pos.pieces(Them, Pawn));
                // Only pawns block here. From b2 the bishop reaches both d4 and e5, but a pawn on
                // d4 ends the ray there and leaves one centre square, which is not enough.
                if (moreThanOne(attacksFrom<Bishop>(s, pos.pieces(Pawn)) & CenterSquares))
                    score += LongDiagonalBishop;

                if (pos.isChess960() && (s == relativeSquare(Us, SqA1) || s == relativeSquare(Us, SqH1))) {
                    // The corner's only diagonal exit: b2 for a white bishop on a1, g7 for a black
                    // one on h8. The square beyond decides whether the pawn can step away.
                    const Square wall = s + (fileOf(s) == 0 ? East : West) + Up;
                    if (pos.pieceOn(wall) == makePiece(Us, Pawn))
                        score -= pos.isEmpty(wall + Up) ? CorneredBishop : CorneredBishopBlocked;
                }
            }
        }

        if constexpr (T == Rook) {
            const Bitboard file = FileMask(fileOf(s));
            if (!(pos.pieces(Us, Pawn) & file))
                score += (pos.pieces(Them, Pawn) & file) ? RookOnSemiOpenFile : RookOnOpenFile;
            else {
                if (pos.pieces(Us, Pawn) & shiftBoard<Down>(pos.pieces()) & file) score -= RookOnClosedFile;
                // A rook hemmed in on the king's side of the board; worse
                // when castling can no longer free it.
                const int kf = fileOf(ksq);
                // The equality asks for a rook on the outer side of its king. King on f1 and rook
                // on h1 give false == false, so it matches; without castling rights the charge
                // doubles to (110, 26). A rook on a file without own pawns never gets this far.
                if (mobility <= 3 && ((kf < 4) == (fileOf(s) < kf)))
                    score -= TrappedRook * (1 + !pos.canCastle(castlingRightsOf(Us)));
            }
        }

        if constexpr (T == Queen) {
            Bitboard pinners;
            // Only rooks and bishops are passed as attackers, so a line from an enemy queen does
            // not count. The charge falls at most once per queen, and pinners is filled but not
            // read.
            if (pos.findSliderBlockers(pos.pieces(Them, Rook, Bishop), s, pinners)) score -= WeakQueen;
        }
    }

    // The cast relies on the trace terms of these pieces having the same numbers as the piece
    // types. Mobility is not in this score; it is traced separately.
    if constexpr (Trace) trace->set(TraceTerm(T), Us, score);
    return score;
}

template <bool Trace>
PhaseScore Evaluator<Trace>::pieceTermsBothSides() {
    initAttackInfo<White>();
    initAttackInfo<Black>();
    PhaseScore score = pieceTerms<White, Knight>() - pieceTerms<Black, Knight>();
    score += pieceTerms<White, Bishop>() - pieceTerms<Black, Bishop>();
    score += pieceTerms<White, Rook>() - pieceTerms<Black, Rook>();
    score += pieceTerms<White, Queen>() - pieceTerms<Black, Queen>();
    if constexpr (Trace) trace->set(TermMobility, mobilityScore[White], mobilityScore[Black]);
    return score + mobilityScore[White] - mobilityScore[Black];
}

// The template body lives in this source file, so both trace variants are instantiated here for
// callers elsewhere. The helpers it calls are instantiated along with it.
template PhaseScore Evaluator<false>::pieceTermsBothSides();
template PhaseScore Evaluator<true>::pieceTermsBothSides();

} // namespace Brantoxel::Eval
