#pragma once
// The board and its per-ply records.
//
// Placement is kept three ways (square array, bitboards by type and colour,
// piece counts) plus an incremental material-and-placement score. Everything
// a move changes that is not placement lives in a PlyState record: making a
// move fills a fresh record supplied by the caller and links it to the
// previous one, so unmaking only restores placement and steps back along the
// chain. Records are never owned by the Position: the command loop keeps the
// game's records, and each search frame owns one.
//
// Invariants: board, typeBoards, colorBoards, counts and placementScore always
// agree; a position in use has exactly one king per colour; `current` is valid.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/attacks.h"
#include "core/bitboard.h"
#include "core/score.h"
#include "core/types.h"

namespace Brantoxel {

class TranspositionTable;

// A cache indexed by the low bits of a key, whose entry for a key move making
// starts loading as soon as it knows the key.
struct PrefetchTarget {
    const void* entries = nullptr;  // none: nothing to prefetch
    Key mask = 0;
    size_t entryBytes = 0;

    void prefetch(Key key) const {
        if (entries) __builtin_prefetch(static_cast<const char*>(entries) + (key & mask) * entryBytes);
    }
};

// What move making needs from whoever owns a position: the count of moves
// made, and the caches the position after a move will be looked up in. A
// search thread provides one per thread; a position without one makes no
// moves. The counter has a single writer (the owner's thread) and is read by
// others, hence a relaxed load-plus-store.
struct PositionContext {
    std::atomic<uint64_t> nodeCount{0};
    const TranspositionTable* table = nullptr;  // probed by the search after a null move
    PrefetchTarget materialCache;               // probed by the evaluation after a capture

