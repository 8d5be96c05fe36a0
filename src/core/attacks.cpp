/*
 * Fills the global attack tables that the inline lookups read, all from one call to initAttacks().
 * A slow ray walk supplies the true slider attacks, and a seeded search packs them into per-square
 * slices of two shared stores. The step, line and between tables are then derived from those
 * slices, so the order of the stages matters and no lookup is valid before the call returns.
 */
#include "core/attacks.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/random.h"

namespace Brantoxel {

uint8_t PopCount16[1 << 16];
Bitboard SquareMask[SquareCount];
uint8_t SquareDistance[SquareCount][SquareCount];

Bitboard PawnAttackTable[ColorCount][SquareCount];
// Bishop, rook and queen rows hold empty-board attacks; the pawn row stays zero.
Bitboard StepAttackTable[PieceTypeCount][SquareCount];
Bitboard LineTable[SquareCount][SquareCount];
Bitboard BetweenTable[SquareCount][SquareCount];
MagicEntry RookMagics[SquareCount];
MagicEntry BishopMagics[SquareCount];
Bitboard RookAttackStore[RookStoreSize];
Bitboard BishopAttackStore[BishopStoreSize];

namespace {

constexpr Direction RookDirections[4] = {North, South, East, West};
constexpr Direction BishopDirections[4] = {NorthEast, SouthEast, SouthWest, NorthWest};

// Seeds per rank, chosen so that every square finds its multiplier quickly.
constexpr uint64_t MagicSeeds[8] = {728, 10316, 55013, 32803, 12281, 15100, 16645, 255};

// The first blocker on each ray is included, whatever its colour. A single step that wraps round
// the board edge jumps seven files, so the distance test ends the ray.
Bitboard slidingAttacks(const Direction (&dirs)[4], Square s, Bitboard occupied) {
    Bitboard attacks = 0;
    for (Direction d : dirs) {
        int prev = s;
        for (int t = s + d; isSquare(t) && SquareDistance[prev][t] <= 2; prev = t, t += d) {
            attacks |= bit(Square(t));
            if (occupied & bit(Square(t))) break;
        }
    }
    return attacks;
}

// Finds one multiplier per square. The epoch array marks which index slots
// the current attempt has written, so failed attempts cost no clearing.
void findMagics(const Direction (&dirs)[4], MagicEntry* magics, Bitboard* store) {
    // A rook on a1 has the largest mask, 6 + 6 squares, hence 2^12 = 4096 occupancies.
    std::vector<Bitboard> occupancy(4096), reference(4096);
    std::vector<int> epoch(4096, 0);
    int cnt = 0;

    for (Square s = SqA1; s <= SqH8; ++s) {
        MagicEntry& m = magics[s];
        // A piece on an edge square never changes the attacks, so edges leave the mask, except an
        // edge the slider itself stands on.
        Bitboard edges = ((Rank1Board | Rank8Board) & ~RankMask(rankOf(s))) |
                         ((FileABoard | FileHBoard) & ~FileMask(fileOf(s)));
        m.mask = slidingAttacks(dirs, s, 0) & ~edges;
        m.shift = unsigned(64 - popcount(m.mask));
        // Each slice starts where the previous square's ends, so squares must be handled in
        // ascending order.
        m.attacks = s == SqA1 ? store : magics[s - 1].attacks + (size_t(1) << popcount(magics[s - 1].mask));

        int size = 0;
        Bitboard b = 0;
        do {
            occupancy[size] = b;
            reference[size] = slidingAttacks(dirs, s, b);
            ++size;
            // Steps through every subset of the mask and returns to 0 after the last: mask 0b101
            // gives 0, 1, 4, 5.
            b = (b - m.mask) & m.mask;
        } while (b);

        RandomGenerator rng(MagicSeeds[rankOf(s)]);
        for (int i = 0; i < size;) {
            do {
                m.magic = rng.sparseNext();
            } while (popcount((m.magic * m.mask) >> 56) < 6);

            // Keeps rising across squares; restarting it would make old epoch marks look current.
            ++cnt;
            for (i = 0; i < size; ++i) {
                unsigned idx = m.index(occupancy[i]);
                if (epoch[idx] < cnt) {
                    epoch[idx] = cnt;
                    m.attacks[idx] = reference[i];
                } else if (m.attacks[idx] != reference[i])
                    break;
            }
        }
    }
}

void initStepAttacks(Square s) {
    Bitboard bb = SquareMask[s];
    PawnAttackTable[White][s] = ((bb << 9) & 0xFEFEFEFEFEFEFE00ULL) | ((bb << 7) & 0x7F7F7F7F7F7F7F00ULL);
    PawnAttackTable[Black][s] = ((bb >> 9) & 0x007F7F7F7F7F7F7FULL) | ((bb >> 7) & 0x00FEFEFEFEFEFEFEULL);

    constexpr int KingSteps[8] = {-9, -8, -7, -1, 1, 7, 8, 9};
    constexpr int KnightSteps[8] = {-17, -15, -10, -6, 6, 10, 15, 17};
    for (int k = 0; k < 8; ++k) {
        int t = s + KingSteps[k];
        if (isSquare(t) && SquareDistance[s][t] <= 2) StepAttackTable[King][s] |= bit(Square(t));
        t = s + KnightSteps[k];
        if (isSquare(t) && SquareDistance[s][t] <= 2) StepAttackTable[Knight][s] |= bit(Square(t));
    }

    // An empty occupancy always has index 0, so slot 0 is the empty-board attack set.
    StepAttackTable[Bishop][s] = BishopMagics[s].attacks[0];
    StepAttackTable[Rook][s] = RookMagics[s].attacks[0];
    StepAttackTable[Queen][s] = StepAttackTable[Bishop][s] | StepAttackTable[Rook][s];
}

void initLines(Square s) {
    for (PieceType t : {Bishop, Rook}) {
        for (Square u = SqA1; u <= SqH8; ++u) {
            if (!(StepAttackTable[t][s] & bit(u))) continue;
            LineTable[s][u] = (attacksFrom(t, s, 0) & attacksFrom(t, u, 0)) | bit(s) | bit(u);
            // Each end blocks the other's ray: a1 and d1 leave b1 and c1.
            BetweenTable[s][u] = attacksFrom(t, s, bit(u)) & attacksFrom(t, u, bit(s));
        }
    }
    // Adds the far end for every pair, so a1 to d1 gives b1, c1, d1, while d1 to a1 ends in a1.
    // Unaligned pairs hold just u.
    for (Square u = SqA1; u <= SqH8; ++u) BetweenTable[s][u] |= bit(u);
}

} // namespace

void initAttacks() {
    // Must come first: findMagics calls popcount, which reads this table on builds without POPCNT,
    // and its ray walk needs SquareDistance.
    for (unsigned i = 0; i < (1u << 16); ++i) PopCount16[i] = uint8_t(__builtin_popcount(i));
    for (Square s = SqA1; s <= SqH8; ++s) SquareMask[s] = bit(s);
    for (Square a = SqA1; a <= SqH8; ++a)
        for (Square b = SqA1; b <= SqH8; ++b)
            SquareDistance[a][b] = uint8_t(std::max(fileDistance(a, b), rankDistance(a, b)));

    findMagics(RookDirections, RookMagics, RookAttackStore);
    findMagics(BishopDirections, BishopMagics, BishopAttackStore);

    for (Square s = SqA1; s <= SqH8; ++s) {
        initStepAttacks(s);
        initLines(s);
    }
}

} // namespace Brantoxel
