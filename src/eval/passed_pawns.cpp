// Passed pawns: a bonus by rank, raised in the endgame by king proximity
// and by how freely the pawn can run to promotion.

#include <algorithm>

#include "eval/evaluator.h"

namespace Brantoxel::Eval {

namespace {

constexpr PhaseScore S(int mg, int eg) { return makeScore(mg, eg); }

// [relative rank]
constexpr PhaseScore PassedRankBonus[8] = {S(0, 0),     S(7, 27),    S(16, 32),   S(17, 40),
                                           S(64, 71),   S(170, 174), S(278, 262), S(0, 0)};

constexpr PhaseScore PassedPawnFile = S(11, 8);

} // namespace

// Takes the candidates from the pawn record, drops blocked ones that no neighbour can help, then
// scores each remaining pawn by rank, king distances and path safety. Both pe and the attack maps
// must already be filled for this position.
template <bool Trace>
template <Color Us>
PhaseScore Evaluator<Trace>::passedPawns() const {
    constexpr Color Them = ~Us;
    constexpr Direction Up = pawnPush(Us), Down = pawnPush(Them);

    Bitboard candidates = pe->passedCandidates[Us];
    const Bitboard blockedPassers = candidates & shiftBoard<Down>(pos.pieces(Them, Pawn));
    if (blockedPassers) {
        // A blocked candidate still counts when a neighbour can advance
        // beside it and offer to trade itself off.
        const Bitboard support = shiftBoard<Up>(pos.pieces(Us, Pawn)) & ~pos.pieces(Them) &
                                 (~doubleAttackMap[Them] | attackMap[Us][AllPieces]);
        // Support squares shift sideways onto the pawn they help: with a passer on e5 blocked on
        // e6, a d4 pawn able to reach d5 shifts east to e5 and keeps it.
        candidates &= ~blockedPassers | shiftBoard<West>(support) | shiftBoard<East>(support);
    }

    const Square ourKing = pos.kingSquare(Us), theirKing = pos.kingSquare(Them);
    PhaseScore score = ZeroScore;

    while (candidates) {
        const Square s = popLowest(candidates);
        const int r = relativeRank(Us, s);
        PhaseScore bonus = PassedRankBonus[r];

        if (r >= 3) {
            // The weight is 2, 7, 12 and 17 for r = 3 to 6; below 3 it would turn negative, hence
            // the test above.
            const int w = 5 * r - 13;
            const Square block = s + Up;

            bonus += makeScore(0, (std::min(distance(theirKing, block), 5) * 19 / 4 -
                                   2 * std::min(distance(ourKing, block), 5)) * w);
            // At r = 6 the block square is on the last rank, so a further step would leave the
            // board.
            if (r != 6) bonus -= makeScore(0, std::min(distance(ourKing, block + Up), 5) * w);

            if (pos.isEmpty(block)) {
                const Bitboard toQueen = forwardFileBoard(Us, s);
                Bitboard unsafe = passedPawnSpan(Us, s);
                const Bitboard behind = forwardFileBoard(Them, s) & pos.pieces(Rook, Queen);

                // An enemy rook or queen behind the pawn leaves the full span unsafe; otherwise
                // only squares the enemy attacks or occupies count.
                if (!(pos.pieces(Them) & behind)) unsafe &= attackMap[Them][AllPieces] | pos.pieces(Them);

                // The strictest test comes first because the first match wins. At r = 5, a safe
                // path with uncovered unsafe squares beside it gives 17, or 22 with the extra 5
                // below, times 12.
                int k = !unsafe                                ? 36
                      : !(unsafe & ~attackMap[Us][Pawn])       ? 30
                      : !(unsafe & toQueen)                    ? 17
                      : !(unsafe & bit(block))                 ? 7
                                                               : 0;
                if ((pos.pieces(Us) & behind) || (attackMap[Us][AllPieces] & bit(block))) k += 5;
                bonus += makeScore(k * w, k * w);
            }
        }
        score += bonus - PassedPawnFile * edgeDistance(fileOf(s));
    }

    if constexpr (Trace) trace->set(TermPassed, Us, score);
    return score;
}

template PhaseScore Evaluator<false>::passedPawns<White>() const;
template PhaseScore Evaluator<false>::passedPawns<Black>() const;
template PhaseScore Evaluator<true>::passedPawns<White>() const;
template PhaseScore Evaluator<true>::passedPawns<Black>() const;

} // namespace Brantoxel::Eval
