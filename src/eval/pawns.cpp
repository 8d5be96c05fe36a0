/*
 * Scores pawn structure and king shelter, keeping the results in a table record found by pawn key.
 * A probe returns a matching record at once; otherwise it evaluates White, then Black, and each
 * pass also leaves attack maps and passed pawn candidates for later evaluation terms. Shelter
 * depends on the king square and castling rights as well as the pawns, so it is computed
 * separately. It reads the enemy pawn attack map from the record, so the probe has to come first.
 */
#include "eval/pawns.h"

#include <algorithm>

#include "core/attacks.h"
#include "core/bitboard.h"
#include "position/position.h"

namespace Brantoxel::Eval {

namespace {

constexpr PhaseScore S(int mg, int eg) { return makeScore(mg, eg); }

// [relative rank]
constexpr int ConnectedRankBase[8] = {0, 5, 7, 11, 23, 48, 87, 0};

constexpr PhaseScore DoubledEarly = S(20, 7);
constexpr PhaseScore Isolated = S(3, 15);
constexpr PhaseScore WeakUnopposed = S(13, 24);
constexpr PhaseScore Backward = S(9, 22);
constexpr PhaseScore Doubled = S(13, 51);
constexpr PhaseScore WeakLever = S(4, 58);

// [relative rank - 4]: a blocked pawn on the fifth or sixth rank
constexpr PhaseScore BlockedPawnBonus[2] = {S(-17, -6), S(-9, 2)};

// [file distance from the edge][relative rank], middlegame only
constexpr int ShelterBonus[4][8] = {
    {-5, 82, 92, 54, 36, 22, 28, 0},
    {-44, 63, 33, -50, -30, -12, -62, 0},
    {-11, 77, 22, -6, 31, 8, -45, 0},
    {-39, -12, -29, -50, -43, -68, -164, 0},
};

// [file distance from the edge][relative rank of the enemy pawn], middlegame only
constexpr int StormPenalty[4][8] = {
    {87, -288, -168, 96, 47, 44, 46, 0},
    {42, -25, 120, 45, 34, -9, 24, 0},
    {-8, 51, 167, 35, -4, -16, -12, 0},
    {-17, -13, 100, 4, 9, -16, -31, 0},
};

// [relative rank of the enemy pawn]: a storming pawn that our pawn blocks
constexpr PhaseScore BlockedStormPenalty[8] = {S(0, 0), S(0, 0), S(75, 78), S(-8, 16),
                                               S(-6, 10), S(-6, 6), S(0, 2), S(0, 0)};

// [no own pawn on the king's file][no enemy pawn on it]
constexpr PhaseScore KingFilePenalty[2][2] = {{S(-21, 10), S(-7, 1)}, {S(0, -3), S(9, -4)}};

template <Color Us>
Bitboard doublePawnAttacks(Bitboard pawns) {
    constexpr Direction Left = Us == White ? NorthWest : SouthWest;
    constexpr Direction Right = Us == White ? NorthEast : SouthEast;
    return shiftBoard<Left>(pawns) & shiftBoard<Right>(pawns);
}

// Fills the slots of one colour in the record and returns its structure score. The blocked pawn
// count is added to rather than set, since both colours share it, so the caller must zero it
// beforehand.
template <Color Us>
PhaseScore evaluatePawns(const Position& pos, PawnRecord& e) {
    constexpr Color Them = ~Us;
    constexpr Direction Up = pawnPush(Us);
    constexpr Direction Down = pawnPush(Them);

    Bitboard ourPawns = pos.pieces(Us, Pawn);
    Bitboard theirPawns = pos.pieces(Them, Pawn);
    Bitboard theirAttacks = pawnAttacksBoard<Them>(theirPawns);
    Bitboard theirDoubleAttacks = doublePawnAttacks<Them>(theirPawns);

    e.passedCandidates[Us] = 0;
    // The slot may still hold a shelter score for another pawn structure; no king stands on this
    // square, so the old value is not tied to a real one.
    e.shelterKingSquare[Us] = SquareNone;
    e.pawnAttackMap[Us] = e.futureAttackSpan[Us] = pawnAttacksBoard<Us>(ourPawns);
    e.blockedPawnCount += popcount(shiftBoard<Up>(ourPawns) & (theirPawns | theirDoubleAttacks));

    // Our pawns standing right behind a square the enemy pawns hold or hit:
    // a doubled pawn with none of these cannot hope to undouble by a capture.
    bool canUndouble = ourPawns & shiftBoard<Down>(theirPawns | theirAttacks);

    PhaseScore score = ZeroScore;
    for (Bitboard b = ourPawns; b;) {
        Square s = popLowest(b);
        int r = relativeRank(Us, s);

        // Pawns never stand on the first or last rank, so the steps to s + Up and s - Up stay on
        // the board.
        Bitboard opposed = theirPawns & forwardFileBoard(Us, s);
        Bitboard blocked = theirPawns & bit(s + Up);
        Bitboard stoppers = theirPawns & passedPawnSpan(Us, s);
        Bitboard lever = theirPawns & pawnAttacks(Us, s);
        Bitboard leverPush = theirPawns & pawnAttacks(Us, s + Up);
        bool doubled = ourPawns & bit(s - Up);
        Bitboard neighbours = ourPawns & adjacentFilesBoard(s);
        Bitboard phalanx = neighbours & RankMask(rankOf(s));
        Bitboard support = neighbours & RankMask(rankOf(s - Up));

        if (doubled && !canUndouble) score -= DoubledEarly;

        // Backward means that no neighbour is level or behind and that an enemy pawn blocks or
        // attacks the next square. A pawn without neighbours can also qualify, but the scoring
        // branches below test for isolation first.
        bool backward = !(neighbours & ~forwardRanksBoard(Us, s)) && (blocked || leverPush);

        if (!backward && !blocked) e.futureAttackSpan[Us] |= pawnAttackSpan(Us, s);

        // Three ways to qualify: the only stoppers, if any, are pawns it can capture; they only
        // guard the next square and the phalanx at least matches them; or the sole stopper is the
        // blocker and a supporter can step up. For the last, a white pawn on e5 facing e6 needs,
        // say, a d4 pawn with d5 free of enemy pawns and not doubly attacked.
        bool passed = (stoppers == lever) ||
                      (stoppers == leverPush && popcount(phalanx) >= popcount(leverPush)) ||
                      (stoppers == blocked && r >= 4 && (shiftBoard<Up>(support) & ~(theirPawns | theirDoubleAttacks)));
        // Of several own pawns on a file, only the foremost can be a candidate.
        passed = passed && !(ourPawns & forwardFileBoard(Us, s));
        if (passed) e.passedCandidates[Us] |= bit(s);

        if (support | phalanx) {
            // An unopposed phalanx pawn at r = 4 without support gets v = 23 * 3 = 69, and 69 * 2
            // / 4 = 34 in the endgame. The endgame share is zero at r = 2 and negative at r = 1.
            int v = ConnectedRankBase[r] * (2 + bool(phalanx) - bool(opposed)) + 22 * popcount(support);
            score += makeScore(v, v * (r - 2) / 4);
        } else if (!neighbours) {
            // An opposed isolated pawn with an own pawn behind it takes the Doubled penalty
            // instead of Isolated, provided the enemy has no pawns on the adjacent files.
            if (opposed && (ourPawns & forwardFileBoard(Them, s)) && !(theirPawns & adjacentFilesBoard(s)))
                score -= Doubled;
            else
                score -= Isolated + WeakUnopposed * !opposed;
        } else if (backward) {
            score -= Backward + WeakUnopposed * (!opposed && bool(~(FileABoard | FileHBoard) & bit(s)));
        }

        if (!support) score -= Doubled * doubled + WeakLever * moreThanOne(lever);

        // The blocker stands one rank further on and cannot be on the last rank, so r is at most 5
        // and the index stays within 0..1.
        if (blocked && r >= 4) score += BlockedPawnBonus[r - 4];
    }
    return score;
}

template <Color Us>
PhaseScore shelter(const PawnRecord& e, const Position& pos, Square k) {
    constexpr Color Them = ~Us;

    Bitboard inFront = pos.pieces(Pawn) & ~forwardRanksBoard(Them, k);
    // Pawns that enemy pawns attack do not count as shield.
    Bitboard ours = inFront & pos.pieces(Us) & ~e.pawnAttackMap[Them];
    Bitboard theirs = inFront & pos.pieces(Them);

    // The pawn of a file nearest our first rank: the shield for ours, the
    // most dangerous attacker for theirs.
    auto rearmost = [](Bitboard b) { return Us == White ? lowestSquare(b) : highestSquare(b); };

    PhaseScore bonus = makeScore(5, 5);
    // Clamping keeps all three files on the board: a king on the a-file is judged on files a to c.
    int center = std::clamp(fileOf(k), 1, 6);
    for (int f = center - 1; f <= center + 1; ++f) {
        Bitboard b = ours & FileMask(f);
        // Rank 0 stands for no pawn on the file, which is why column 0 of the tables holds real
        // values.
        int ourRank = b ? relativeRank(Us, rearmost(b)) : 0;
        b = theirs & FileMask(f);
        int theirRank = b ? relativeRank(Us, rearmost(b)) : 0;

        int d = std::min(f, 7 - f);
        bonus += makeScore(ShelterBonus[d][ourRank], 0);
        // Without the test for a non-zero ourRank, a file with no pawn of ours and an enemy pawn
        // at rank 1 would pass as blocked.
        if (ourRank && ourRank == theirRank - 1)
            bonus -= BlockedStormPenalty[theirRank];
        else
            bonus -= makeScore(StormPenalty[d][theirRank], 0);
    }

    Bitboard kingFile = FileMask(fileOf(k));
    // Each index is 1 when that side has no pawn on the file. Negative entries raise the bonus:
    // with both pawns present, subtracting S(-21, 10) adds 21 in the middlegame.
    bonus -= KingFilePenalty[!(pos.pieces(Us, Pawn) & kingFile)][!(pos.pieces(Them, Pawn) & kingFile)];
    return bonus;
}

template <Color Us>
PhaseScore computeShelter(PawnRecord& e, const Position& pos) {
    Square k = pos.kingSquare(Us);
    // The king square and castling rights are stored beside the score because the result holds
    // only for them.
    e.shelterKingSquare[Us] = k;
    e.shelterCastling[Us] = pos.castlingRights() & castlingRightsOf(Us);

    // A king that can still castle is judged by the better of its present
    // shelter and the one it could castle into.
    PhaseScore best = shelter<Us>(e, pos, k);
    if (pos.canCastle(KingSides & castlingRightsOf(Us))) {
        PhaseScore s = shelter<Us>(e, pos, relativeSquare(Us, SqG1));
        if (midgamePart(s) > midgamePart(best)) best = s;
    }
    if (pos.canCastle(QueenSides & castlingRightsOf(Us))) {
        PhaseScore s = shelter<Us>(e, pos, relativeSquare(Us, SqC1));
        if (midgamePart(s) > midgamePart(best)) best = s;
    }

    Bitboard pawns = pos.pieces(Us, Pawn);
    // The starting value also caps the distance, so having no pawns costs 16 * 6 = 96 in the
    // endgame, while a nearest pawn three steps away costs 48.
    int minPawnDist = 6;
    if (pawns & StepAttackTable[King][k])
        minPawnDist = 1;
    else
        for (Bitboard b = pawns; b;) minPawnDist = std::min(minPawnDist, distance(k, popLowest(b)));

    return e.cachedShelterScore[Us] = best - makeScore(0, 16 * minPawnDist);
}

} // namespace

void PawnTable::clear() { std::fill_n(entries.get(), Size, PawnRecord{}); }

// The reference points into the table, so a later probe that lands on the same slot with another
// key overwrites what it shows.
PawnRecord& probePawns(const Position& pos, PawnTable& table) {
    PawnRecord& e = *table.entryFor(pos.pawnKey());
    if (e.entryKey == pos.pawnKey()) return e;

    e.entryKey = pos.pawnKey();
    e.blockedPawnCount = 0;
    e.pawnScore[White] = evaluatePawns<White>(pos, e);
    e.pawnScore[Black] = evaluatePawns<Black>(pos, e);
    return e;
}

PhaseScore refreshShelter(PawnRecord& e, const Position& pos, Color c) {
    return c == White ? computeShelter<White>(e, pos) : computeShelter<Black>(e, pos);
}

// Unlike refreshShelter, this leaves the record unchanged, ignores castling and pawn distance, and
// accepts any square k as the king's place.
PhaseScore shelterScore(const PawnRecord& e, const Position& pos, Color c, Square k) {
    return c == White ? shelter<White>(e, pos, k) : shelter<Black>(e, pos, k);
}

} // namespace Brantoxel::Eval
