#include "eval/kpk.h"

#include <cassert>
#include <cstdint>
#include <vector>

#include "core/attacks.h"
#include "core/bitboard.h"

namespace Brantoxel::Eval {

namespace {

uint64_t KpkBitbase[KpkIndexCount / 64];

// Results are flags so that the successors of a position can be OR-ed
// together and asked "is any of them a win / a draw / still open?".
enum KpkResult : uint32_t { Impossible = 0, Undecided = 1, Draw = 2, Win = 4 };

struct KpkEntry {
    uint32_t sideToMove;
    uint32_t whiteKing;
    uint32_t blackKing;
    uint32_t pawn;
    uint32_t result;
};

KpkEntry classify(unsigned index) {
    KpkEntry e;
    e.whiteKing = index & 0x3F;
    e.blackKing = (index >> 6) & 0x3F;
    e.sideToMove = (index >> 12) & 1;
    e.pawn = unsigned(makeSquare((index >> 13) & 3, 6 - int((index >> 15) & 7)));

    Square wk = Square(e.whiteKing), bk = Square(e.blackKing), p = Square(e.pawn);
    Bitboard pawnHits = PawnAttackTable[White][p];
    Bitboard blackKingSteps = StepAttackTable[King][bk];

    if (wk == p || bk == p || distance(wk, bk) <= 1) {
        e.result = Impossible;
    } else if (e.sideToMove == White) {
        Square promotion = p + North;
        if (pawnHits & bit(bk))
            e.result = Impossible;
        else if (rankOf(p) == 6 && wk != promotion &&
                 (distance(bk, promotion) > 1 || distance(wk, promotion) == 1))
            e.result = Win;
        else
            e.result = Undecided;
    } else {
        Bitboard covered = pawnHits | StepAttackTable[King][wk];
        if ((blackKingSteps & ~covered) == 0)
            e.result = Draw;  // no move at all, in check or not
        else if ((blackKingSteps & bit(p)) && !(StepAttackTable[King][wk] & bit(p)))
            e.result = Draw;  // the pawn is en prise
        else
            e.result = Undecided;
    }
    return e;
}

uint32_t successorsOf(const std::vector<KpkEntry>& db, const KpkEntry& e) {
    Square wk = Square(e.whiteKing), bk = Square(e.blackKing), p = Square(e.pawn);
    uint32_t r = Impossible;
    if (e.sideToMove == White) {
        for (Bitboard b = StepAttackTable[King][wk]; b;)
            r |= db[kpkIndex(Black, popLowest(b), p, bk)].result;
        if (rankOf(p) < 6) {
            Square push = p + North;
            r |= db[kpkIndex(Black, wk, push, bk)].result;
            if (rankOf(p) == 1 && push != wk && push != bk)
                r |= db[kpkIndex(Black, wk, push + North, bk)].result;
        }
    } else {
        for (Bitboard b = StepAttackTable[King][bk]; b;)
            r |= db[kpkIndex(White, wk, p, popLowest(b))].result;
    }
    return r;
}

// One re-evaluation of an open entry. White needs one winning move; Black
// draws with one drawing move; either stays open while an open successor
// could still change the verdict.
uint32_t resolve(const KpkEntry& e, uint32_t successors) {
    Color us = Color(e.sideToMove);
    uint32_t good = us == White ? Win : Draw;
    uint32_t bad = us == White ? Draw : Win;
    if (successors & good) return good;
    if (successors & Undecided) return Undecided;
    return bad;
}

} // namespace

void initKpkBitbase() {
    std::vector<KpkEntry> db(KpkIndexCount);
    for (unsigned i = 0; i < KpkIndexCount; ++i) db[i] = classify(i);

    // In-place passes: an entry settled early in a pass is already seen by
    // later entries of the same pass, which shortens the iteration.
    bool changed = true;
    while (changed) {
        changed = false;
        for (KpkEntry& e : db) {
            if (e.result != Undecided) continue;
            uint32_t r = resolve(e, successorsOf(db, e));
            if (r != Undecided) {
                e.result = r;
                changed = true;
            }
        }
    }

    for (unsigned i = 0; i < KpkIndexCount; ++i) {
        if (db[i].result == Win) KpkBitbase[i / 64] |= uint64_t(1) << (i % 64);
        else KpkBitbase[i / 64] &= ~(uint64_t(1) << (i % 64));
    }
}

bool probeKpk(Square whiteKing, Square whitePawn, Square blackKing, Color stm) {
    assert(fileOf(whitePawn) <= 3 && rankOf(whitePawn) >= 1 && rankOf(whitePawn) <= 6);
    unsigned index = kpkIndex(stm, whiteKing, whitePawn, blackKing);
    return (KpkBitbase[index / 64] >> (index % 64)) & 1;
}

} // namespace Brantoxel::Eval
