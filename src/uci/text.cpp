/*
 * Converts scores, squares and moves to protocol text. Reading a move back uses no parser: the
 * legal moves are written out one by one and compared with the input, so both directions follow
 * the same notation.
 */
#include "uci/text.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "movegen/movegen.h"
#include "position/position.h"

namespace Brantoxel {

std::string valueText(Value v) {
    if (v > -MateInMaxPly && v < MateInMaxPly) return "cp " + std::to_string(v * 100 / PawnValueEg);
    // Turns plies into moves, rounding up for the winning side: MateValue - 3 gives (3 + 1) / 2 =
    // 2. On the losing side -MateValue + 4 gives -2, and -MateValue itself, already mated, gives
    // 0.
    return "mate " + std::to_string(v > 0 ? (MateValue + 1 - v) / 2 : (-MateValue - v) / 2);
}

std::string squareText(Square s) { return {char('a' + fileOf(s)), char('1' + rankOf(s))}; }

std::string moveText(Move m, bool chess960) {
    if (m == MoveNone) return "(none)";
    if (m == MoveNull) return "0000";

    const Square from = moveFrom(m);
    Square to = moveTo(m);
    // A castling move holds the rook's square as its target, so e1h1 is rewritten to e1g1 and e1a1
    // to e1c1. A target above the king's square means the king's side.
    if (moveKind(m) == CastlingMove && !chess960) to = makeSquare(to > from ? 6 : 2, rankOf(from));

    std::string text = squareText(from) + squareText(to);
    // The piece type is the index into the letters; the leading blank fills index 0.
    if (moveKind(m) == PromotionMove) text += " pnbrqk"[promotionType(m)];
    return text;
}

// Illegal and malformed text both end as MoveNone, since neither equals the text of a legal move.
Move textToMove(const Position& pos, std::string_view text) {
    std::string wanted(text);
    if (wanted.size() == 5) wanted[4] = char(std::tolower(static_cast<unsigned char>(wanted[4])));
    for (const ScoredMove& sm : LegalMoveList(pos))
        if (moveText(sm.move, pos.isChess960()) == wanted) return sm.move;
    return MoveNone;
}

// At ply 64 m is 1, a about 114.1 and b about 40.5, so an even score of 0 gives 56. The ply is
// capped at 240, which keeps m at 3.75 or below.
int winRate(Value v, int ply) {
    // a is the score (centipawns) at which the side wins half its games, b
    // the spread; both drift as the game goes on.
    const double m = std::min(ply, 240) / 64.0;
    const double a = ((-8.24404295 * m + 64.23892342) * m - 95.73056462) * m + 153.86478679;
    const double b = ((-3.37154371 * m + 28.44489198) * m - 56.67657741) * m + 72.05858751;
    const double x = std::clamp((v * 100) / 208.0, -1000.0, 1000.0);
    return int(0.5 + 1000 / (1 + std::exp((a - x) / b)));
}

std::string wdlText(Value v, int ply) {
    const int w = winRate(v, ply), l = winRate(-v, ply);
    // The draw share is the remainder, so the three numbers add up to 1000 despite rounding: 56,
    // 888 and 56 for the example of an even score at ply 64.
    return " wdl " + std::to_string(w) + " " + std::to_string(1000 - w - l) + " " + std::to_string(l);
}

} // namespace Brantoxel
