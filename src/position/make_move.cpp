// Making and unmaking moves. Every key, counter and score changes by table
// lookups here; nothing scans the board. Unmaking only restores placement:
// everything else lives in the abandoned record. The piece changes the
// network's accumulator update reads are recorded for every move, whichever
// evaluation is in use: a few stores cost less than asking.

#include <cassert>
#include <cstring>

#include "position/position.h"
#include "tt/tt.h"

namespace Brantoxel {

namespace {

using Keys::PieceSquareKeys;

// King and rook destinations of a castling move, given the rook's square.
struct CastlingSquares {
    Square kingTo;
    Square rookTo;
};

// The move names the rook's square as its target, so the side follows from where the rook stands
// relative to the king, not from the distance moved. White's king on e1 with a rook on h1 gives g1
// and f1; with a rook on a1, c1 and d1.
CastlingSquares castlingSquares(Color us, Square kingFrom, Square rookFrom) {
    bool kingSide = rookFrom > kingFrom;
    return {relativeSquare(us, kingSide ? SqG1 : SqC1), relativeSquare(us, kingSide ? SqF1 : SqD1)};
}

// SquareNone as the target means the piece leaves the board, and as the origin that it appears.
// The caller keeps the count.
void recordChange(PieceChangeList& changes, int index, Piece pc, Square from, Square to) {
    changes.piece[index] = pc;
    changes.from[index] = from;
    changes.to[index] = to;
}

} // namespace

// The caller supplies the new record and must keep it alive until undoMove, because current points
// to it and later records link back through it. The value of givesCheck must be right: when it is
// false, checkers is set to zero without looking.
void Position::doMove(Move m, PlyState& next, bool givesCheck) {
    assert(owner);
    assert(&next != current);
    owner->countNode();

    Key k = current->positionKey ^ Keys::SideKey;
    // Only the leading part of the record is carried over and then updated in place; what lies
    // beyond it has to be set below.
    std::memcpy(static_cast<void*>(&next), current, PlyStateCopiedBytes);
    next.prior = current;
    current = &next;

    ++plyCount;
    ++next.halfmoveClock;
    ++next.pliesSinceNull;
    next.accumulator.state[White] = next.accumulator.state[Black] = NotComputed;
    PieceChangeList& changes = next.pieceChanges;
    changes.count = 1;

    const Color us = activeColor, them = ~us;
    const Square from = moveFrom(m);
    Square to = moveTo(m);
    const Piece pc = board[from];
    const MoveKind kind = moveKind(m);
    // An en-passant target square is empty, so the pawn is named directly. For castling this holds
    // the own rook until the branch below resets it.
    Piece captured = kind == EnPassantMove ? makePiece(them, Pawn) : board[to];

    if (kind == CastlingMove) {
        const Piece rook = board[to];
        const Square rookFrom = to;
        const CastlingSquares dest = castlingSquares(us, from, rookFrom);
        recordChange(changes, 0, pc, from, dest.kingTo);
        recordChange(changes, 1, rook, rookFrom, dest.rookTo);
        changes.count = 2;
        // Both pieces leave before either lands: in Chess960 one may land
        // on the other's start square.
        removePiece(from);
        removePiece(rookFrom);
        // removePiece leaves the board entry in place, so the start squares are emptied here,
        // before a landing piece may reuse one.
        board[from] = board[rookFrom] = NoPiece;
        putPiece(pc, dest.kingTo);
        putPiece(rook, dest.rookTo);
        k ^= PieceSquareKeys[rook][rookFrom] ^ PieceSquareKeys[rook][dest.rookTo];
        captured = NoPiece;
        // From here on the move looks like a king move to its final square, so the shared key and
        // castling updates below apply unchanged.
        to = dest.kingTo;
    }

    if (captured != NoPiece) {
        const Square capSq = kind == EnPassantMove ? to - pawnPush(us) : to;
        if (typeOf(captured) == Pawn)
            next.pawnKey ^= PieceSquareKeys[captured][capSq];
        else
            next.pieceMaterial[them] -= MidgamePieceValue[captured];
        recordChange(changes, 1, captured, capSq, SquareNone);
        changes.count = 2;
        removePiece(capSq);
        // In other captures movePiece overwrites the captured piece's entry; here the pawn stands
        // beside the target and would stay on the board.
        if (kind == EnPassantMove) board[capSq] = NoPiece;
        k ^= PieceSquareKeys[captured][capSq];
        // The count has already dropped, so it is the index of the key to take out: going from two
        // rooks to one removes entry 1.
        next.materialKey ^= PieceSquareKeys[captured][counts[captured]];
        owner->materialCache.prefetch(next.materialKey);
        next.halfmoveClock = 0;
    }

    k ^= PieceSquareKeys[pc][from] ^ PieceSquareKeys[pc][to];

    if (next.enPassant != SquareNone) {
        k ^= Keys::EnPassantKeys[fileOf(next.enPassant)];
        next.enPassant = SquareNone;
    }

    if (next.castling) {
        // The target counts too, since capturing a rook on its start square ends the opponent's
        // right.
        if (int lost = castlingLoss[from] | castlingLoss[to]) {
            k ^= Keys::CastlingKeys[next.castling];
            next.castling &= ~lost;
            k ^= Keys::CastlingKeys[next.castling];
        }
    }

    if (kind != CastlingMove) {
        recordChange(changes, 0, pc, from, to);
        movePiece(from, to);
    }

    if (typeOf(pc) == Pawn) {
        // True only for a double push: e2 is 12 and e4 is 28, which differ in the bit worth 16
        // alone, while e2 to e3 gives 12 ^ 20 = 24.
        if ((int(to) ^ int(from)) == 16) {
            const Square passed = Square((int(from) + int(to)) / 2);
            // Without an enemy pawn ready to capture, the square stays out of the record and the
            // key, so that the same position reached without a double push compares equal.
            if (pawnAttacks(us, passed) & pieces(them, Pawn)) {
                next.enPassant = passed;
                k ^= Keys::EnPassantKeys[fileOf(passed)];
            }
        } else if (kind == PromotionMove) {
            const Piece promoted = makePiece(us, promotionType(m));
            removePiece(to);
            putPiece(promoted, to);
            // The pawn's record now ends off the board and the new piece is appended, so a
            // capturing promotion has three changes.
            changes.to[0] = SquareNone;
            recordChange(changes, changes.count, promoted, SquareNone, to);
            ++changes.count;
            k ^= PieceSquareKeys[pc][to] ^ PieceSquareKeys[promoted][to];
            next.pawnKey ^= PieceSquareKeys[pc][to];
            // Counts are already final: a second queen adds entry 1, and a pawn leaving seven
            // behind removes entry 7.
            next.materialKey ^= PieceSquareKeys[promoted][counts[promoted] - 1] ^ PieceSquareKeys[pc][counts[pc]];
            next.pieceMaterial[us] += MidgamePieceValue[promoted];
        }
        // After a promotion the target term cancels the one XORed in above, leaving just the
        // pawn's removal from its start square.
        next.pawnKey ^= PieceSquareKeys[pc][from] ^ PieceSquareKeys[pc][to];
        next.halfmoveClock = 0;
    }

    next.captured = captured;
    next.positionKey = k;
    next.checkers = givesCheck ? attackersTo(kingSquare(them)) & pieces(us) : 0;
    // The side must change first, because computeCheckInfo takes the king to be checked from it.
    activeColor = them;
    computeCheckInfo(&next);

    // Distance to the last earlier occurrence of this position; only every
    // second record can hold the same side to move, and none before the last
    // irreversible move or null move can repeat.
    next.repetitionDistance = 0;
    const int end = next.halfmoveClock < next.pliesSinceNull ? next.halfmoveClock : next.pliesSinceNull;
    if (end >= 4) {
        const PlyState* earlier = next.prior->prior;
        for (int i = 4; i <= end; i += 2) {
            earlier = earlier->prior->prior;
            if (earlier->positionKey == k) {
                // A negative distance says the earlier occurrence was itself a repetition. If a
                // position occurs at plies 10, 14 and 18, the values are 0, 4 and -4.
                next.repetitionDistance = earlier->repetitionDistance ? -i : i;
                break;
            }
        }
    }
}

// Must get the move last made. The pieces are moved back, and stepping to the prior record brings
// back keys, rights and clocks.
void Position::undoMove(Move m) {
    activeColor = ~activeColor;
    const Color us = activeColor;
    const Square from = moveFrom(m);
    const Square to = moveTo(m);
    const MoveKind kind = moveKind(m);

    // Turning the piece back into a pawn first lets the common path below move it home.
    if (kind == PromotionMove) {
        removePiece(to);
        putPiece(makePiece(us, Pawn), to);
    }

    if (kind == CastlingMove) {
        const CastlingSquares dest = castlingSquares(us, from, to);
        const Piece king = board[dest.kingTo];
        const Piece rook = board[dest.rookTo];
        removePiece(dest.kingTo);
        removePiece(dest.rookTo);
        board[dest.kingTo] = board[dest.rookTo] = NoPiece;
        putPiece(king, from);
        putPiece(rook, to);
    } else {
        movePiece(to, from);
        // The captured piece returns only after movePiece has vacated the target, and is read
        // before current steps back.
        if (const Piece captured = current->captured; captured != NoPiece)
            putPiece(captured, kind == EnPassantMove ? to - pawnPush(us) : to);
    }

    current = current->prior;
    --plyCount;
}

void Position::doNullMove(PlyState& next) {
    assert(!inCheck());
    std::memcpy(static_cast<void*>(&next), current, offsetof(PlyState, accumulator));
    next.prior = current;
    current = &next;

    next.pieceChanges.count = 0;
    next.pieceChanges.piece[0] = NoPiece;
    next.accumulator.state[White] = next.accumulator.state[Black] = NotComputed;

    if (next.enPassant != SquareNone) {
        next.positionKey ^= Keys::EnPassantKeys[fileOf(next.enPassant)];
        next.enPassant = SquareNone;
    }
    next.positionKey ^= Keys::SideKey;
    // The search probes this key next; start loading its bucket now.
    if (owner && owner->table) owner->table->prefetch(adjustedKey());

    ++next.halfmoveClock;
    // Stops later repetition searches from reaching across the null move.
    next.pliesSinceNull = 0;
    activeColor = ~activeColor;
    computeCheckInfo(&next);
    next.repetitionDistance = 0;
}

// No piece moved and plyCount was not advanced, so neither needs restoring.
void Position::undoNullMove() {
    current = current->prior;
    activeColor = ~activeColor;
}

// Matches the key doMove would produce for plain moves and captures. Changes to castling rights or
// the en-passant square, promotions and the rook's part of castling are left out, so the result is
// an estimate for those moves.
Key Position::keyAfter(Move m) const {
    const Square from = moveFrom(m), to = moveTo(m);
    const Piece pc = board[from];
    Key k = current->positionKey ^ Keys::SideKey ^ PieceSquareKeys[pc][from] ^ PieceSquareKeys[pc][to];
    if (board[to] != NoPiece) k ^= PieceSquareKeys[board[to]][to];
    return k;
}

} // namespace Brantoxel
