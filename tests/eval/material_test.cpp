/*
 * These tests pin down what probeMaterial stores for a given set of pieces: game phase, imbalance,
 * default scales and the choice of endgame evaluator. Each board is an EvalBoard, which owns its
 * position together with the context holding the material table, so a board starts with a table of
 * its own. A probe returns a reference into that table, and the board must therefore outlive the
 * record being checked. The last test relies on the opposite arrangement, keeping one context
 * across two positions to observe a table hit.
 */
#include <gtest/gtest.h>

#include "eval/material.h"
#include "eval/eval_fixture.h"

using namespace Brantoxel;
using namespace Brantoxel::Eval;
using Brantoxel::Testing::EvalBoard;

TEST(Material, Phase) {
    EvalBoard start(StartFen), rooks("4k3/8/8/3r4/8/8/8/R3K3 w - - 0 1"),
        queens("r2qk2r/8/8/3q4/3Q4/8/8/R2QK2R w - - 0 1");
    // Phase runs from 0 to 128 and is clamped at both ends: the full start position reaches the
    // top, a lone rook each the bottom. Between the limits the integer division rounds down, so
    // the queens board gives 11341 * 128 / 11343 = 127, one short of the maximum.
    EXPECT_EQ(probeMaterial(start.pos, start.context->materials).phase, 128);
    EXPECT_EQ(probeMaterial(rooks.pos, rooks.context->materials).phase, 0);
    // Two queens and two rooks a side: 15256, just below the middlegame limit.
    EXPECT_EQ(probeMaterial(queens.pos, queens.context->materials).phase,
              (15256 - 3915) * 128 / (15258 - 3915));
}

// Expected values are White's terms minus Black's, divided by 16 with the fraction dropped: 1467 /
// 16 = 91.7 becomes 91. Rounding down instead would turn the mirrored -109 / 16 into -7 and break
// the colour symmetry.
TEST(Material, ImbalanceHandComputed) {
    struct Case {
        const char* fen;
        int mg, eg;
    };
    const Case cases[] = {
        // Pair (1419, 1455) once, plus two bishops against a pawn 2 x (59, 44);
        // Black's pawn: (37, 39) + (33, 30) against the pair. (1467, 1474) / 16.
        {"4k3/8/8/8/8/8/3p4/2B1KB2 w - - 0 1", 91, 92},
        // Bishop against knight: (60, 15) - (-49, -62) = (109, 77); truncated
        // toward zero, so the mirrored case is exactly the negation.
        {"4k3/8/8/8/3n4/8/8/2B1K3 w - - 0 1", 6, 4},
        {"2b1k3/8/8/3N4/8/8/8/4K3 w - - 0 1", -6, -4},
    };
    for (const Case& c : cases) {
        EvalBoard b(c.fen);
        const MaterialRecord& e = probeMaterial(b.pos, b.context->materials);
        EXPECT_EQ(midgamePart(e.imbalance), c.mg) << c.fen;
        EXPECT_EQ(endgamePart(e.imbalance), c.eg) << c.fen;
        // The stored score must also match a direct computation that bypasses the table.
        EXPECT_EQ(e.imbalance, imbalanceOf(b.pos)) << c.fen;
    }
}

TEST(Material, DefaultScalesWithoutPawns) {
    struct Case {
        const char* fen;
        // Scales are kept per side, so one position can hold two values: in the fourth case
        // White's pawn keeps 64 while pawnless Black gets 14.
        int white, black;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/2N1K3 w - - 0 1", 0, 0},          // K+N vs K
        {"4k3/8/8/2b5/8/8/8/1BN1K3 w - - 0 1", 4, 0},       // K+B+N vs K+B
        {"4k3/8/8/2r5/8/8/8/1RN1K3 w - - 0 1", 14, 14},     // K+R+N vs K+R, for either side
        {"4k3/8/8/2r5/8/8/P7/1RN1K3 w - - 0 1", 64, 14},    // a pawn keeps the normal scale
        {"4k3/8/8/8/8/8/8/1RR1K3 b - - 0 1", 64, 64},       // caught as mating material instead
    };
    for (const Case& c : cases) {
        EvalBoard b(c.fen);
        const MaterialRecord& e = probeMaterial(b.pos, b.context->materials);
        EXPECT_EQ(e.defaultScale[White], c.white) << c.fen;
        EXPECT_EQ(e.defaultScale[Black], c.black) << c.fen;
    }
}

