/*
 * Checks the endgame evaluators against exact numbers worked out by hand. One test looks up each
 * listed material code for both colours, one checks the two shared distance formulas, and two run
 * tables of positions through the material record to the value and scale evaluators. A change to a
 * constant or rule in the evaluators shows up as a named case with a different number.
 */
#include <gtest/gtest.h>

#include <string>

#include "eval/endgames.h"
#include "eval/eval_fixture.h"
#include "eval/material.h"

using namespace Brantoxel;
using namespace Brantoxel::Eval;
using Brantoxel::Testing::EvalBoard;

namespace {

// Every evaluator is reached the way the evaluation reaches it: through the
// material record of the position.
Value specialValue(const std::string& fen) {
    // The board lives to the end of the function, because the material lookup and the evaluator
    // both use its position and context.
    EvalBoard b(fen);
    const MaterialRecord& e = probeMaterial(b.pos, b.context->materials);
    EXPECT_TRUE(e.specialEvaluator) << fen;
    // EXPECT_TRUE records a failure but goes on, so the missing evaluator has to be checked again
    // before the call.
    return e.specialEvaluator ? e.evaluateSpecial(b.pos) : NoValue;
}

// Asks the evaluator of the given side, whoever is to move. A missing one gives -1, which no case
// expects, so the comparison fails as well.
int scaleFrom(const std::string& fen, Color strong) {
    EvalBoard b(fen);
    const MaterialRecord& e = probeMaterial(b.pos, b.context->materials);
    EXPECT_TRUE(e.scaleEvaluators[strong]) << fen;
    return e.scaleEvaluators[strong] ? e.scaleEvaluators[strong]->evaluateEndgame(b.pos) : -1;
}

} // namespace

// Each code is looked up with either colour as the stronger side, and must be found in its own map
// and be absent from the other.
TEST(Endgames, RegistryHoldsEveryCodeForBothColours) {
    const char* valueCodes[] = {"KPK", "KNNK", "KBNK", "KRKP", "KRKB", "KRKN", "KQKP", "KQKR", "KNNKP"};
    const char* scaleCodes[] = {"KRPKR", "KRPKB", "KBPKB", "KBPKN", "KBPPKB", "KRPPKRP"};
    // Builds the position only for its material key; the position and its state end with the call.
    auto keyOf = [](const char* code, Color c) {
        PlyState st{};
        Position pos;
        return pos.setFromEndgameCode(code, c, &st).materialKey();
    };
    for (const char* code : valueCodes) {
        // With equal keys both colours would find the same entry, and the favoured side could be
        // right for only one of them.
        EXPECT_NE(keyOf(code, White), keyOf(code, Black)) << code;
        for (Color c : {White, Black}) {
            const EndgameBase<Value>* e = lookupValueEndgame(keyOf(code, c));
            // Has to be an ASSERT: the lines below dereference the pointer.
            ASSERT_TRUE(e) << code << " " << c;
            EXPECT_EQ(e->favoredSide, c) << code;
            EXPECT_EQ(e->defendingSide, ~c) << code;
            EXPECT_FALSE(lookupScaleEndgame(keyOf(code, c))) << code;
        }
    }
    for (const char* code : scaleCodes) {
        EXPECT_NE(keyOf(code, White), keyOf(code, Black)) << code;
        for (Color c : {White, Black}) {
            const EndgameBase<ScaleFactor>* e = lookupScaleEndgame(keyOf(code, c));
            ASSERT_TRUE(e) << code << " " << c;
            EXPECT_EQ(e->favoredSide, c) << code;
            EXPECT_FALSE(lookupValueEndgame(keyOf(code, c))) << code;
        }
    }
    // Configurations decided by material rules are not in the maps.
    EXPECT_FALSE(lookupValueEndgame(keyOf("KQK", White)));
    EXPECT_FALSE(lookupScaleEndgame(keyOf("KBPK", White)));
}

TEST(Endgames, SharedFormulas) {
    EXPECT_EQ(cornerDrive(SqA1), 90);
    EXPECT_EQ(cornerDrive(SqH8), 90);
    EXPECT_EQ(cornerDrive(SqE8), 59);  // 90 - floor(7 * 9 / 2)
    EXPECT_EQ(cornerDrive(SqD4), 28);
    // The expected values fit 90 minus 7 * d * d / 2 for each axis, d being the distance to the
    // nearest edge and each half rounded down by itself. B2 gives 90 - 3 - 3 = 84, where rounding
    // the sum would give 83; D4 gives 90 - 31 - 31 = 28.
    EXPECT_EQ(cornerDrive(SqB2), 84);
    // Both values fit 140 minus 20 per king step: 7 steps from A1 to H8 give 0, 2 steps from E4 to
    // E6 give 100.
    EXPECT_EQ(kingCloseness(SqA1, SqH8), 0);
    EXPECT_EQ(kingCloseness(SqE4, SqE6), 100);
}

