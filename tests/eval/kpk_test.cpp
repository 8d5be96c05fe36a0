#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "eval/kpk.h"

using namespace Brantoxel;
using Brantoxel::Eval::probeKpk;

namespace {

// An exhaustive solver written from the rules of the ending alone, with its
// own move generation on file/rank coordinates, used to check the bitbase.
// It computes the set of White wins as a plain fixed point: White to move
// wins with one winning move (or a safe promotion), Black to move loses when
// it has a move, cannot take the pawn, and every move loses.
class PlainKpkSolver {
public:
    PlainKpkSolver() : win(2 * 64 * 64 * 64, false) {
        bool changed = true;
        while (changed) {
            changed = false;
            for (int stm = 0; stm < 2; ++stm)
                for (int wk = 0; wk < 64; ++wk)
                    for (int bk = 0; bk < 64; ++bk)
                        for (int wp = 8; wp < 56; ++wp) {
                            if (!legal(stm, wk, bk, wp) || win[at(stm, wk, bk, wp)]) continue;
                            if (stm == 0 ? whiteWins(wk, bk, wp) : blackLoses(wk, bk, wp)) {
                                win[at(stm, wk, bk, wp)] = true;
                                changed = true;
                            }
                        }
        }
    }

    bool wins(int stm, int wk, int bk, int wp) const { return legal(stm, wk, bk, wp) && win[at(stm, wk, bk, wp)]; }

private:
    static int at(int stm, int wk, int bk, int wp) { return ((stm * 64 + wk) * 64 + bk) * 64 + wp; }
    static int file(int s) { return s % 8; }
    static int rank(int s) { return s / 8; }
    static int dist(int a, int b) { return std::max(std::abs(file(a) - file(b)), std::abs(rank(a) - rank(b))); }
    static bool pawnHits(int p, int s) { return rank(s) == rank(p) + 1 && std::abs(file(s) - file(p)) == 1; }

    static bool legal(int stm, int wk, int bk, int wp) {
        if (wk == bk || wk == wp || bk == wp || dist(wk, bk) <= 1) return false;
        return stm == 1 || !pawnHits(wp, bk);
    }

    struct Steps {
        int square[8];
        int count = 0;
        const int* begin() const { return square; }
        const int* end() const { return square + count; }
    };

    static Steps neighbours(int s) {
        Steps out;
        for (int df = -1; df <= 1; ++df)
            for (int dr = -1; dr <= 1; ++dr) {
                int f = file(s) + df, r = rank(s) + dr;
                if ((df || dr) && f >= 0 && f < 8 && r >= 0 && r < 8) out.square[out.count++] = r * 8 + f;
            }
        return out;
    }

    bool whiteWins(int wk, int bk, int wp) const {
        if (rank(wp) == 6) {
            int q = wp + 8;
            bool queenCanBeTaken = dist(bk, q) == 1 && dist(wk, q) != 1;
            if (q != wk && q != bk && !queenCanBeTaken) return true;
        }
        for (int t : neighbours(wk))
            if (wins(1, t, bk, wp)) return true;
        if (rank(wp) < 6 && wp + 8 != wk && wp + 8 != bk) {
            if (wins(1, wk, bk, wp + 8)) return true;
            if (rank(wp) == 1 && wp + 16 != wk && wp + 16 != bk && wins(1, wk, bk, wp + 16)) return true;
        }
        return false;
    }

    bool blackLoses(int wk, int bk, int wp) const {
        int moves = 0;
        for (int t : neighbours(bk)) {
            if (t == wp) {
                if (dist(wk, wp) > 1) return false;  // takes the pawn
                continue;
            }
            if (dist(t, wk) <= 1 || pawnHits(wp, t)) continue;
            ++moves;
            if (!wins(0, wk, t, wp)) return false;
        }
        return moves > 0;  // stalemate is a draw
    }

    std::vector<bool> win;
};

} // namespace

TEST(Kpk, AgreesWithPlainExhaustiveSolver) {
    PlainKpkSolver solver;
    int bitbaseWins = 0, solverWins = 0, mismatches = 0;
    for (int stm = 0; stm < 2; ++stm)
        for (int wp = 8; wp < 56; ++wp) {
            if (wp % 8 > 3) continue;
            for (int wk = 0; wk < 64; ++wk)
                for (int bk = 0; bk < 64; ++bk) {
                    bool expected = solver.wins(stm, wk, bk, wp);
                    bool got = probeKpk(Square(wk), Square(wp), Square(bk), Color(stm));
                    bitbaseWins += got;
                    solverWins += expected;
                    if (got != expected && ++mismatches <= 5)
                        ADD_FAILURE() << "stm " << stm << " wk " << wk << " bk " << bk << " wp " << wp
                                      << " solver " << expected;
                }
        }
    EXPECT_EQ(bitbaseWins, solverWins);
    EXPECT_EQ(mismatches, 0);
    EXPECT_GT(bitbaseWins, 0);
}

TEST(Kpk, KnownVerdicts) {
    struct Case {
        const char* name;
        Square wk, wp, bk;
        Color stm;
        bool win;
    };
    const Case cases[] = {
        // The rule of the square, with the white king out of play: the king
        // on h4 steps into the square of c4 only when it is Black's move.
        {"outside the square", SqH1, SqC4, SqH4, White, true},
        {"inside the square", SqH1, SqC4, SqH4, Black, false},
        // The same race is won when the white king is near enough to help.
        {"supported pawn outruns the square", SqA1, SqC4, SqH4, Black, true},
        // Opposition in front of the pawn.
        {"defender has the opposition", SqD5, SqD4, SqD7, White, false},
        {"defender must give way", SqD5, SqD4, SqD7, Black, true},
        // King two ranks in front of its pawn wins whoever moves.
        {"key square, white to move", SqC6, SqC4, SqC8, White, true},
        {"key square, black to move", SqC6, SqC4, SqC8, Black, true},
        // Rook pawn: the defending king in the corner holds, one shut out loses.
        {"rook pawn, king in the corner", SqC5, SqA4, SqA8, White, false},
        {"rook pawn, corner, black to move", SqC5, SqA4, SqA8, Black, false},
        {"rook pawn, corner sealed off", SqB7, SqA5, SqD6, Black, true},
        {"rook pawn stalemate", SqB6, SqA7, SqA8, Black, false},
        // Promotion guarded by the king although the defender is next to it.
        {"guarded promotion", SqB7, SqC7, SqD7, White, true},
        {"pawn en prise", SqH1, SqC4, SqD5, Black, false},
    };
    for (const Case& c : cases) EXPECT_EQ(probeKpk(c.wk, c.wp, c.bk, c.stm), c.win) << c.name;
}

TEST(Kpk, ImpossiblePositionsAreNotWins) {
    EXPECT_FALSE(probeKpk(SqC4, SqC4, SqH8, White));  // king on the pawn
    EXPECT_FALSE(probeKpk(SqA1, SqC4, SqC4, Black));
    EXPECT_FALSE(probeKpk(SqE4, SqB2, SqE5, White));  // touching kings
    EXPECT_FALSE(probeKpk(SqA1, SqC6, SqD7, White));  // black king in check with White to move
}