    void countNode() { nodeCount.store(nodeCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    uint64_t nodes() const { return nodeCount.load(std::memory_order_relaxed); }
};

constexpr int AccumulatorHalfDims = 256;

enum AccumulatorState : int32_t { NotComputed = 0, Computed = 1, RefreshRequired = 2 };

struct alignas(64) FeatureAccumulator {
    alignas(64) int16_t values[ColorCount][AccumulatorHalfDims];  // [perspective][dimension]
    AccumulatorState state[ColorCount];
};

// Pieces moved by the move that led to a record; squares are SquareNone (64)
// where a piece appeared or disappeared.
struct PieceChangeList {
    int32_t count;
    int32_t piece[3];
    int32_t from[3];
    int32_t to[3];
};

struct alignas(64) PlyState {
    // Copied block: doMove copies these from the previous record.
    Key pawnKey;
    Key materialKey;
    int pieceMaterial[ColorCount];
    int castling;
    int halfmoveClock;
    int pliesSinceNull;
    Square enPassant;

    // Recomputed for every record.
    Key positionKey;
    Bitboard checkers;
    Piece captured;
    PlyState* prior;
    Bitboard kingBlockers[ColorCount];    // [king colour]
    Bitboard pinningSliders[ColorCount];  // [slider colour]
    Bitboard checkingSquares[PieceTypeCount];  // [piece type]
    int repetitionDistance;
    FeatureAccumulator accumulator;
    PieceChangeList pieceChanges;
};

constexpr size_t PlyStateCopiedBytes = offsetof(PlyState, positionKey);

// Global key tables, drawn once at start-up from a fixed seed.
namespace Keys {
extern Key PieceSquareKeys[PieceCount][SquareCount];  // [piece][square]
extern Key EnPassantKeys[8];                          // [file]
extern Key CastlingKeys[CastlingRightCount];          // [castling set]
extern Key SideKey;
extern Key NoPawnsKey;
void init();
} // namespace Keys

// Material plus placement bonus, Black mirrored and negated.
extern PhaseScore PieceSquareTable[PieceCount][SquareCount];  // [piece][square]
void initPieceSquareTable();

constexpr const char* StartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

class Position {
public:
    Position() = default;

    // Set-up. setFromFen trusts its text; validateFen checks text first and
    // returns the reason when it is malformed, touching no position.
    Position& setFromFen(std::string_view fen, bool isChess960, PlyState* record, PositionContext* owner);
    static std::optional<std::string> validateFen(std::string_view fen);
    Position& setFromEndgameCode(std::string_view code, Color strong, PlyState* record);
    std::string toFen() const;
    void flip();
    // The board, FEN, key and checkers as the "d" command shows them.
    std::string diagram() const;

    // Placement writers.
    void putPiece(Piece pc, Square s);
    void removePiece(Square s);
    void movePiece(Square from, Square to);

    // Check information.
    void computeCheckInfo(PlyState* state) const;
    Bitboard findSliderBlockers(Bitboard sliders, Square s, Bitboard& pinners) const;
    Bitboard attackersTo(Square s) const { return attackersTo(s, pieces()); }
    Bitboard attackersTo(Square s, Bitboard occupied) const;

    // Moves (make_move.cpp).
    void doMove(Move m, PlyState& newState, bool givesCheck);
    void doMove(Move m, PlyState& newState) { doMove(m, newState, deliversCheck(m)); }
    void undoMove(Move m);
    void doNullMove(PlyState& newState);
    void undoNullMove();
    Key keyAfter(Move m) const;

    // Move queries (legality.cpp, see.cpp).
    bool isLegal(Move m) const;
    bool deliversCheck(Move m) const;
    bool exchangeAtLeast(Move m, int threshold) const;

    // Draw tests (draw.cpp).
    bool drawByRule(int ply) const;
    bool upcomingRepetition(int ply) const;
    // Whether the side to move, which must be in check, has a legal move.
    bool hasEvasion() const;

    // Keys.
    Key key() const { return current->positionKey; }
    Key adjustedKey() const;
    Key pawnKey() const { return current->pawnKey; }
    Key materialKey() const { return current->materialKey; }

    // Placement queries.
    Piece pieceOn(Square s) const { return board[s]; }
    bool isEmpty(Square s) const { return board[s] == NoPiece; }
    Piece movedPiece(Move m) const { return board[moveFrom(m)]; }
    Bitboard pieces() const { return typeBoards[AllPieces]; }
    Bitboard pieces(PieceType t) const { return typeBoards[t]; }
    Bitboard pieces(PieceType a, PieceType b) const { return typeBoards[a] | typeBoards[b]; }
    Bitboard pieces(Color c) const { return colorBoards[c]; }
    Bitboard pieces(Color c, PieceType t) const { return colorBoards[c] & typeBoards[t]; }
    Bitboard pieces(Color c, PieceType a, PieceType b) const { return colorBoards[c] & (typeBoards[a] | typeBoards[b]); }
    int count(Piece pc) const { return counts[pc]; }
    int count(Color c, PieceType t) const { return counts[makePiece(c, t)]; }
    int countAll(Color c) const { return counts[c * 8]; }
    int countAll() const { return counts[0] + counts[8]; }
    Square kingSquare(Color c) const { return lowestSquare(pieces(c, King)); }
    PhaseScore psqScore() const { return placementScore; }
    int nonPawnMaterial(Color c) const { return current->pieceMaterial[c]; }
    int nonPawnMaterial() const { return current->pieceMaterial[White] + current->pieceMaterial[Black]; }

    // Castling geometry.
    int castlingRights() const { return current->castling; }
    bool canCastle(int right) const { return current->castling & right; }
    int castlingLossOf(Square s) const { return castlingLoss[s]; }
    Square castlingRookSquare(int right) const { return castlingRookFrom[right]; }
    Bitboard castlingPath(int right) const { return castlingClear[right]; }
    bool castlingBlocked(int right) const { return pieces() & castlingClear[right]; }

    // Record accessors.
    PlyState* state() const { return current; }
    Bitboard checkers() const { return current->checkers; }
    bool inCheck() const { return current->checkers != 0; }
    Bitboard blockersForKing(Color c) const { return current->kingBlockers[c]; }
    Bitboard pinners(Color c) const { return current->pinningSliders[c]; }
    Bitboard checkSquares(PieceType t) const { return current->checkingSquares[t]; }
    Square enPassantSquare() const { return current->enPassant; }
    int halfmoveClock() const { return current->halfmoveClock; }
    int pliesSinceNull() const { return current->pliesSinceNull; }
    Piece capturedPiece() const { return current->captured; }

    Color sideToMove() const { return activeColor; }
    int gamePly() const { return plyCount; }
    bool isChess960() const { return chess960; }
    PositionContext* context() const { return owner; }
    void setContext(PositionContext* c) { owner = c; }

    bool isCapture(Move m) const {
        return (!isEmpty(moveTo(m)) && moveKind(m) != CastlingMove) || moveKind(m) == EnPassantMove;
    }
    bool isCaptureOrPromotion(Move m) const {
        return moveKind(m) != NormalMove ? moveKind(m) != CastlingMove : !isEmpty(moveTo(m));
    }

    // Full consistency check of the incremental fields against the board;
    // used by tests and debug asserts.
    bool consistent() const;

private:
    void clear();
    void addCastlingRight(Color c, Square rookFrom);
    void setDerivedState(PlyState* s);
    void setEnPassant(PlyState* s, Square candidate);

    Piece board[SquareCount];
    Bitboard typeBoards[PieceTypeCount];
    Bitboard colorBoards[ColorCount];
    int counts[PieceCount];
    int castlingLoss[SquareCount];
    Square castlingRookFrom[CastlingRightCount];
    Bitboard castlingClear[CastlingRightCount];
    int plyCount;
    Color activeColor;
    PhaseScore placementScore;
    PositionContext* owner;
    PlyState* current;
    bool chess960;

    // The record before a set-up position with an en-passant square, built so
    // that the en-passant legality test can look one record back. Shared so
    // that copies of the position keep it alive.
    std::shared_ptr<PlyState> enPassantPrior;
};

} // namespace Brantoxel
