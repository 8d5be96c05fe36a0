#include "eval/evaluate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "eval/context.h"
#include "eval/endgames.h"
#include "eval/evaluator.h"
#include "eval/material.h"
#include "eval/nnue/network.h"
#include "eval/nnue/network_name.h"
#include "position/position.h"
#include "support/network_builder.h"

namespace Brantoxel::Eval {
namespace {

std::vector<std::string> symmetryPositions() {
    std::ifstream in(std::string(BRANTOXEL_TEST_DATA) + "/eval_symmetry.epd");
    std::vector<std::string> fens;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) fens.push_back(line);
    return fens;
}

// A position set up from FEN on its own record.
struct OwnedPosition {
    explicit OwnedPosition(const std::string& fen, bool chess960 = false) {
        pos.setFromFen(fen, chess960, record.get(), nullptr);
    }
    std::unique_ptr<PlyState> record = std::make_unique<PlyState>();
    Position pos;
};

// Every evaluation of a test goes through the fixture's context, which has
// no network unless the test gives it one.
class ClassicalEval : public testing::Test {
protected:
    ClassicalEval() { owner.nodeCount = &nodes; }

    // Contexts carry large tables; keep them off the stack.
    std::unique_ptr<EvalContext> ownerContext = std::make_unique<EvalContext>();
    EvalContext& owner = *ownerContext;
    std::atomic<uint64_t> nodes{0};
};

int sign(int x) { return (x > 0) - (x < 0); }

bool isWhiteOnlyTerm(int term) {
    return term == TermMaterial || term == TermImbalance || term == TermWinnable || term == TermTotal;
}

TEST_F(ClassicalEval, StartPositionIsTheTempoForEitherSide) {
    for (const char* fen : {StartFen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"}) {
        OwnedPosition s(fen);
        EXPECT_EQ(classicalEvaluate(s.pos, owner), Tempo) << fen;
    }
}

// The evaluation knows no colour: a position and its colour-flipped twin get
// the same score for the side to move, and every term trades columns (the
// whole-position rows change sign). Run with contempt at zero and with
// contempt that flips with the board.
TEST_F(ClassicalEval, ColourFlipMirrorsEveryTerm) {
    const auto fens = symmetryPositions();
    ASSERT_GT(fens.size(), 100u);
    for (PhaseScore contempt : {ZeroScore, makeScore(37, 18)}) {
        for (const std::string& fen : fens) {
            SCOPED_TRACE(fen);
            OwnedPosition a(fen), b(fen);
            b.pos.flip();
            TraceTable ta, tb;
            owner.contempt = contempt;
            const Value va = tracedClassicalEvaluate(a.pos, owner, ta);
            EXPECT_EQ(classicalEvaluate(a.pos, owner), va);
            owner.contempt = -contempt;
            const Value vb = tracedClassicalEvaluate(b.pos, owner, tb);
            EXPECT_EQ(va, vb);
            for (int t = TermPawns; t < TraceTermCount; ++t) {
                if (isWhiteOnlyTerm(t)) EXPECT_EQ(ta.scores[t][White], -tb.scores[t][White]) << "term " << t;
                else {
                    EXPECT_EQ(ta.scores[t][White], tb.scores[t][Black]) << "term " << t;
                    EXPECT_EQ(ta.scores[t][Black], tb.scores[t][White]) << "term " << t;
                }
            }
        }
    }
}

// Outside the specialised endgames the blend yields multiples of 16, and
// the winnable correction pulls toward zero without crossing it.
TEST_F(ClassicalEval, BlendIsCoarseAndWinnableKeepsSigns) {
    for (const std::string& fen : symmetryPositions()) {
        SCOPED_TRACE(fen);
        OwnedPosition s(fen);
        if (probeMaterial(s.pos, owner.materials).hasSpecialEvaluator()) continue;
        TraceTable t;
        const Value v = tracedClassicalEvaluate(s.pos, owner, t);
        EXPECT_EQ((v - Tempo) % 16, 0);

        const PhaseScore total = t.scores[TermTotal][White], correction = t.scores[TermWinnable][White];
        const int mgAfter = midgamePart(total), mgBefore = mgAfter - midgamePart(correction);
        const int egAfter = endgamePart(total), egBefore = egAfter - endgamePart(correction);
        EXPECT_GE(sign(mgAfter) * sign(mgBefore), 0);
        EXPECT_GE(sign(egAfter) * sign(egBefore), 0);
    }
}

TEST_F(ClassicalEval, SpecialEndgameValueIsReturnedAsItIs) {
    for (const char* fen : {"8/5k2/8/8/3R4/8/2K5/8 w - - 0 1", "8/5k2/8/8/3R4/8/2K5/8 b - - 0 1"}) {
        SCOPED_TRACE(fen);
        OwnedPosition s(fen);
        const MaterialRecord& me = probeMaterial(s.pos, owner.materials);
        ASSERT_TRUE(me.hasSpecialEvaluator());
        TraceTable t;
        EXPECT_EQ(tracedClassicalEvaluate(s.pos, owner, t), me.evaluateSpecial(s.pos));
        for (const auto& row : t.scores) EXPECT_TRUE(row[White] == ZeroScore && row[Black] == ZeroScore);
    }
}

// Single terms worked out by hand from the rules on small boards, so that a
// wrong constant, sign or square set in a term shows up as a wrong number.
TEST_F(ClassicalEval, TermsMatchHandWorkedValues) {
    struct Case {
        const char* what;
        const char* fen;
        TraceTerm term;
        Color colour;
        int mg, eg;
    };
    // Rook, pawn and knight: e5 runs with k = 17 and w = 7; the rook has an
    // open file and twelve mobility squares; the knight stands six steps
    // from its king. Black's king: shelter (-185, -87) and a danger of 621
    // (safe rook check on d8, weak f6, one flank attack).
    const char* runner = "n5k1/8/8/4P3/8/8/8/3R2K1 w - - 0 1";
    // The knight hits the loose rook on e6 (minor threat and hanging); both
    // sides restrict c6 and e2.
    const char* forkable = "6k1/7p/4r3/8/3N4/8/P7/6K1 w - - 0 1";
    const Case cases[] = {
        {"passed pawn on e5", runner, TermPassed, White, 150, 124},
        {"rook on an open file", runner, TermRooks, White, 47, 26},
        {"knight far from its king", runner, TermKnights, Black, -48, -54},
        {"rook mobility", runner, TermMobility, White, 57, 165},
        {"knight mobility", runner, TermMobility, Black, -12, -31},
        {"king facing a rook check", runner, TermKingSafety, Black, -287, -125},
        // Shelter (190, -21); danger 1127: a safe queen check on d1, the
        // queen on the zone square f2 next to the king, the pinned f2 pawn,
        // seven flank attacks, the queen's 21 squares against 3 + 1.
        {"king facing a queen", "6k1/5ppp/8/8/3q4/8/PP3PPP/RN4K1 w - - 0 1", TermKingSafety, White, -176, -91},
        {"queen mobility", "6k1/5ppp/8/8/3q4/8/PP3PPP/RN4K1 w - - 0 1", TermMobility, Black, 104, 169},
        {"cramped knight and rook", "6k1/5ppp/8/8/3q4/8/PP3PPP/RN4K1 w - - 0 1", TermMobility, White, -27, -32},
        // g3 stops the storm pawn on g4 (the blocked-storm entry); f3 and h3
        // are weak zone squares, but the danger stays below 100.
        {"blocked storm pawn", "6k1/8/8/8/6p1/6P1/5P1P/6K1 w - - 0 1", TermKingSafety, White, 131, -37},
        // e5 is blocked by e6 and counts while d4 can step to d5 beside it;
        // a knight on d5 takes that square and with it the pawn's bonus.
        {"blocked passer beside a free square", "4k3/8/4p3/4P3/3P4/8/8/4K3 w - - 0 1", TermPassed, White, 31, 5},
        {"blocked passer, neighbour's square taken", "4k3/8/4p3/3nP3/3P4/8/8/4K3 w - - 0 1", TermPassed, White, 0, 0},
        {"knight on a loose rook", forkable, TermThreats, White, 172, 169},
        {"restricted squares only", forkable, TermThreats, Black, 14, 14},
        {"space in the start position", StartFen, TermSpace, White, 84, 0},
        // Bishop e4: three steps from its king, two own pawns on its colour,
        // x-rays b7; nine mobility squares.
        {"bishop terms", "4k3/pp6/8/8/4B3/8/PP3PPP/6K1 w - - 0 1", TermBishops, White, -28, -48},
        {"bishop mobility", "4k3/pp6/8/8/4B3/8/PP3PPP/6K1 w - - 0 1", TermMobility, White, 69, 72},
        {"trapped rook, no castling left", "r3k3/8/8/8/8/8/6PP/5KNR w - - 0 1", TermRooks, White, -110, -26},
        {"knight behind its pawn", "r3k3/8/8/8/8/8/6PP/5KNR w - - 0 1", TermKnights, White, 10, -6},
        {"uncontested side outpost", "6k1/6pp/8/1N6/P7/8/8/6K1 w - - 0 1", TermKnights, White, -39, -35},
        {"queen with a pinned shield", "3rk3/8/8/8/8/8/3P4/3QK3 w - - 0 1", TermQueens, White, -56, -15},
        {"rook on a semi-open file", "3rk3/8/8/8/8/8/3P4/3QK3 w - - 0 1", TermRooks, Black, 19, 6},
        // d4 forks two loose minors from a square c3 defends: safe pawn
        // threats and hanging pieces; e4 is no safe push (the knight hits it).
        {"pawn fork", "4k3/8/8/2n1b3/3P4/2P5/4P3/4K2R w - - 0 1", TermThreats, White, 512, 288},
        {"restricted squares h2 and h8", "4k3/8/8/2n1b3/3P4/2P5/4P3/4K2R w - - 0 1", TermThreats, Black, 14, 14},
        // Against a lone queen, doubled for the side without one: the knight
        // can reach e5, the rooks d1 (the only doubly attacked rook square).
        {"knight and rooks on the queen", "6k1/3q4/8/8/8/5N2/8/RR4K1 w - - 0 1", TermThreats, White, 201, 107},
        {"restriction beside a defended king", "6k1/3q4/8/8/8/5N2/8/RR4K1 w - - 0 1", TermThreats, Black, 42, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnedPosition s(c.fen);
        TraceTable t;
        tracedClassicalEvaluate(s.pos, owner, t);
        EXPECT_EQ(midgamePart(t.scores[c.term][c.colour]), c.mg);
        EXPECT_EQ(endgamePart(t.scores[c.term][c.colour]), c.eg);
    }
}

// Each branch of the scale factor, seen in the endgame half of the total
// (the winnable-corrected endgame value times the factor / 64).
TEST_F(ClassicalEval, ScaleFactorBranches) {
    struct Case {
        const char* what;
        const char* fen;
        int totalEg;
    };
    const Case cases[] = {
        {"lone opposite bishops, pawns on one half: 18 - 4", "4k3/5p2/8/3b4/8/8/4PP2/2B1K3 w - - 0 1", 21 * 14 / 64},
        {"lone opposite bishops, both halves: 18", "4k3/p4p2/8/3b4/8/8/P3PP2/2B1K3 w - - 0 1", 64 * 18 / 64},
        {"rooks, one pawn up on one half: 36 - 4", "r3k3/5pp1/8/8/8/8/5PPP/R3K3 w - - 0 1", 42 * 32 / 64},
        {"queen against a knight: 37 + 3 - 4", "4k3/5ppp/8/8/8/2n5/5PPP/3QK3 w - - 0 1", 1653 * 36 / 64},
        {"three pawns on one half: 57 - 8", "4k3/6pp/8/8/8/2n5/5PPP/2N1K3 w - - 0 1", 71 * 49 / 64},
        {"pawns on both halves: 64", "4k3/pp4pp/8/8/8/2n5/PP3PPP/2N1K3 w - - 0 1", 267},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OwnedPosition s(c.fen);
        TraceTable t;
        tracedClassicalEvaluate(s.pos, owner, t);
        EXPECT_EQ(endgamePart(t.scores[TermTotal][White]), c.totalEg);
    }
}

// A queen up, the first lazy exit leaves only the cheap terms.
TEST_F(ClassicalEval, LopsidedMaterialSkipsThePieceTerms) {
    OwnedPosition s("4k3/pppppppp/8/8/8/8/PPPPPPPP/3QK3 w - - 0 1");
    TraceTable t;
    const Value v = tracedClassicalEvaluate(s.pos, owner, t);
    EXPECT_GT(v, 1000);
    for (int term : {TermKnights, TermBishops, TermRooks, TermQueens, TermKingSafety, TermMobility, TermThreats,
                     TermPassed, TermSpace})
        EXPECT_TRUE(t.scores[term][White] == ZeroScore && t.scores[term][Black] == ZeroScore) << term;
    EXPECT_NE(t.scores[TermPawns][White], ZeroScore);
}

// A bishop shut in its corner by its own pawn costs 150 (200 when that pawn
// cannot move) in Chess960 only.
TEST_F(ClassicalEval, CorneredBishopOnlyInChess960) {
    struct Case {
        const char* fen;
        int penalty;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/1P6/B3K3 w - - 0 1", 150},
        {"4k3/8/8/8/8/1p6/1P6/B3K3 w - - 0 1", 200},
        {"4k3/8/8/8/8/8/6P1/4K2B w - - 0 1", 150},
        {"4k3/8/8/8/8/8/2P5/B3K3 w - - 0 1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        OwnedPosition normal(c.fen), chess960(c.fen, true);
        TraceTable tn, t9;
        tracedClassicalEvaluate(normal.pos, owner, tn);
        tracedClassicalEvaluate(chess960.pos, owner, t9);
        EXPECT_EQ(tn.scores[TermBishops][White] - t9.scores[TermBishops][White], makeScore(c.penalty, c.penalty));
    }
}

TEST(FixCornerBishop, PenalisesEachWalledCornerBishop) {
    struct Case {
        const char* fen;
        Value expected;
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/1P6/B3K3 w - - 0 1", -150},
        {"4k3/8/8/8/8/8/1P6/B3K3 b - - 0 1", 150},
        {"4k3/8/8/8/8/6p1/6P1/4K2B w - - 0 1", -200},
        {"b3k3/1p6/1P6/8/8/8/8/4K3 w - - 0 1", 200},
        {"4k2b/6p1/8/8/8/8/1P6/B3K3 b - - 0 1", 0},
        {"4k3/8/8/8/8/8/1p6/B3K3 w - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/B3K3 w - - 0 1", 0},
    };
    for (const Case& c : cases) {
        OwnedPosition s(c.fen, true);
        EXPECT_EQ(fixCornerBishop(s.pos), c.expected) << c.fen;
    }
}

TEST_F(ClassicalEval, ClassicalEntryIsDampedByTheFiftyMoveCounter) {
    const std::string placement = "2r2rk1/1bqnbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - ";
    OwnedPosition fresh(placement + "0 13");
    const Value classical = classicalEvaluate(fresh.pos, owner);
    ASSERT_NE(classical, 0);
    for (int r50 : {0, 1, 37, 99, 100}) {
        OwnedPosition s(placement + std::to_string(r50) + " 40");
        EXPECT_EQ(staticEvaluate(s.pos, owner), classical * (100 - r50) / 100) << r50;
    }
    // Beyond the hundredth half-move the damping stays at zero instead of
    // turning the score around.
    for (int r50 : {101, 150, 10000}) {
        OwnedPosition s(placement + std::to_string(r50) + " 40");
        EXPECT_EQ(staticEvaluate(s.pos, owner), 0) << r50;
    }
}

TEST_F(ClassicalEval, StaticValueStaysBelowTablebaseWins) {
    for (const char* fen : {"8/8/8/7k/8/QQQ5/QQQ5/QQQ1K3 w - - 0 1", "8/8/8/7k/8/QQQ5/QQQ5/QQQ1K3 b - - 0 1",
                            "4k3/8/8/8/8/8/8/2BNK3 w - - 0 1"}) {
        OwnedPosition s(fen);
        EXPECT_LE(std::abs(staticEvaluate(s.pos, owner)), StaticEvalBound) << fen;
    }
}

class HybridEval : public ClassicalEval {
protected:
    void SetUp() override {
        network.select(true, NNUE::DefaultNetworkName);
        ASSERT_TRUE(network.enabled());
        owner.network = network.network();
    }

    // The network's score rescaled by the material and the fifty-move
    // counter, plus the tempo.
    Value networkValue(const Position& pos) const {
        const int pawns = pos.count(WhitePawn) + pos.count(BlackPawn);
        const int scale = (pawns * 504 + pos.nonPawnMaterial()) / 32 + 580 - 4 * pos.halfmoveClock();
        return owner.networkTempo.load() + NNUE::evaluateNetwork(pos, *owner.network) * scale / 1024;
    }
    static Value damped(const Position& pos, Value v) { return v * (100 - pos.halfmoveClock()) / 100; }

    void setNodeCount(uint64_t n) { nodes.store(n, std::memory_order_relaxed); }

    NNUE::NetworkSelection network;
};

// Which evaluation the entry trusts, by node count: "C" classical, "N"
// network. The node counter samples the classical evaluation when its bits
// 0, 1 and 3 are all clear.
TEST_F(HybridEval, ChoosesBetweenClassicalAndNetwork) {
    struct Case {
        const char* fen;
        const char* what;
        const char* byNodeCount;  // for node counts 0, 1, 2, 4, 8, 16
    };
    const Case cases[] = {
        // A pawn up in the middlegame: not lopsided, only sampled.
        {"r1bqkbnr/1ppp1ppp/2n5/8/4P3/5N2/PPP2PPP/RNBQKB1R w KQkq - 0 4", "sampled", "CNNCNC"},
        // Level material and placement: never sampled.
        {StartFen, "balanced", "NNNNNN"},
        // A queen up: lopsided, and the classical value confirms it.
        {"4k3/pppppppp/8/8/8/8/PPPPPPPP/3QK3 w - - 0 1", "lopsided", "CCCCCC"},
        // A knight up without pawns: lopsided, but the scale factor leaves a
        // classical value too small to trust.
        {"r3k3/8/8/8/8/8/8/R2NK3 b - - 0 1", "lopsided, small", "NNNNNN"},
        // The single bishop and the few-pawn endings are always classical.
        {"7k/8/8/8/8/8/7P/3BK3 w - - 0 1", "single bishop", "CCCCCC"},
        {"4k3/8/8/3n4/8/8/4P3/R3K3 w - - 0 1", "few pawns", "CCCCCC"},
        {"4k3/8/8/3n4/8/8/8/R3K3 b - - 7 60", "few pawns", "CCCCCC"},
    };
    const uint64_t nodeCounts[] = {0, 1, 2, 4, 8, 16};
    owner.networkTempo = 21;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.fen);
        OwnedPosition s(c.fen);
        for (int i = 0; i < 6; ++i) {
            setNodeCount(nodeCounts[i]);
            const Value expected =
                damped(s.pos, c.byNodeCount[i] == 'C' ? classicalEvaluate(s.pos, owner) : networkValue(s.pos));
            EXPECT_EQ(staticEvaluate(s.pos, owner), expected) << "node count " << nodeCounts[i];
        }
    }
}

// Opposite bishops: a lopsided classical value that the scale factor has
// shrunk below the lopsided margin goes back to the network on sampled
// nodes.
TEST_F(HybridEval, OppositeBishopsAreReconsidered) {
    OwnedPosition s("4k3/1b6/8/1P6/PPPP4/8/8/2B1K3 w - - 0 1");
    const Value classical = classicalEvaluate(s.pos, owner);
    const int npm = s.pos.nonPawnMaterial();
    ASSERT_GT(std::abs(endgamePart(s.pos.psqScore())) * 16, (npm / 64 + 682) * 16) << "not lopsided";
    ASSERT_GE(std::abs(classical), 176);
    ASSERT_LT(std::abs(classical) * 16, (npm / 64 + 682) * 16);

    setNodeCount(0);
    EXPECT_EQ(staticEvaluate(s.pos, owner), networkValue(s.pos));
    setNodeCount(1);
    EXPECT_EQ(staticEvaluate(s.pos, owner), classical);
}

TEST_F(HybridEval, FiftyMoveCounterDampsAndClampHolds) {
    for (const char* fen : {"r1bqkbnr/1ppp1ppp/2n5/8/4P3/5N2/PPP2PPP/RNBQKB1R w KQkq - 100 60",
                            "4k3/pppppppp/8/8/8/8/PPPPPPPP/3QK3 w - - 100 60"}) {
        OwnedPosition s(fen);
        for (uint64_t n : {0, 1}) {
            setNodeCount(n);
            EXPECT_EQ(staticEvaluate(s.pos, owner), 0) << fen;
        }
    }
    OwnedPosition mating("8/8/8/7k/8/QQQ5/QQQ5/QQQ1K3 w - - 0 1");
    EXPECT_EQ(staticEvaluate(mating.pos, owner), StaticEvalBound);
}

// A network file may hold any values; one whose output bias is near the
// end of its range gives a score whose rescaled value no int holds. It is
// clamped like any other (a fault the network fuzz target found).
TEST_F(HybridEval, ExtremeNetworkScoresAreClampedWithoutOverflow) {
    std::string file = Testing::makeNetworkFile(5);
    const size_t outputBias = Testing::Layout::layerStackHash(std::string("generated test network").size()) + 17668;
    for (int32_t bias : {0x7F000000, -0x7F000000}) {
        Testing::writeWord(file, outputBias, uint32_t(bias));
        std::istringstream in(file);
        NNUE::NetworkSelection extreme;
        ASSERT_TRUE(extreme.read(in));
        owner.network = extreme.network();
        for (const char* fen : {StartFen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 99 60"}) {
            OwnedPosition s(fen);
            setNodeCount(1);  // the network's node
            EXPECT_EQ(staticEvaluate(s.pos, owner), bias > 0 ? StaticEvalBound : -StaticEvalBound) << fen;
        }
        owner.network = network.network();
    }
}

TEST_F(HybridEval, Chess960NetworkValueIncludesTheCornerBishop) {
    const char* fen = "bnrqkrnb/pppppppp/8/8/8/1P6/P1PPPPPP/BNRQKRNB w - - 0 1";
    OwnedPosition s(fen, true);
    setNodeCount(1);
    EXPECT_EQ(staticEvaluate(s.pos, owner), networkValue(s.pos) + fixCornerBishop(s.pos));
    EXPECT_EQ(fixCornerBishop(s.pos), 150);
}

} // namespace
} // namespace Brantoxel::Eval
