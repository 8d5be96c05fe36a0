#include <gtest/gtest.h>

#include "eval/eval_fixture.h"
#include "eval/pawns.h"
#include "support/squares.h"

using namespace Brantoxel;
using Brantoxel::Testing::squares;
using namespace Brantoxel::Eval;
using Brantoxel::Testing::EvalBoard;

TEST(Pawns, StartPosition) {
    EvalBoard b(StartFen);
    const PawnRecord& e = probePawns(b.pos, b.context->pawns);
    // Every pawn is an opposed phalanx member on its second rank:
    // 5 x (2 + 1 - 1) = 10, endgame 10 x -1 / 4 = -2 (truncated); eight of them.
    EXPECT_EQ(e.pawnScore[White], makeScore(80, -16));
    EXPECT_EQ(e.pawnScore[Black], makeScore(80, -16));
    EXPECT_EQ(e.passedCandidates[White] | e.passedCandidates[Black], 0u);
    EXPECT_EQ(e.blockedPawnCount, 0);
    EXPECT_EQ(e.pawnAttackMap[White], RankMask(2));
    EXPECT_EQ(e.futureAttackSpan[White], RankMask(2) | RankMask(3) | RankMask(4) | RankMask(5) | RankMask(6) | RankMask(7));
}

// Each fixture isolates one structure term; the expected value is White's
// pawn score worked out by hand.
TEST(Pawns, StructureTerms) {
    struct Case {
        const char* name;
        const char* fen;
        int mg, eg;
    };
    const Case cases[] = {
        {"isolated unopposed on the a-file", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", -16, -39},
        {"isolated opposed", "4k3/4p3/8/8/8/8/4P3/4K3 w - - 0 1", -3, -15},
        {"backward unopposed on the a-file", "4k3/8/1P6/1p6/8/P7/8/4K3 w - - 0 1", -9, -22},
        {"backward unopposed in the centre", "4k3/8/3P4/3p4/8/2P5/8/4K3 w - - 0 1", -22, -46},
        // e2 isolated (3, 15); e3 doubled-and-isolated (13, 51), doubled
        // without support (13, 51) and doubled early (20, 7).
        {"doubled", "4k3/8/4p3/8/8/4P3/4P3/4K3 w - - 0 1", -49, -124},
        // d4: 11 x 3 + 22 = 55 -> (55, 13); e4: 33 -> (33, 8); c3 nothing.
        {"connected, phalanx and support", "4k3/8/8/8/3PP3/2P5/8/4K3 w - - 0 1", 88, 21},
        {"weak lever", "4k3/8/8/3p1p2/4P3/8/8/4K3 w - - 0 1", -20, -97},
        {"blocked on the fifth rank", "4k3/8/4p3/4P3/8/8/8/4K3 w - - 0 1", -20, -21},
        {"blocked on the sixth rank", "4k3/4p3/4P3/8/8/8/8/4K3 w - - 0 1", -12, -13},
    };
    for (const Case& c : cases) {
        EvalBoard b(c.fen);
        const PawnRecord& e = probePawns(b.pos, b.context->pawns);
        EXPECT_EQ(midgamePart(e.pawnScore[White]), c.mg) << c.name;
        EXPECT_EQ(endgamePart(e.pawnScore[White]), c.eg) << c.name;
    }
}

TEST(Pawns, PassedCandidatesSpansAndBlockedCount) {
    struct Case {
        const char* name;
        const char* fen;
        Bitboard passed;
        int blocked;
    };
    const Case cases[] = {
        {"free pawn", "4k3/8/8/8/8/8/P7/4K3 w - - 0 1", squares({SqA2}), 0},
        {"stoppers are all levers", "4k3/8/8/3p1p2/4P3/8/8/4K3 w - - 0 1", squares({SqE4}), 0},
        {"lever push outnumbered by the phalanx", "4k3/8/8/3p4/8/3PP3/8/4K3 w - - 0 1", squares({SqE3}), 0},
        {"blocked, but a supporter can advance", "4k3/8/4p3/4P3/3P4/8/8/4K3 w - - 0 1", squares({SqE5}), 2},
        {"blocked on the fourth rank: only the lever passes", "4k3/8/8/4p3/3PP3/8/8/4K3 w - - 0 1", squares({SqD4}), 2},
        {"the rear pawn of a doubled pair", "4k3/8/8/8/8/P7/P7/4K3 w - - 0 1", squares({SqA3}), 0},
        {"push square hit twice", "4k3/8/3p1p2/8/4P3/8/8/4K3 w - - 0 1", 0, 1},
    };
    for (const Case& c : cases) {
        EvalBoard b(c.fen);
        const PawnRecord& e = probePawns(b.pos, b.context->pawns);
        EXPECT_EQ(e.passedCandidates[White], c.passed) << c.name;
        EXPECT_EQ(e.blockedPawnCount, c.blocked) << c.name;
    }

    // A blocked or backward pawn adds nothing to the span it may yet attack.
    EvalBoard blocked("4k3/8/8/4p3/4P3/8/8/4K3 w - - 0 1");
    EXPECT_EQ(probePawns(blocked.pos, blocked.context->pawns).futureAttackSpan[White], squares({SqD5, SqF5}));
    EvalBoard free("4k3/8/8/8/4P3/8/8/4K3 w - - 0 1");
    EXPECT_EQ(probePawns(free.pos, free.context->pawns).futureAttackSpan[White],
              (FileMask(3) | FileMask(5)) & (RankMask(4) | RankMask(5) | RankMask(6) | RankMask(7)));
}

TEST(Pawns, ShelterFiles) {
    // Files f, g, h: (5 + 77 + 8 + 63 - 42 + 82 - 87, 5) minus the open-file
    // penalty for no enemy pawn on g (-7, 1).
    EvalBoard b("4k3/8/8/8/8/8/5PPP/6K1 w - - 0 1");
    PawnRecord& e = probePawns(b.pos, b.context->pawns);
    EXPECT_EQ(shelterScore(e, b.pos, White, SqG1), makeScore(113, 4));
    EXPECT_EQ(cachedShelter(e, b.pos, White), makeScore(113, 4 - 16));

    // A king in the corner looks at files a-c (centre clamped to b), so a
    // pawn on d2 does not count and one on c2 does.
    EvalBoard corner("4k3/8/8/8/8/8/PP6/K7 w - - 0 1");
    EvalBoard withD("4k3/8/8/8/8/8/PP1P4/K7 w - - 0 1");
    EvalBoard withC("4k3/8/8/8/8/8/PPP5/K7 w - - 0 1");
    PhaseScore base = shelterScore(probePawns(corner.pos, corner.context->pawns), corner.pos, White, SqA1);
    EXPECT_EQ(shelterScore(probePawns(withD.pos, withD.context->pawns), withD.pos, White, SqA1), base);
    EXPECT_NE(shelterScore(probePawns(withC.pos, withC.context->pawns), withC.pos, White, SqA1), base);

    // The same for Black on h8 with files f-h.
    EvalBoard black("7k/5ppp/8/8/8/8/8/K7 b - - 0 1");
    EXPECT_EQ(shelterScore(probePawns(black.pos, black.context->pawns), black.pos, Black, SqH8),
              shelterScore(probePawns(b.pos, b.context->pawns), b.pos, White, SqH1));
}

TEST(Pawns, ShelterWithAndWithoutCastlingRights) {
    // On e1 the shelter is (37, 9); castled on g1 it would be (113, 4). The
    // nearest pawn (f2) touches the king either way.
    EvalBoard b("4k3/8/8/8/8/8/5PPP/4K2R w K - 0 1");
    PawnRecord& e = probePawns(b.pos, b.context->pawns);
    EXPECT_EQ(shelterScore(e, b.pos, White, SqE1), makeScore(37, 9));
    EXPECT_EQ(cachedShelter(e, b.pos, White), makeScore(113, 4 - 16));
    EXPECT_EQ(e.shelterCastling[White], WhiteKingSide);

    // Same pawns, so the same entry; the lost right must refresh the cache.
    b.set("4k3/8/8/8/8/8/5PPP/4K2R w - - 0 1");
    PawnRecord& same = probePawns(b.pos, b.context->pawns);
    ASSERT_EQ(&same, &e);
    EXPECT_EQ(cachedShelter(same, b.pos, White), makeScore(37, 9 - 16));

    // A moved king refreshes it too.
    b.set("4k3/8/8/8/8/8/5PPP/3K3R w - - 0 1");
    cachedShelter(probePawns(b.pos, b.context->pawns), b.pos, White);
    EXPECT_EQ(probePawns(b.pos, b.context->pawns).shelterKingSquare[White], SqD1);
}

TEST(Pawns, KingFarFromItsPawnsOrWithoutThem) {
    EvalBoard none("4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    PawnRecord& e = probePawns(none.pos, none.context->pawns);
    EXPECT_EQ(cachedShelter(e, none.pos, White) - shelterScore(e, none.pos, White, SqE1), makeScore(0, -96));

    EvalBoard far("4k3/8/8/8/8/8/P7/7K w - - 0 1");  // a2 is six king steps from h1, capped at 6
    PawnRecord& f = probePawns(far.pos, far.context->pawns);
    EXPECT_EQ(cachedShelter(f, far.pos, White) - shelterScore(f, far.pos, White, SqH1), makeScore(0, -96));
    EvalBoard near("4k3/8/8/8/8/8/4P3/7K w - - 0 1");  // e2 is three steps away
    PawnRecord& n = probePawns(near.pos, near.context->pawns);
    EXPECT_EQ(cachedShelter(n, near.pos, White) - shelterScore(n, near.pos, White, SqH1), makeScore(0, -48));
}
