/*
 * Derives everything the evaluation needs from piece counts and stores it in the table slot picked
 * by the material key. A probe compares the full key and, on a mismatch, rebuilds the slot in
 * place. The rebuild goes from specific to general: it stops at the first special evaluator or
 * registered scale evaluator, and only material with neither gets generic scale rules, few-pawn
 * defaults and an imbalance.
 */
#include "eval/material.h"

#include <algorithm>
#include <cstring>

#include "position/position.h"

namespace Brantoxel::Eval {

namespace {

// Piece kinds of the imbalance polynomial, in this order: bishop pair, pawn,
// knight, bishop, rook, queen. Pairs are (middlegame, endgame).
constexpr int KindCount = 6;

// Plain ints carry the undivided sums; they become a PhaseScore only after the division by 16.
struct Coefficient {
    int mg, eg;
};

// [own kind][own kind], col <= row
constexpr Coefficient ImbalanceOurs[KindCount][KindCount] = {
    {{1419, 1455}},
    {{101, 28}, {37, 39}},
    {{57, 64}, {249, 187}, {-49, -62}},
    {{0, 0}, {118, 137}, {10, 27}, {0, 0}},
    {{-63, -68}, {-5, 3}, {100, 81}, {132, 118}, {-246, -244}},
    {{-210, -211}, {37, 14}, {147, 141}, {161, 105}, {-158, -174}, {-9, -31}},
};

// [own kind][enemy kind], col < row
constexpr Coefficient ImbalanceTheirs[KindCount][KindCount] = {
    {},
    {{33, 30}},
    {{46, 18}, {106, 84}},
    {{75, 35}, {59, 44}, {60, 15}},
    {{26, 35}, {6, 22}, {38, 39}, {-12, -2}},
    {{97, 93}, {100, 163}, {-58, -91}, {112, 192}, {276, 225}},
};

using KindCounts = int[KindCount];

void countKinds(const Position& pos, Color c, KindCounts& n) {
    // The pair is a 0 or 1 kind of its own, and the same bishops are counted again in n[3].
    n[0] = pos.count(c, Bishop) > 1;
    n[1] = pos.count(c, Pawn);
    n[2] = pos.count(c, Knight);
    n[3] = pos.count(c, Bishop);
    n[4] = pos.count(c, Rook);
    n[5] = pos.count(c, Queen);
}

// Each kind's count multiplies a sum that is itself linear in the counts, which makes the result
// quadratic. Two pawns and a knight against a side without pawns or a bishop pair give 2 * (37 *
// 2) = 148 for the pawns and -49 + 249 * 2 = 449 for the knight, 597 in the middlegame half.
Coefficient imbalanceBonus(const KindCounts& us, const KindCounts& them) {
    Coefficient total{0, 0};
    for (int k1 = 0; k1 < KindCount; ++k1) {
        if (!us[k1]) continue;
        int mg = ImbalanceOurs[k1][k1].mg * us[k1];
        int eg = ImbalanceOurs[k1][k1].eg * us[k1];
        for (int k2 = 0; k2 < k1; ++k2) {
            mg += ImbalanceOurs[k1][k2].mg * us[k2] + ImbalanceTheirs[k1][k2].mg * them[k2];
            eg += ImbalanceOurs[k1][k2].eg * us[k2] + ImbalanceTheirs[k1][k2].eg * them[k2];
        }
        total.mg += us[k1] * mg;
        total.eg += us[k1] * eg;
    }
    return total;
}

bool onlyKing(const Position& pos, Color c) { return pos.countAll(c) == 1; }

// The generic scale rules for `strong` as the side with the extra chances.
void setGenericScaleEvaluator(MaterialRecord& e, const Position& pos, Color strong) {
    Color weak = ~strong;
    if (pos.nonPawnMaterial(strong) == BishopValueMg && pos.count(strong, Pawn) >= 1)
        e.scaleEvaluators[strong] = &bishopAndPawnsEndgame(strong);
    else if (!pos.count(strong, Pawn) && pos.nonPawnMaterial(strong) == QueenValueMg && pos.count(weak, Rook) == 1 &&
             pos.count(weak, Pawn) >= 1)
        e.scaleEvaluators[strong] = &queenVsRookAndPawnsEndgame(strong);
}

// Without pawns a small material edge rarely wins: a minor piece up is a
// draw, a rook against a minor or less usually is too.
uint8_t fewPawnsScale(const Position& pos, Color strong) {
    int npmUs = pos.nonPawnMaterial(strong), npmThem = pos.nonPawnMaterial(~strong);
    if (pos.count(strong, Pawn) || npmUs - npmThem > BishopValueMg) return ScaleFactorNormal;
    if (npmUs < RookValueMg) return ScaleFactorDraw;
    return npmThem <= BishopValueMg ? 4 : 14;
}

void computeRecord(MaterialRecord& e, const Position& pos) {
    // The slot may hold another configuration's evaluators, and the early returns below rely on
    // unset pointers being null.
    std::memset(&e, 0, sizeof e);
    e.entryKey = pos.materialKey();
    e.defaultScale[White] = e.defaultScale[Black] = ScaleFactorNormal;

    // Clamping keeps the phase within 0 to 128. Material of 9000 gives (9000 - 3915) * 128 / 11343
    // = 57; dividing first would truncate to 0 everywhere below the upper limit.
    int npm = std::clamp(pos.nonPawnMaterial(), EndgameLimit, MidgameLimit);
    e.phase = int16_t(((npm - EndgameLimit) * PhaseMidgame) / (MidgameLimit - EndgameLimit));

    if ((e.specialEvaluator = lookupValueEndgame(e.entryKey))) return;

    // Runs after the exact lookup, so a registered ending takes precedence over the general mating
    // evaluator.
    for (Color c : {White, Black}) {
        if (onlyKing(pos, ~c) && pos.nonPawnMaterial(c) >= RookValueMg) {
            e.specialEvaluator = &matingMaterialEndgame(c);
            return;
        }
    }

    if (const EndgameBase<ScaleFactor>* sf = lookupScaleEndgame(e.entryKey)) {
        // The other colour's slot stays null, so its factor is the normal default set above.
        e.scaleEvaluators[sf->favoredSide] = sf;
        return;
    }

    setGenericScaleEvaluator(e, pos, White);
    setGenericScaleEvaluator(e, pos, Black);

    if (!pos.nonPawnMaterial() && pos.pieces(Pawn)) {
        int whitePawns = pos.count(White, Pawn), blackPawns = pos.count(Black, Pawn);
        if (!blackPawns)
            e.scaleEvaluators[White] = &pawnsVsKingEndgame(White);
        else if (!whitePawns)
            e.scaleEvaluators[Black] = &pawnsVsKingEndgame(Black);
        else if (whitePawns == 1 && blackPawns == 1) {
            // Either side may turn out to be ahead, so both slots are filled.
            e.scaleEvaluators[White] = &pawnVsPawnEndgame(White);
            e.scaleEvaluators[Black] = &pawnVsPawnEndgame(Black);
        }
    }

    e.defaultScale[White] = fewPawnsScale(pos, White);
    e.defaultScale[Black] = fewPawnsScale(pos, Black);
    e.imbalance = imbalanceOf(pos);
}

} // namespace

void MaterialTable::clear() { std::fill_n(entries.get(), Size, MaterialRecord{}); }

PhaseScore imbalanceOf(const Position& pos) {
    KindCounts white, black;
    countKinds(pos, White, white);
    countKinds(pos, Black, black);
    Coefficient w = imbalanceBonus(white, black), b = imbalanceBonus(black, white);
    // Subtracting before the truncating division makes swapped colours give exactly the negated
    // score. Sums of 16 and 15 yield 0 here, while dividing each first would yield 1.
    return makeScore((w.mg - b.mg) / 16, (w.eg - b.eg) / 16);
}

MaterialRecord& probeMaterial(const Position& pos, MaterialTable& table) {
    MaterialRecord& e = *table.entryFor(pos.materialKey());
    // Keys with equal low 13 bits share a slot, so a returned reference holds its record only
    // until such a key is probed.
    if (e.entryKey != pos.materialKey()) computeRecord(e, pos);
    return e;
}

} // namespace Brantoxel::Eval
