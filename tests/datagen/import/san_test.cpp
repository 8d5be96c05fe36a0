// SAN move text against the legal moves of a position.

#include "datagen/import/san.h"

#include <gtest/gtest.h>

#include <deque>

#include "position/position.h"

using namespace Brantoxel;
using namespace Brantoxel::Datagen;

namespace {

struct Case {
    const char* fen;
    bool chess960;
    const char* san;
    const char* uci;  // "" when the text must name no move
};

std::string uciText(Move m) {
    if (m == MoveNone) return "";
    auto square = [](Square s) { return std::string{char('a' + int(s) % 8), char('1' + int(s) / 8)}; };
    std::string text = square(moveFrom(m)) + square(moveTo(m));
    if (moveKind(m) == PromotionMove) text += "nbrq"[promotionType(m) - Knight];
    return text;
}

} // namespace

TEST(San, NamesExactlyOneLegalMove) {
    const char* start = StartFen;
    const char* knights = "4k3/8/8/8/8/8/8/1N2KN2 w - - 0 1";  // knights on b1 and f1 both reach d2
    const char* rooks = "4k3/8/8/8/R7/8/8/R3K3 w - - 0 1";   // rooks on a1 and a4 both reach a2, a3
    const char* promo = "1n2k3/P7/8/8/8/8/8/4K3 w - - 0 1";
    const char* passant = "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1";
    const char* castle = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    const char* c960 = "bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w GEge - 0 1";
    const Case cases[] = {
        {start, false, "e4", "e2e4"},
        {start, false, "Nf3+", "g1f3"},
        {start, false, "Pe4", "e2e4"},
        {start, false, "e5", ""},      // no pawn gets there
        {start, false, "Ke2", ""},     // occupied
        {start, false, "O-O", ""},     // pieces in the way
        {start, false, "Qd4!!", ""},
        {start, false, "xyz", ""},
        {knights, false, "Nd2", ""},   // ambiguous
        {knights, false, "Nbd2", "b1d2"},
        {knights, false, "Nfd2", "f1d2"},
        {knights, false, "Nb1d2", "b1d2"},
        {rooks, false, "Ra3", ""},
        {rooks, false, "R1a3", "a1a3"},
        {rooks, false, "R4a3", "a4a3"},
        {promo, false, "a8=Q", "a7a8q"},
        {promo, false, "a8N", "a7a8n"},
        {promo, false, "axb8=R+", "a7b8r"},
        {promo, false, "a8", ""},      // a promotion must say to what
        {promo, false, "a8=K", ""},
        {passant, false, "exd6", "e5d6"},
        {castle, false, "O-O", "e8h8"},
        {castle, false, "0-0-0", "e8a8"},
        {c960, true, "O-O", "f1g1"},
        {c960, true, "O-O-O", ""},     // the queen-side rook's path is blocked
    };
    for (const Case& c : cases) {
        std::deque<PlyState> states(1);
        Position pos;
        pos.setFromFen(c.fen, c.chess960, &states.back(), nullptr);
        EXPECT_EQ(uciText(sanToMove(pos, c.san)), c.uci) << c.fen << "  " << c.san;
    }
}