// Covers the codes of the value map and also material outside it, such as KRK and KBBK, which
// still gets a special evaluator through its record.
TEST(Endgames, ValueEvaluators) {
    struct Case {
        const char* name;
        const char* fen;
        // Seen from the side to move: the same KBNK position is positive with White to move and
        // negative with Black to move.
        Value expected;
    };
    // KRK with the strong side to move is 10000 + 1276 + 90 + 100 = 11466. The first two KRKP
    // cases fit 1380 minus the strong king's distance to the pawn: e2 to e4 is 2 steps, giving
    // 1378, and f1 to d4 is 3, giving 1377. The KPK wins are one position mirrored by file and by
    // colour, so all three must give 10211.
    const Case cases[] = {
        // Lone king against mating material: 1276 + corner 90 + closeness 100.
        {"KRK stalemate, weak side to move", "1R6/8/8/8/8/K7/8/k7 b - - 0 1", 0},
        {"KRK, strong side to move", "1R6/8/8/8/8/K7/8/k7 w - - 0 1", 11466},
        {"KRK, weak side to move with a move", "1R6/8/8/8/8/K7/8/1k6 b - - 0 1", -(10000 + 1276 + 87 + 100)},
        // 1650 + corner 59 + closeness 0; the bonus only for both colours.
        {"KBBK same colour", "4k3/8/8/8/8/4B3/8/2B1K3 w - - 0 1", 1709},
        {"KBBK opposite colours", "4k3/8/8/8/8/8/8/2B1KB2 w - - 0 1", 11709},
        {"capped below tablebase wins", "QQQQQQQQ/RRRRRRRR/8/8/8/2k5/8/K7 w - - 0 1", 31507},
        {"KNNK", "4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", 0},
        {"KNNKP", "k7/p7/8/8/8/8/8/1NN1K3 w - - 0 1", 208 + 180 - 10},
        // KBNK: 13660 + 420 |7 - rank - file| - 20 dist; the light bishop
        // mirrors the target corners.
        {"KBNK right corner", "7k/8/8/8/8/8/8/2B1K1N1 w - - 0 1", 13660 + 2940 - 140},
        {"KBNK wrong corner", "7k/8/8/8/8/8/8/4KBN1 w - - 0 1", 13660 - 140},
        {"KBNK, weak side to move", "7k/8/8/8/8/8/8/2B1K1N1 b - - 0 1", -(13660 + 2940 - 140)},
        // KPK through the bitbase, normalised for files and colours.
        {"KPK win", "8/8/8/8/2P4k/8/8/7K w - - 0 1", 10211},
        {"KPK draw", "8/8/8/8/2P4k/8/8/7K b - - 0 1", 0},
        {"KPK win on the king side", "8/8/8/8/k4P2/8/8/K7 w - - 0 1", 10211},
        {"KPK win for Black", "7k/8/8/2p4K/8/8/8/8 b - - 0 1", 10211},
        {"KPK draw for Black", "7k/8/8/2p4K/8/8/8/8 w - - 0 1", 0},
        // KRKP, one case per rule.
        {"KRKP king in front of the pawn", "8/8/8/7k/4p3/8/4K3/R7 w - - 0 1", 1378},
        {"KRKP weak king far away", "7k/8/8/8/3p4/8/8/R4K2 w - - 0 1", 1377},
        {"KRKP pawn supported, strong king far", "7R/4K3/8/8/8/3p4/2k5/8 w - - 0 1", 80 - 32},
        {"KRKP race with the strong side to move", "7R/8/4K3/8/8/3p4/2k5/8 w - - 0 1", 192},
        {"KRKP same race, weak side to move", "7R/8/4K3/8/8/3p4/2k5/8 b - - 0 1", -(80 - 24)},
        {"KRKB", "k7/8/8/8/8/8/1b6/R3K3 w - - 0 1", 90},
        {"KRKB, weak side to move", "k7/8/8/8/8/8/1b6/R3K3 b - - 0 1", -90},
        {"KRKN", "k7/8/8/3n4/8/8/8/R3K3 w - - 0 1", 90 + 60 - 20},
        {"KQKP bishop-pawn fortress", "8/8/8/4K3/8/8/1kp5/7Q w - - 0 1", 80},
        {"KQKP centre pawn loses", "8/8/8/4K3/8/8/2kp4/7Q w - - 0 1", 80 + 2474},
        {"KQKR", "k7/8/8/8/8/8/r7/3QK3 w - - 0 1", 1302 + 90},
    };
    // The name tells which case failed, and EXPECT lets the remaining ones run.
    for (const Case& c : cases) EXPECT_EQ(specialValue(c.fen), c.expected) << c.name;
}

