/*
 * Encodes the board's basic terms as small integers and converts between them with constexpr bit
 * arithmetic. Squares count from a1 = 0 along the ranks, so file and rank are the low and high
 * three bits. Pieces carry their colour in bit 3, and a move packs two squares, a promotion piece
 * and a kind. The helpers do not check their arguments, so callers must pass values in range.
 */
#pragma once
// The engine's vocabulary: colours, pieces, squares, moves, castling rights
// and depths. Everything here is a plain integer underneath, so tables can be
// indexed directly and moves fit in 16 bits inside hash slots.

#include <cstdint>

namespace Brantoxel {

using Bitboard = uint64_t;
using Key = uint64_t;
using Depth = int;

// Depths below zero belong to quiescence search: quiet checks are tried only
// on its first ply, and from QsRecapturesOnly down only recaptures.
constexpr Depth QsWithChecks = 0;
constexpr Depth QsNoChecks = -1;
constexpr Depth QsRecapturesOnly = -5;
constexpr Depth DepthNone = -6;

constexpr int MaxPly = 246;
constexpr int MaxMoves = 256;

enum Color : int { White, Black, ColorCount = 2 };

constexpr Color operator~(Color c) { return Color(c ^ 1); }

// AllPieces and NoPieceType share index 0, so its meaning depends on the table or call.
enum PieceType : int {
    AllPieces = 0,
    NoPieceType = 0,
    Pawn = 1,
    Knight,
    Bishop,
    Rook,
    Queen,
    King,
    PieceTypeCount = 8
};

// Piece code = colour * 8 + type; black pieces are 9..14.
enum Piece : int {
    NoPiece = 0,
    WhitePawn = 1, WhiteKnight, WhiteBishop, WhiteRook, WhiteQueen, WhiteKing,
    BlackPawn = 9, BlackKnight, BlackBishop, BlackRook, BlackQueen, BlackKing,
    PieceCount = 16
};

// Indexed by piece code: BlackKnight is 10, which gives 'n'.
constexpr const char* PieceLetters = " PNBRQK  pnbrqk";

constexpr Piece makePiece(Color c, PieceType t) { return Piece(c * 8 + t); }
constexpr PieceType typeOf(Piece pc) { return PieceType(pc & 7); }
constexpr Color colorOf(Piece pc) { return Color(pc >> 3); }
// Flips the colour bit. NoPiece would turn into 8, which is no piece, so pass a real one.
constexpr Piece operator~(Piece pc) { return Piece(pc ^ 8); }

enum Square : int {
    SqA1, SqB1, SqC1, SqD1, SqE1, SqF1, SqG1, SqH1,
    SqA2, SqB2, SqC2, SqD2, SqE2, SqF2, SqG2, SqH2,
    SqA3, SqB3, SqC3, SqD3, SqE3, SqF3, SqG3, SqH3,
    SqA4, SqB4, SqC4, SqD4, SqE4, SqF4, SqG4, SqH4,
    SqA5, SqB5, SqC5, SqD5, SqE5, SqF5, SqG5, SqH5,
    SqA6, SqB6, SqC6, SqD6, SqE6, SqF6, SqG6, SqH6,
    SqA7, SqB7, SqC7, SqD7, SqE7, SqF7, SqG7, SqH7,
    SqA8, SqB8, SqC8, SqD8, SqE8, SqF8, SqG8, SqH8,
    SquareNone = 64,
    SquareCount = 64
};

enum Direction : int {
    North = 8, South = -8, East = 1, West = -1,
    NorthEast = 9, NorthWest = 7, SouthEast = -7, SouthWest = -9
};

// Steps are not checked against the board edge: SqH1 + East is SqA2. A caller must rule out such
// wraps itself.
constexpr Square operator+(Square s, int d) { return Square(int(s) + d); }
constexpr Square operator-(Square s, int d) { return Square(int(s) - d); }
constexpr Square& operator++(Square& s) { return s = Square(int(s) + 1); }
constexpr Square& operator--(Square& s) { return s = Square(int(s) - 1); }
constexpr Square& operator+=(Square& s, int d) { return s = Square(int(s) + d); }
constexpr Square& operator-=(Square& s, int d) { return s = Square(int(s) - d); }

constexpr int fileOf(Square s) { return s & 7; }
constexpr int rankOf(Square s) { return s >> 3; }
constexpr Square makeSquare(int file, int rank) { return Square(rank * 8 + file); }
// Flips the three rank bits and keeps the file: e2 (12) becomes e7 (52).
constexpr Square flipRank(Square s) { return Square(s ^ 56); }
// For White the mask is 0 and the square stays as it is.
constexpr Square relativeSquare(Color c, Square s) { return Square(s ^ (c * 56)); }
constexpr int relativeRank(Color c, int rank) { return c == White ? rank : 7 - rank; }
constexpr int relativeRank(Color c, Square s) { return relativeRank(c, rankOf(s)); }
constexpr Direction pawnPush(Color c) { return c == White ? North : South; }
// Takes an int, so that a sum off the board, such as -1, can be tested.
constexpr bool isSquare(int s) { return s >= 0 && s < 64; }

// One bit per right, so any set of rights is a number from 0 to 15 and can index a table of
// CastlingRightCount entries.
enum CastlingRight : int {
    NoCastling = 0,
    WhiteKingSide = 1,
    WhiteQueenSide = 2,
    BlackKingSide = 4,
    BlackQueenSide = 8,
    KingSides = WhiteKingSide | BlackKingSide,
    QueenSides = WhiteQueenSide | BlackQueenSide,
    WhiteCastling = WhiteKingSide | WhiteQueenSide,
    BlackCastling = BlackKingSide | BlackQueenSide,
    AnyCastling = 15,
    CastlingRightCount = 16
};

constexpr int castlingRightsOf(Color c) { return c == White ? WhiteCastling : BlackCastling; }

// 16-bit move: bits 0-5 destination, 6-11 origin, 12-13 promotion type - 2,
// 14-15 kind. Castling is written as the king capturing its own rook.
enum Move : int { MoveNone = 0, MoveNull = 65 };

enum MoveKind : int {
    NormalMove = 0,
    PromotionMove = 1 << 14,
    EnPassantMove = 2 << 14,
    CastlingMove = 3 << 14
};

constexpr Square moveTo(Move m) { return Square(m & 0x3F); }
constexpr Square moveFrom(Move m) { return Square((m >> 6) & 0x3F); }
constexpr int moveFromTo(Move m) { return m & 0xFFF; }
constexpr MoveKind moveKind(Move m) { return MoveKind(m & (3 << 14)); }
// Yields Knight for moves that do not promote, so check moveKind first.
constexpr PieceType promotionType(Move m) { return PieceType(((m >> 12) & 3) + Knight); }
// MoveNone (0) is a1 to a1 and MoveNull (65) is b1 to b1; equal squares mark both as no real move.
constexpr bool isValidMove(Move m) { return moveFrom(m) != moveTo(m); }

// e2 to e4 is 12 * 64 + 28 = 796.
constexpr Move makeMove(Square from, Square to) { return Move(from * 64 + to); }
// The default promotion of Knight leaves bits 12-13 zero for other kinds. Promoting to a queen
// from e7 to e8 gives 16384 + 12288 + 3328 + 60 = 32060.
constexpr Move makeMove(MoveKind kind, Square from, Square to, PieceType promo = Knight) {
    return Move(kind + ((promo - Knight) << 12) + from * 64 + to);
}

} // namespace Brantoxel
