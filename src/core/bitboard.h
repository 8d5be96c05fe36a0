#pragma once
// 64-bit square sets and the global tables behind them. Population count is
// the POPCNT instruction at levels that have it and a 16-bit table on plain
// x86-64, which has none; bit scans compile to TZCNT/LZCNT where the level
// has BMI1/LZCNT and to BSF/BSR otherwise.

#include <bit>
#include <cassert>
#include <cstdint>

#include "core/arch.h"
#include "core/types.h"

namespace Brantoxel {

constexpr Bitboard FileABoard = 0x0101010101010101ULL;
constexpr Bitboard FileHBoard = FileABoard << 7;
constexpr Bitboard Rank1Board = 0xFFULL;
constexpr Bitboard Rank8Board = Rank1Board << 56;
constexpr Bitboard DarkSquares = 0xAA55AA55AA55AA55ULL;

constexpr Bitboard FileMask(int f) { return FileABoard << f; }
constexpr Bitboard RankMask(int r) { return Rank1Board << (8 * r); }

extern uint8_t PopCount16[1 << 16];
extern Bitboard SquareMask[SquareCount];
extern uint8_t SquareDistance[SquareCount][SquareCount];  // [from][to]

inline Bitboard squareBoard(Square s) { return SquareMask[s]; }
constexpr Bitboard bit(Square s) { return Bitboard(1) << s; }

inline int popcount(Bitboard b) {
    if constexpr (Arch::HasPopcnt) return std::popcount(b);
    return PopCount16[b & 0xFFFF] + PopCount16[(b >> 16) & 0xFFFF] +
           PopCount16[(b >> 32) & 0xFFFF] + PopCount16[b >> 48];
}

inline Square lowestSquare(Bitboard b) {
    assert(b);
    return Square(__builtin_ctzll(b));
}

inline Square highestSquare(Bitboard b) {
    assert(b);
    return Square(63 ^ __builtin_clzll(b));
}

inline Square popLowest(Bitboard& b) {
    Square s = lowestSquare(b);
    b &= b - 1;
    return s;
}

constexpr bool moreThanOne(Bitboard b) { return (b & (b - 1)) != 0; }

template <Direction D>
constexpr Bitboard shiftBoard(Bitboard b) {
    if constexpr (D == North) return b << 8;
    else if constexpr (D == South) return b >> 8;
    else if constexpr (D == East) return (b & ~FileHBoard) << 1;
    else if constexpr (D == West) return (b & ~FileABoard) >> 1;
    else if constexpr (D == NorthEast) return (b & ~FileHBoard) << 9;
    else if constexpr (D == NorthWest) return (b & ~FileABoard) << 7;
    else if constexpr (D == SouthEast) return (b & ~FileHBoard) >> 7;
    else return (b & ~FileABoard) >> 9;
}

constexpr Bitboard shiftBoard(Bitboard b, Direction d) {
    switch (d) {
    case North: return shiftBoard<North>(b);
    case South: return shiftBoard<South>(b);
    case East: return shiftBoard<East>(b);
    case West: return shiftBoard<West>(b);
    case NorthEast: return shiftBoard<NorthEast>(b);
    case NorthWest: return shiftBoard<NorthWest>(b);
    case SouthEast: return shiftBoard<SouthEast>(b);
    default: return shiftBoard<SouthWest>(b);
    }
}

template <Color C>
constexpr Bitboard pawnAttacksBoard(Bitboard b) {
    return C == White ? shiftBoard<NorthEast>(b) | shiftBoard<NorthWest>(b)
                      : shiftBoard<SouthEast>(b) | shiftBoard<SouthWest>(b);
}

inline Bitboard pawnAttacksBoard(Color c, Bitboard b) {
    return c == White ? pawnAttacksBoard<White>(b) : pawnAttacksBoard<Black>(b);
}

// Ranks strictly ahead of s as seen by colour c.
constexpr Bitboard forwardRanksBoard(Color c, Square s) {
    int r = rankOf(s);
    if (c == White) return r == 7 ? 0 : ~Bitboard(0) << (8 * (r + 1));
    return r == 0 ? 0 : ~Bitboard(0) >> (8 * (8 - r));
}

constexpr Bitboard adjacentFilesBoard(Square s) {
    return shiftBoard<East>(FileMask(fileOf(s))) | shiftBoard<West>(FileMask(fileOf(s)));
}

// Squares ahead of s on its own file, on the adjacent files, and on both:
// the path of a pawn, the squares it may yet attack, and the squares an
// enemy pawn must hold to stop it.
constexpr Bitboard forwardFileBoard(Color c, Square s) { return forwardRanksBoard(c, s) & FileMask(fileOf(s)); }
constexpr Bitboard pawnAttackSpan(Color c, Square s) { return forwardRanksBoard(c, s) & adjacentFilesBoard(s); }
constexpr Bitboard passedPawnSpan(Color c, Square s) {
    return forwardRanksBoard(c, s) & (adjacentFilesBoard(s) | FileMask(fileOf(s)));
}

constexpr bool oppositeColors(Square a, Square b) {
    return ((fileOf(a) + rankOf(a) + fileOf(b) + rankOf(b)) & 1) != 0;
}

inline int fileDistance(Square a, Square b) {
    int d = fileOf(a) - fileOf(b);
    return d < 0 ? -d : d;
}

inline int rankDistance(Square a, Square b) {
    int d = rankOf(a) - rankOf(b);
    return d < 0 ? -d : d;
}

inline int distance(Square a, Square b) { return SquareDistance[a][b]; }

} // namespace Brantoxel