TEST(Material, EndgameDispatch) {
    // The registry kinds are found by looking up the material key; the others, apart from None,
    // are shared per-colour objects recognised by address.
    enum Expect { SpecialFromRegistry, Mating, ScaleFromRegistry, BishopPawns, QueenRook, PawnsKing, PawnPawn, None };
    struct Case {
        const char* fen;
        Expect kind;
        // PawnPawn and None check both colours by name and do not read this field.
        Color strong;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", SpecialFromRegistry, White},   // KPK
        {"4k3/4p3/8/8/8/8/8/4K3 w - - 0 1", SpecialFromRegistry, Black},   // KPK, black pawn
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", Mating, White},                 // KQK is not registered
        {"3rk3/8/8/8/8/8/8/4K3 b - - 0 1", Mating, Black},
        {"4k3/8/8/8/8/8/8/2NNK3 w - - 0 1", SpecialFromRegistry, White},   // KNNK before the mating rule
        {"4k3/r7/8/8/8/8/4P3/R3K3 w - - 0 1", ScaleFromRegistry, White},   // KRPKR
        {"r3k3/4p3/8/8/8/8/R7/4K3 w - - 0 1", ScaleFromRegistry, Black},
        {"4k3/8/8/8/8/8/1P1PB3/4K3 w - - 0 1", BishopPawns, White},
        {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", Mating, White},
        {"4k3/2p5/3r4/8/8/8/8/3QK3 w - - 0 1", QueenRook, White},
        {"4k3/8/8/8/8/8/PP6/4K3 w - - 0 1", PawnsKing, White},
        {"4k3/pp6/8/8/8/8/8/4K3 w - - 0 1", PawnsKing, Black},
        {"4k3/p7/8/8/8/8/P7/4K3 w - - 0 1", PawnPawn, White},
        {"4k3/pp6/8/8/8/8/P7/4K3 w - - 0 1", None, White},
        {StartFen, None, White},
    };
    for (const Case& c : cases) {
        EvalBoard b(c.fen);
        const MaterialRecord& e = probeMaterial(b.pos, b.context->materials);
        Color weak = ~c.strong;
        switch (c.kind) {
        case SpecialFromRegistry:
            // This has to stop the test on null: the next comparison would accept two null
            // pointers, and the one after dereferences the evaluator.
            ASSERT_TRUE(e.specialEvaluator) << c.fen;
            EXPECT_EQ(e.specialEvaluator, lookupValueEndgame(e.entryKey)) << c.fen;
            EXPECT_EQ(e.specialEvaluator->favoredSide, c.strong) << c.fen;
            break;
        case Mating:
            EXPECT_EQ(e.specialEvaluator, &matingMaterialEndgame(c.strong)) << c.fen;
            break;
        case ScaleFromRegistry:
            EXPECT_FALSE(e.specialEvaluator);
            ASSERT_TRUE(e.scaleEvaluators[c.strong]) << c.fen;
            EXPECT_EQ(e.scaleEvaluators[c.strong], lookupScaleEndgame(e.entryKey)) << c.fen;
            EXPECT_FALSE(e.scaleEvaluators[weak]);
            // A registered scaler leaves the imbalance at zero and both default scales at 64, even
            // though one side here has no pawns.
            EXPECT_EQ(e.imbalance, ZeroScore) << c.fen;
            EXPECT_EQ(e.defaultScale[White], 64);
            EXPECT_EQ(e.defaultScale[Black], 64);
            break;
        case BishopPawns:
            EXPECT_EQ(e.scaleEvaluators[c.strong], &bishopAndPawnsEndgame(c.strong)) << c.fen;
            break;
        case QueenRook:
            EXPECT_EQ(e.scaleEvaluators[c.strong], &queenVsRookAndPawnsEndgame(c.strong)) << c.fen;
            break;
        case PawnsKing:
            EXPECT_EQ(e.scaleEvaluators[c.strong], &pawnsVsKingEndgame(c.strong)) << c.fen;
            // With pawns on one side, the bare king gets no scaler; with one pawn each, both
            // colours get their own.
            EXPECT_FALSE(e.scaleEvaluators[weak]) << c.fen;
            break;
        case PawnPawn:
            EXPECT_EQ(e.scaleEvaluators[White], &pawnVsPawnEndgame(White)) << c.fen;
            EXPECT_EQ(e.scaleEvaluators[Black], &pawnVsPawnEndgame(Black)) << c.fen;
            break;
        case None:
            EXPECT_FALSE(e.specialEvaluator) << c.fen;
            EXPECT_FALSE(e.scaleEvaluators[White]) << c.fen;
            EXPECT_FALSE(e.scaleEvaluators[Black]) << c.fen;
            break;
        }
    }
}

TEST(Material, TableHitReturnsStoredRecord) {
    EvalBoard b(StartFen);
    MaterialRecord& first = probeMaterial(b.pos, b.context->materials);
    // The start position's real phase is 128, so a surviving 7 proves the record was not filled
    // again.
    first.phase = 7;  // a hit must not recompute
    // A pawn advance changes the position but not the material, and set keeps the same context, so
    // the next probe must find the existing entry.
    b.set("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(&probeMaterial(b.pos, b.context->materials), &first);
    EXPECT_EQ(probeMaterial(b.pos, b.context->materials).phase, 7);
}
