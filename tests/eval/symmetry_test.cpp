/*
 * Compares material and pawn evaluation on a position and on its colour-flipped twin. Each FEN is
 * loaded into two boards, the second is flipped, and the records probed from both are compared.
 * Values kept per colour are matched c against ~c, bitboards have their ranks mirrored, and a
 * one-sided score must change sign.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "eval/eval_fixture.h"
#include "eval/material.h"
#include "eval/pawns.h"

using namespace Brantoxel;
using namespace Brantoxel::Eval;
using Brantoxel::Testing::EvalBoard;
using Brantoxel::Testing::mirrorRanks;

namespace {

// Middlegames with and without castling rights, pawn structures with
// passers, levers and blocked chains, and endings that reach every branch
// of the material dispatch.
const char* const SymmetryFens[] = {
    StartFen,
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbqkb1r/pp1p1ppp/4pn2/2pP4/2P5/8/PP2PPPP/RNBQKBNR w KQkq c6 0 4",
    "2kr3r/ppp2ppp/2n5/3Pp3/2P1P1b1/5N2/P4PPP/R1B1K2R b KQ - 0 12",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r1b1k2r/1p1n1ppp/p2p1n2/q1pPp3/2P1P3/2N2N2/PP1B1PPP/R2QKB1R w KQkq - 0 9",
    "8/pp3k2/2p1p1p1/3pP1Pp/3P3P/2P5/PP3K2/8 w - - 0 30",
    "6k1/5ppp/8/8/8/8/5PPP/6K1 w - - 0 1",
    "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/8/3QK3 b - - 0 1",
    "4k3/r7/8/8/8/8/4P3/R3K3 w - - 0 1",
    "4k3/8/8/8/8/8/1P1PB3/4K3 w - - 0 1",
    "4k3/2p5/3r4/8/8/8/8/3QK3 w - - 0 1",
    "4k3/8/8/8/8/8/PP6/4K3 w - - 0 1",
    "4k3/p7/8/8/8/8/P7/4K3 w - - 0 1",
    "4k3/8/8/2b5/8/8/8/1BN1K3 w - - 0 1",
    "4k3/8/8/2r5/8/8/P7/1RN1K3 b - - 0 1",
    "3qk3/8/8/8/8/8/8/1NB1K3 w - - 0 1",
    "4k3/1p4p1/1P4P1/8/8/8/8/1B2K3 w - - 0 1",
    "8/8/4k3/3pPp2/3P1P2/4K3/8/8 w - d6 0 1",
};


} // namespace

TEST(EvalSymmetry, MaterialAndPawnRecordsMirror) {
    for (const char* fen : SymmetryFens) {
        SCOPED_TRACE(fen);
        EvalBoard a(fen), b(fen);
        b.pos.flip();

        const MaterialRecord& m = probeMaterial(a.pos, a.context->materials);
        const MaterialRecord& f = probeMaterial(b.pos, b.context->materials);
        EXPECT_EQ(m.phase, f.phase);
        // The phase does not depend on colour, but the imbalance is a single signed number for
        // both sides, so swapping colours negates it.
        EXPECT_EQ(m.imbalance, -f.imbalance);
        EXPECT_EQ((m.specialEvaluator == nullptr), (f.specialEvaluator == nullptr));
        // A mismatch in presence has already been reported above; this guard keeps the
        // dereferences below from touching a null pointer.
        if (m.specialEvaluator && f.specialEvaluator) {
            EXPECT_EQ(typeid(*m.specialEvaluator), typeid(*f.specialEvaluator));
            EXPECT_EQ(m.specialEvaluator->favoredSide, ~f.specialEvaluator->favoredSide);
            // Equal without a change of sign, so the result has to be relative to a side that is
            // exchanged together with the board.
            EXPECT_EQ(m.evaluateSpecial(a.pos), f.evaluateSpecial(b.pos));
        }
        for (Color c : {White, Black}) {
            EXPECT_EQ(m.defaultScale[c], f.defaultScale[~c]);
            const EndgameBase<ScaleFactor>* x = m.scaleEvaluators[c];
            const EndgameBase<ScaleFactor>* y = f.scaleEvaluators[~c];
            // Fatal on purpose: y is dereferenced below whenever x is set. A failure here ends the
            // test, so later FENs are not tried.
            ASSERT_EQ(x == nullptr, y == nullptr);
            if (x) {
                EXPECT_EQ(typeid(*x), typeid(*y));
                EXPECT_EQ(x->favoredSide, ~y->favoredSide);
            }
            EXPECT_EQ(m.scaleFactor(a.pos, c), f.scaleFactor(b.pos, ~c));
        }

        PawnRecord& p = probePawns(a.pos, a.context->pawns);
        PawnRecord& q = probePawns(b.pos, b.context->pawns);
        EXPECT_EQ(p.blockedPawnCount, q.blockedPawnCount);
        for (Color c : {White, Black}) {
            // Scores held per colour are seen from their owner's side and are therefore equal, not
            // negated. Bitboards need mirroring: a white passer on e2 in one board is a black one
            // on e7 in the other.
            EXPECT_EQ(p.pawnScore[c], q.pawnScore[~c]);
            EXPECT_EQ(p.passedCandidates[c], mirrorRanks(q.passedCandidates[~c]));
            EXPECT_EQ(p.pawnAttackMap[c], mirrorRanks(q.pawnAttackMap[~c]));
            EXPECT_EQ(p.futureAttackSpan[c], mirrorRanks(q.futureAttackSpan[~c]));
            EXPECT_EQ(cachedShelter(p, a.pos, c), cachedShelter(q, b.pos, ~c));
        }
    }
}