// Many cases come in pairs that differ in one detail, so that both sides of a rule's boundary are
// held.
TEST(Endgames, ScaleEvaluators) {
    struct Case {
        const char* name;
        const char* fen;
        // Not always the side to move: the bitbase draw asks White's evaluator with Black to move.
        Color strong;
        // An int rather than a scale type, to compare with scaleFrom and its -1. Drawn patterns
        // expect 0, positions where no pattern applies 255, and the numbers between are partial
        // reductions.
        int expected;
    };
    // In the KBPKB pair the bishop on c1 is dark-squared: a king on d7, a light square, cannot be
    // driven off by it and gives 0, while on d8, a dark square, it gives 255. The rook pawn pair
    // turns on a8, a light square: the bishop on c1 cannot cover it, the one on d1 can.
    const Case cases[] = {
        {"KRPKR a7 pawn, rook in front, king on g7", "R7/P5k1/8/8/8/1K6/r7/8 w - - 0 1", White, 0},
        {"KRPKR the same on the h-file", "7R/1k5P/8/8/8/6K1/7r/8 w - - 0 1", White, 0},
        {"KRPKR for Black", "8/R7/1k6/8/8/8/p5K1/r7 b - - 0 1", Black, 0},
        {"KRPKR king in front, rook on the sixth", "2k5/8/7r/2P5/2K5/8/8/R7 w - - 0 1", White, 0},
        {"KRPKR winning pawn on the seventh", "8/2P4k/3K4/8/8/8/8/2R4r w - - 0 1", White, 124},
        {"KRPKR defending king in front, pawn back", "8/8/3k4/8/8/3P4/7R/K6r w - - 0 1", White, 10},
        {"KRPKR no pattern", "1r6/8/8/3K4/3P4/8/8/R6k w - - 0 1", White, 255},
        {"KRPKB rook pawn, bishop of the pawn's colour", "8/1kb5/8/P7/8/4K3/8/7R w - - 0 1", White, 24},
        {"KRPKB bishop of the other colour", "8/1k1b4/8/P7/8/4K3/8/7R w - - 0 1", White, 255},
        {"KRPKB not a rook pawn", "8/1kb5/8/1P6/8/4K3/8/7R w - - 0 1", White, 255},
        {"KRPPKRP blocked, king in front", "1r6/6k1/6p1/5PP1/8/8/8/R5K1 w - - 0 1", White, 28},
        {"KRPPKRP with a passed pawn", "1r6/6k1/6p1/6P1/P7/8/8/R5K1 w - - 0 1", White, 255},
        {"KBPKB opposite bishops", "4k3/8/8/8/3P4/8/8/2B1K2b w - - 0 1", White, 0},
        {"KBPKB king blocks on the other colour", "8/3k4/8/8/3P4/b7/8/2B1K3 w - - 0 1", White, 0},
        {"KBPKB king on the bishop's colour, far up", "3k4/8/8/8/3P4/b7/8/2B1K3 w - - 0 1", White, 255},
        {"KBPPKB same file, king in front", "8/3k4/8/3P4/3P4/8/8/2B1K2b w - - 0 1", White, 0},
        {"KBPPKB adjacent files, bishop guards block2", "8/6b1/3k4/3P4/4P3/8/8/4KB2 w - - 0 1", White, 0},
        {"KBPPKB adjacent files, block2 free", "8/2b5/3k4/3P4/4P3/8/8/4KB2 w - - 0 1", White, 255},
        {"KBPPKB same-coloured bishops", "8/3k4/8/3P4/3P4/8/8/2B1K1b1 w - - 0 1", White, 255},
        {"KBPKN king blocks on the other colour", "8/3k4/n7/8/3P4/8/8/2B1K3 w - - 0 1", White, 0},
        {"KBPKN king on the bishop's colour", "3k4/8/n7/8/3P4/8/8/2B1K3 w - - 0 1", White, 255},
        {"wrong rook pawn", "8/1k6/8/P7/8/8/8/2B1K3 w - - 0 1", White, 0},
        {"right rook pawn", "8/1k6/8/P7/8/8/8/3BK3 w - - 0 1", White, 255},
        {"b-file blockade", "k7/1p6/1P6/8/8/8/8/2B1K3 w - - 0 1", White, 0},
        {"b-file, defending king away", "8/1p6/1P6/4k3/8/8/8/2B1K3 w - - 0 1", White, 255},
        {"queen against rook fortress", "5k2/4p3/3r4/8/8/8/8/3QK3 w - - 0 1", White, 0},
        {"queen against rook, rook too far up", "5k2/8/4p3/3r4/8/8/8/3QK3 w - - 0 1", White, 255},
        {"rook pawns in front of the king", "k7/8/P7/P7/8/8/8/4K3 w - - 0 1", White, 0},
        {"rook pawn behind the king", "8/8/P7/P7/k7/8/8/4K3 w - - 0 1", White, 255},
        {"knight pawns", "k7/8/1P6/1P6/8/8/8/4K3 w - - 0 1", White, 255},
        {"pawn against pawn, bitbase win", "8/7p/8/8/2P4k/8/8/7K w - - 0 1", White, 255},
        {"pawn against pawn, bitbase draw", "8/7p/8/8/2P4k/8/8/7K b - - 0 1", White, 0},
        {"pawn against pawn, advanced pawn", "8/7p/8/2P5/7k/8/8/7K b - - 0 1", White, 255},
    };
    for (const Case& c : cases) EXPECT_EQ(scaleFrom(c.fen, c.strong), c.expected) << c.name;
}
