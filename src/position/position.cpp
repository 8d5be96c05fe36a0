/*
 * Keeps the board array, the bitboards, the piece counts and the placement score in step through
 * three placement primitives, and answers attack questions from them. The primitives leave all
 * keys to their callers. computeCheckInfo stores blockers, pinners and checking squares in the
 * record, where isLegal and deliversCheck read them, so it has to run after the pieces and the
 * side to move are final. consistent recounts the placement data from the board array.
 */
#include "position/position.h"

#include <cstdio>
#include <cstring>

namespace Brantoxel {

// The square must hold no piece in the bitboards; its board entry may be stale and is overwritten.
void Position::putPiece(Piece pc, Square s) {
    board[s] = pc;
    Bitboard b = bit(s);
    typeBoards[typeOf(pc)] |= b;
    typeBoards[AllPieces] |= b;
    colorBoards[colorOf(pc)] |= b;
    counts[pc]++;
    // Slots 0 and 8, which belong to no piece, hold the total for White and Black.
    counts[colorOf(pc) * 8]++;
    placementScore += PieceSquareTable[pc][s];
}

// The board entry stays, so a caller that puts nothing else there must clear it. The XORs rely on
// the piece being present.
void Position::removePiece(Square s) {
    Piece pc = board[s];
    Bitboard b = bit(s);
    typeBoards[typeOf(pc)] ^= b;
    typeBoards[AllPieces] ^= b;
    colorBoards[colorOf(pc)] ^= b;
    counts[pc]--;
    counts[colorOf(pc) * 8]--;
    placementScore -= PieceSquareTable[pc][s];
}

// A captured piece must be removed first: on an occupied target the XOR would clear the shared bit
// instead of setting it.
void Position::movePiece(Square from, Square to) {
    Piece pc = board[from];
    Bitboard fromTo = bit(from) | bit(to);
    typeBoards[typeOf(pc)] ^= fromTo;
    typeBoards[AllPieces] ^= fromTo;
    colorBoards[colorOf(pc)] ^= fromTo;
    board[from] = NoPiece;
    board[to] = pc;
    placementScore += PieceSquareTable[pc][to] - PieceSquareTable[pc][from];
}

// Looks outward from the square and returns attackers of both colours, so callers mask by colour.
// Pawns use the opposite colour's pattern: a white pawn on d4 attacks e5 just as a black pawn on
// e5 would attack d4. Changing the occupancy opens or closes lines but does not remove a piece as
// an attacker.
Bitboard Position::attackersTo(Square s, Bitboard occupied) const {
    return (pawnAttacks(Black, s) & pieces(White, Pawn)) |
           (pawnAttacks(White, s) & pieces(Black, Pawn)) |
           (attacksFrom<Knight>(s, occupied) & pieces(Knight)) |
           (attacksFrom<Rook>(s, occupied) & pieces(Rook, Queen)) |
           (attacksFrom<Bishop>(s, occupied) & pieces(Bishop, Queen)) |
           (attacksFrom<King>(s, occupied) & pieces(King));
}

Bitboard Position::findSliderBlockers(Bitboard sliders, Square s, Bitboard& pinnersOut) const {
    Bitboard blockers = 0;
    pinnersOut = 0;
    Bitboard snipers = sliders & ((StepAttackTable[Rook][s] & pieces(Rook, Queen)) |
                                  (StepAttackTable[Bishop][s] & pieces(Bishop, Queen)));
    if (!snipers) return 0;
    // Snipers do not block each other: with rooks on e1 and e2, a knight on e7 and the king on e8,
    // both rooks find the knight as the single blocker.
    Bitboard occupancy = pieces() ^ snipers;
    while (snipers) {
        Square sniper = popLowest(snipers);
        Bitboard b = between(s, sniper) & ~bit(sniper) & occupancy;
        // No piece between means a direct attack, and with two neither alone opens the line.
        // Blockers of either colour count, but only one of the target's own colour makes the
        // sniper a pinner.
        if (b && !moreThanOne(b)) {
            blockers |= b;
            if (b & pieces(colorOf(board[s]))) pinnersOut |= bit(sniper);
        }
    }
    return blockers;
}

void Position::computeCheckInfo(PlyState* s) const {
    s->kingBlockers[White] = findSliderBlockers(pieces(Black), kingSquare(White), s->pinningSliders[Black]);
    s->kingBlockers[Black] = findSliderBlockers(pieces(White), kingSquare(Black), s->pinningSliders[White]);

    Square k = kingSquare(~activeColor);
    s->checkingSquares[Pawn] = pawnAttacks(~activeColor, k);
    s->checkingSquares[Knight] = attacksFrom<Knight>(k, pieces());
    s->checkingSquares[Bishop] = attacksFrom<Bishop>(k, pieces());
    s->checkingSquares[Rook] = attacksFrom<Rook>(k, pieces());
    s->checkingSquares[Queen] = s->checkingSquares[Bishop] | s->checkingSquares[Rook];
    // A king can give check only by uncovering another piece, which the blocker sets handle.
    s->checkingSquares[King] = 0;
}

// Folds the halfmove clock into the key in steps of eight, so that table entries stored far from
// the fifty-move limit are not reused close to it. Clocks below 14 leave the key alone, 14 to 21
// share step 0 and 22 to 29 step 1.
Key Position::adjustedKey() const {
    int clock = current->halfmoveClock;
    if (clock < 14) return current->positionKey;
    return current->positionKey ^
           (Key((clock - 14) / 8) * 6364136223846793005ULL + 1442695040888963407ULL);
}

std::string Position::diagram() const {
    const char* separator = "\n +---+---+---+---+---+---+---+---+\n";
    std::string text = separator;
    for (int rank = 7; rank >= 0; --rank) {
        for (int file = 0; file < 8; ++file) {
            text += " | ";
            text += PieceLetters[board[makeSquare(file, rank)]];
        }
        text += " | ";
        text += char('1' + rank);
        text += separator;
    }
    text += "   a   b   c   d   e   f   g   h\n";
    text += "\nFen: " + toFen();
    // Sixteen hexadecimal digits and the terminating NUL.
    char key[17];
    std::snprintf(key, sizeof key, "%016llX", static_cast<unsigned long long>(adjustedKey()));
    text += "\nKey: ";
    text += key;
    text += "\nCheckers: ";
    for (Bitboard b = checkers(); b;) {
        Square s = popLowest(b);
        text += char('a' + fileOf(s));
        text += char('1' + rankOf(s));
        text += ' ';
    }
    return text;
}

bool Position::consistent() const {
    Bitboard all = 0;
    int tally[PieceCount] = {};
    PhaseScore score = ZeroScore;
    for (Square s = SqA1; s <= SqH8; ++s) {
        Piece pc = board[s];
        if (pc == NoPiece) continue;
        // Rejects codes that are no piece before they are used as a type index.
        if (typeOf(pc) < Pawn || typeOf(pc) > King) return false;
        if (!(typeBoards[typeOf(pc)] & colorBoards[colorOf(pc)] & bit(s))) return false;
        all |= bit(s);
        tally[pc]++;
        tally[colorOf(pc) * 8]++;
        score += PieceSquareTable[pc][s];
    }
    if (all != typeBoards[AllPieces] || (colorBoards[White] | colorBoards[Black]) != all ||
        (colorBoards[White] & colorBoards[Black]))
        return false;
    for (int i = 0; i < PieceCount; ++i)
        if (tally[i] != counts[i]) return false;
    // One king each is required, so a cleared position does not pass.
    return score == placementScore && counts[WhiteKing] == 1 && counts[BlackKing] == 1;
}

} // namespace Brantoxel
