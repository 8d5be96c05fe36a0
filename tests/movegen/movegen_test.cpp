#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "movegen/movegen.h"
#include "support/game.h"

using namespace Brantoxel;
using namespace Brantoxel::Testing;

namespace {

template <MoveCategory Category>
std::vector<std::string> texts(const Position& pos) {
    MoveArray a;
    a.last = generateMoves<Category>(pos, a.moves);
    std::vector<std::string> out;
    for (const ScoredMove& sm : a) out.push_back(moveText(sm.move, pos.isChess960()));
    return out;
}

template <MoveCategory Category>
std::vector<Move> moves(const Position& pos) {
    MoveArray a;
    a.last = generateMoves<Category>(pos, a.moves);
    return {a.begin(), a.end()};
}

std::vector<std::string> fromSquare(const std::vector<std::string>& all, const std::string& square) {
    std::vector<std::string> out;
    for (const std::string& t : all)
        if (t.substr(0, 2) == square) out.push_back(t);
    return out;
}

using Texts = std::vector<std::string>;

} // namespace

TEST(MoveGen, StartPositionOrder) {
    Game game;
    Texts expected = {"a2a3", "b2b3", "c2c3", "d2d3", "e2e3", "f2f3", "g2g3", "h2h3", "a2a4", "b2b4",
                      "c2c4", "d2d4", "e2e4", "f2f4", "g2g4", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3"};
    Texts legal;
    for (const ScoredMove& sm : LegalMoveList(game.pos)) legal.push_back(moveText(sm.move, false));
    EXPECT_EQ(legal, expected);
}

TEST(MoveGen, PromotionPiecesByCategory) {
    // The knight on b8/a8 checks the king on c6/b6 in the first position
    // only.
    const char* checking = "8/P7/1k6/8/8/8/8/7K w - - 0 1";
    const char* quiet = "8/P7/8/8/8/5k2/8/7K w - - 0 1";
    Game c(checking), q(quiet);
    EXPECT_EQ(fromSquare(texts<AllPseudoLegal>(c.pos), "a7"), (Texts{"a7a8q", "a7a8n", "a7a8r", "a7a8b"}));
    EXPECT_EQ(fromSquare(texts<AllPseudoLegal>(q.pos), "a7"), (Texts{"a7a8q", "a7a8r", "a7a8b", "a7a8n"}));
    EXPECT_EQ(fromSquare(texts<Captures>(c.pos), "a7"), (Texts{"a7a8q", "a7a8n"}));
    EXPECT_EQ(fromSquare(texts<Captures>(q.pos), "a7"), (Texts{"a7a8q"}));
    EXPECT_EQ(fromSquare(texts<QuietMoves>(c.pos), "a7"), (Texts{"a7a8r", "a7a8b"}));
    EXPECT_EQ(fromSquare(texts<QuietMoves>(q.pos), "a7"), (Texts{"a7a8r", "a7a8b", "a7a8n"}));
    EXPECT_TRUE(fromSquare(texts<QuietChecks>(c.pos), "a7").empty());

    // Capture promotions: right capture first, then left, then the push;
    // quiet moves include the under-promotions that capture.
    Game both("1r1r4/2P5/8/8/8/8/8/k6K w - - 0 1");
    EXPECT_EQ(fromSquare(texts<AllPseudoLegal>(both.pos), "c7"),
              (Texts{"c7d8q", "c7d8r", "c7d8b", "c7d8n", "c7b8q", "c7b8r", "c7b8b", "c7b8n", "c7c8q", "c7c8r",
                     "c7c8b", "c7c8n"}));
    EXPECT_EQ(fromSquare(texts<QuietMoves>(both.pos), "c7"),
              (Texts{"c7d8r", "c7d8b", "c7d8n", "c7b8r", "c7b8b", "c7b8n", "c7c8r", "c7c8b", "c7c8n"}));
}

TEST(MoveGen, GroupOrderOfAllPseudoLegal) {
    // Pushes, double pushes, promotions, captures right then left, en
    // passant, knights, bishops, rooks, queens, king (castling is blocked
    // here by the queen on d1).
    Game game("r3k3/1P6/8/4pP2/8/3p4/2P1P3/R2QKB1N w Qq e6 0 1");
    EXPECT_EQ(texts<AllPseudoLegal>(game.pos),
              (Texts{"c2c3", "e2e3", "f5f6", "c2c4", "e2e4", "b7a8q", "b7a8r", "b7a8b", "b7a8n", "b7b8q", "b7b8r",
                     "b7b8b", "b7b8n", "c2d3", "e2d3", "f5e6", "h1f2", "h1g3", "f1g2", "f1h3", "a1b1", "a1c1",
                     "a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8", "d1b1", "d1c1", "d1d2", "d1d3",
                     "e1d2", "e1f2"}));
}

TEST(MoveGen, DoubleCheckAllowsOnlyKingMoves) {
    Game game("4k3/8/8/8/8/5n2/4r3/R3K2R w KQ - 0 1");  // knight f3 and rook e2
    ASSERT_TRUE(moreThanOne(game.pos.checkers()));
    for (Move m : moves<Evasions>(game.pos)) EXPECT_EQ(moveFrom(m), SqE1) << moveText(m, false);
    EXPECT_EQ(texts<Evasions>(game.pos), (Texts{"e1d1", "e1f1", "e1d2", "e1e2", "e1f2"}));
}

TEST(MoveGen, EnPassantEvasions) {
    // The double push gave check itself: taking it answers the check.
    Game pawnCheck("8/8/8/4k3/3Pp3/8/8/4K3 b - d3 0 1");
    Texts pawnEvasions = texts<Evasions>(pawnCheck.pos);
    EXPECT_NE(std::find(pawnEvasions.begin(), pawnEvasions.end(), "e4d3"), pawnEvasions.end());

    // The double push uncovered the bishop: taking the pawn does not help.
    Game discovered("8/8/8/6k1/3Pp3/8/8/2B1K3 b - d3 0 1");
    ASSERT_EQ(discovered.pos.enPassantSquare(), SqD3);
    ASSERT_TRUE(discovered.pos.inCheck());
    for (Move m : moves<Evasions>(discovered.pos)) EXPECT_NE(moveKind(m), EnPassantMove);
}

TEST(MoveGen, CastlingGeneratedWithAttackedTransitButNotInCheck) {
    Game both("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    Texts bothTexts = texts<AllPseudoLegal>(both.pos);
    EXPECT_EQ(Texts(bothTexts.end() - 2, bothTexts.end()), (Texts{"e1g1", "e1c1"}));

    Game game("4k3/8/8/8/8/8/5r2/4K2R w K - 0 1");
    Texts all = texts<AllPseudoLegal>(game.pos);
    EXPECT_EQ(all.back(), "e1g1");
    EXPECT_FALSE(LegalMoveList(game.pos).contains(moves<AllPseudoLegal>(game.pos).back()));

    Game check("4k3/8/8/8/8/8/4r3/4K2R w K - 0 1");
    for (Move m : moves<Evasions>(check.pos)) EXPECT_NE(moveKind(m), CastlingMove);
}

TEST(MoveGen, QuietChecks) {
    // The queen blocks the bishop's line but still only goes to checking
    // squares; the knight, a line blocker too, goes anywhere.
    Game game("7k/8/8/4Q3/8/8/1B6/4K2R w K - 0 1");
    Texts fromQueen = fromSquare(texts<QuietChecks>(game.pos), "e5");
    for (const std::string& t : fromQueen) {
        Move m = game.move(t);
        EXPECT_TRUE(game.pos.checkSquares(Queen) & bit(moveTo(m))) << t;
    }
    EXPECT_FALSE(fromQueen.empty());
    Texts all = texts<QuietChecks>(game.pos);
    EXPECT_EQ(std::find(all.begin(), all.end(), "e1g1"), all.end());

    Game knight("7k/8/8/4N3/8/8/1B6/4K3 w - - 0 1");
    EXPECT_EQ(fromSquare(texts<QuietChecks>(knight.pos), "e5").size(), 8u);

    Game promotion("8/P6k/8/8/8/8/8/4K3 w - - 0 1");
    EXPECT_TRUE(fromSquare(texts<QuietChecks>(promotion.pos), "a7").empty());

    // Pawn pushes: g4g5 checks directly, d2 uncovers the bishop with either
    // push, and h3 stays on the rook's file so its push uncovers nothing.
    Game pawns("K7/8/7k/8/6P1/7P/3P4/2B4R w - - 0 1");
    EXPECT_EQ(texts<QuietChecks>(pawns.pos), (Texts{"d2d3", "g4g5", "d2d4"}));

    // A king shielding its rook's line steps off it, but never onto a queen
    // line from the enemy king (c6 and e6 stay on the rank).
    Game king("8/8/R2K3k/8/8/8/8/8 w - - 0 1");
    EXPECT_EQ(texts<QuietChecks>(king.pos), (Texts{"d6c5", "d6d5", "d6e5", "d6c7", "d6d7", "d6e7"}));
}

TEST(MoveGen, LegalFilterReplacesRejectedMoveWithLast) {
    // e1d1 is illegal (rook d8) and is replaced by the last move e1f2.
    Game game("3rk3/8/8/8/8/8/8/4K3 w - - 0 1");
    Texts legal;
    for (const ScoredMove& sm : LegalMoveList(game.pos)) legal.push_back(moveText(sm.move, false));
    EXPECT_EQ(texts<AllPseudoLegal>(game.pos), (Texts{"e1d1", "e1f1", "e1d2", "e1e2", "e1f2"}));
    EXPECT_EQ(legal, (Texts{"e1f2", "e1f1", "e1e2"}));
}

TEST(MoveGen, IsPseudoLegalRejections) {
    struct Row {
        const char* fen;
        Move move;
        bool expected;
    };
    const Row rows[] = {
        {StartFen, makeMove(SqE2, SqE4), true},
        {StartFen, Move(makeMove(SqE2, SqE4) | 0x1000), false},  // promotion bits on a normal move
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", makeMove(SqA7, SqA8), false},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", makeMove(PromotionMove, SqA7, SqA8, Queen), true},
        {"4k3/8/8/8/8/P7/8/4K3 w - - 0 1", makeMove(SqA3, SqA5), false},  // double push off the second rank
        {StartFen, makeMove(SqE7, SqE5), false},                           // the other side's pawn
        {StartFen, makeMove(SqD1, SqD3), false},                           // slider through a piece
        {StartFen, makeMove(SqB1, SqD2), false},                           // own piece on the target
        {StartFen, MoveNone, false},
        {StartFen, MoveNull, false},
        {"4k3/8/8/8/8/5n2/4r3/R3K2R w KQ - 0 1", makeMove(SqA1, SqA2), false},  // double check
        {"4k3/8/8/8/8/5n2/4r3/R3K2R w KQ - 0 1", makeMove(SqE1, SqF1), true},
        {"4k3/8/8/8/8/8/8/r3K3 w - - 0 1", makeMove(SqE1, SqF1), false},  // attacked through the king's square
        {"4k3/8/8/8/8/8/1R6/r3K3 w - - 0 1", makeMove(SqB2, SqB1), true},  // blocks the check
        {"4k3/8/8/8/8/8/1R6/r3K3 w - - 0 1", makeMove(SqB2, SqB3), false},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", makeMove(CastlingMove, SqE1, SqH1), true},
        {"4k3/8/8/8/8/8/8/4K2R w - - 0 1", makeMove(CastlingMove, SqE1, SqH1), false},
    };
    for (const Row& row : rows) {
        Game game(row.fen);
        EXPECT_EQ(isPseudoLegal(game.pos, row.move), row.expected) << row.fen << " " << int(row.move);
    }
}

namespace {

// Properties between the categories, over every position two plies from the
// given one.
int checkCategories(Position& pos, int depth) {
    if (!pos.inCheck()) {
        std::vector<Move> all = moves<AllPseudoLegal>(pos), split = moves<Captures>(pos);
        std::vector<Move> quiets = moves<QuietMoves>(pos);
        split.insert(split.end(), quiets.begin(), quiets.end());
        std::sort(all.begin(), all.end());
        std::sort(split.begin(), split.end());
        EXPECT_EQ(all, split) << pos.toFen();

        // Quiet checks are quiet moves, and every checking quiet move of a
        // piece other than king and queen is among them.
        std::vector<Move> checks = moves<QuietChecks>(pos);
        for (Move m : checks) EXPECT_NE(std::find(quiets.begin(), quiets.end(), m), quiets.end()) << pos.toFen();
        for (Move m : quiets) {
            PieceType t = typeOf(pos.movedPiece(m));
            if (moveKind(m) == NormalMove && t != King && t != Queen && pos.deliversCheck(m)) {
                EXPECT_NE(std::find(checks.begin(), checks.end(), m), checks.end())
                    << pos.toFen() << " " << moveText(m, pos.isChess960());
            }
        }
    }

    // isPseudoLegal agrees with generation on every normal move code; in
    // check it also rejects king steps into attack.
    std::vector<Move> generated = pos.inCheck() ? moves<Evasions>(pos) : moves<AllPseudoLegal>(pos);
    for (int code = 0; code < 4096; ++code) {
        Move m = Move(code);
        bool listed = std::find(generated.begin(), generated.end(), m) != generated.end();
        bool accepted = isPseudoLegal(pos, m);
        if (pos.inCheck() && typeOf(pos.pieceOn(moveFrom(m))) == King) {
            EXPECT_TRUE(!accepted || listed) << pos.toFen() << " " << code;
        } else {
            EXPECT_EQ(accepted, listed) << pos.toFen() << " " << moveText(m, false);
        }
    }
    for (Move m : generated) {
        if (moveKind(m) != NormalMove) {
            EXPECT_TRUE(isPseudoLegal(pos, m)) << pos.toFen();
        }
    }

    int visited = 1;
    if (depth == 0) return visited;
    PlyState state;
    for (const ScoredMove& sm : LegalMoveList(pos)) {
        pos.doMove(sm.move, state, pos.deliversCheck(sm.move));
        visited += checkCategories(pos, depth - 1);
        pos.undoMove(sm.move);
    }
    return visited;
}

} // namespace

TEST(MoveGen, CategoriesAgreeWithEachOther) {
    std::ifstream in(std::string(BRANTOXEL_TEST_DATA) + "/perft/standard.epd");
    std::string line;
    int visited = 0;
    while (std::getline(in, line)) {
        Game game(line.substr(0, line.find(';')));
        visited += checkCategories(game.pos, 1);
    }
    EXPECT_GT(visited, 500);  // the suite was read
}
