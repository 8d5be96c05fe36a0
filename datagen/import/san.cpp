/*
 * Turns move text into a legal move by asking the move generator instead of working out how pieces
 * travel. sanToMove trims the marks at the end, hands castling to castlingMove, and has parseSan
 * break other text into piece, target, origin hints and promotion. matches then holds each legal
 * move against that request, and a move is returned when exactly one fits. No state is kept
 * between calls.
 */
#include "datagen/import/san.h"

#include <optional>

#include "movegen/movegen.h"
#include "position/position.h"

namespace Brantoxel::Datagen {

namespace {

std::optional<PieceType> pieceOfLetter(char c) {
    switch (c) {
    case 'N': return Knight;
    case 'B': return Bishop;
    case 'R': return Rook;
    case 'Q': return Queen;
    case 'K': return King;
    case 'P': return Pawn;
    default: return std::nullopt;
    }
}

bool isFile(char c) { return c >= 'a' && c <= 'h'; }
bool isRank(char c) { return c >= '1' && c <= '8'; }

// What a non-castling SAN text asks for.
struct SanMove {
    PieceType piece = Pawn;
    Square to = SquareNone;
    int fromFile = -1, fromRank = -1;
    std::optional<PieceType> promotion;
};

// Eats the text from both ends: the piece letter from the front, then promotion, target square and
// capture sign from the back, which leaves the origin hints. "Nbxd7" gives Knight, target d7 and
// fromFile 1. Null when something is left over or out of place.
std::optional<SanMove> parseSan(std::string_view s) {
    SanMove m;
    if (!s.empty() && s[0] != 'P' && pieceOfLetter(s[0])) {
        m.piece = *pieceOfLetter(s[0]);
        s.remove_prefix(1);
    } else if (!s.empty() && s[0] == 'P') {
        s.remove_prefix(1);
    }
    // A promotion at the end: "=Q" or "Q".
    if (!s.empty() && pieceOfLetter(s.back()) && s.back() != 'K' && s.back() != 'P') {
        m.promotion = pieceOfLetter(s.back());
        s.remove_suffix(1);
        if (!s.empty() && s.back() == '=') s.remove_suffix(1);
    }
    if (s.size() < 2 || !isFile(s[s.size() - 2]) || !isRank(s.back())) return std::nullopt;
    m.to = makeSquare(s[s.size() - 2] - 'a', s.back() - '1');
    s.remove_suffix(2);
    if (!s.empty() && s.back() == 'x') s.remove_suffix(1);
    // What is left tells the origin apart: a file, a rank, or both.
    if (s.size() > 2) return std::nullopt;
    for (char c : s) {
        // A file may not follow a rank, so the "h4" of "Qh4e1" passes and "4h" would not.
        if (isFile(c) && m.fromFile < 0 && m.fromRank < 0) m.fromFile = c - 'a';
        else if (isRank(c) && m.fromRank < 0) m.fromRank = c - '1';
        else return std::nullopt;
    }
    if (m.promotion && m.piece != Pawn) return std::nullopt;
    return m;
}

bool matches(const Position& pos, Move move, const SanMove& m) {
    if (moveKind(move) == CastlingMove) return false;
    const Square from = moveFrom(move);
    if (typeOf(pos.pieceOn(from)) != m.piece || moveTo(move) != m.to) return false;
    if (m.fromFile >= 0 && int(from) % 8 != m.fromFile) return false;
    if (m.fromRank >= 0 && int(from) / 8 != m.fromRank) return false;
    const bool promotes = moveKind(move) == PromotionMove;
    // A promotion has to be named: plain "e8" matches no promoting pawn move.
    return promotes == bool(m.promotion) && (!promotes || promotionType(move) == *m.promotion);
}

Move castlingMove(const Position& pos, bool kingSide) {
    for (const ScoredMove& sm : LegalMoveList(pos)) {
        if (moveKind(sm.move) != CastlingMove) continue;
        const bool towardH = int(moveTo(sm.move)) % 8 > int(moveFrom(sm.move)) % 8;
        if (towardH == kingSide) return sm.move;
    }
    return MoveNone;
}

} // namespace

Move sanToMove(const Position& pos, std::string_view san) {
    while (!san.empty() && (san.back() == '+' || san.back() == '#' || san.back() == '!' || san.back() == '?'))
        san.remove_suffix(1);
    if (san == "O-O" || san == "0-0") return castlingMove(pos, true);
    if (san == "O-O-O" || san == "0-0-0") return castlingMove(pos, false);
    const std::optional<SanMove> wanted = parseSan(san);
    if (!wanted) return MoveNone;
    Move found = MoveNone;
    // The list holds legal moves only, so when one of two knights is pinned, "Nd2" still finds the
    // other.
    for (const ScoredMove& sm : LegalMoveList(pos)) {
        if (!matches(pos, sm.move, *wanted)) continue;
        if (found != MoveNone) return MoveNone;  // ambiguous
        found = sm.move;
    }
    return found;
}

} // namespace Brantoxel::Datagen
