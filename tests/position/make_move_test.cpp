/*
 * Plays and undoes moves, checking that the state kept up to date move by move equals what a
 * set-up from the same FEN computes. Random playouts do the broad work: each makes legal and null
 * moves, compares after every one, then unwinds to the start and compares again. The position, the
 * list of steps and the game's state records have to grow and shrink together, since undoing
 * returns to the previous record. The other tests fix single cases by hand, with the expected
 * squares, keys and counts written out.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/random.h"
#include "movegen/movegen.h"
#include "support/game.h"

using namespace Brantoxel;
using Brantoxel::Testing::Game;

namespace {

// Returns at most `limit` FENs, each the text before the first semicolon, or the whole line if
// there is none. An unreadable file gives an empty list, and then no playout starts from it.
std::vector<std::string> suiteFens(const std::string& name, size_t limit) {
    std::ifstream in(std::string(BRANTOXEL_TEST_DATA) + "/perft/" + name);
    std::vector<std::string> fens;
    std::string line;
    while (fens.size() < limit && std::getline(in, line))
        if (!line.empty()) fens.push_back(line.substr(0, line.find(';')));
    return fens;
}

// Everything move making keeps incrementally, compared with what a fresh
// set-up of the same FEN computes. Returns the first difference.
// A null move keeps the game ply, so the move number the FEN carries no
// longer matches after one; `withPly` leaves the ply out then.
std::string differenceFromFresh(const Position& pos, bool withPly = true) {
    // This comes first because the FEN below is written from the placement; if its fields
    // disagree, the later comparisons mean nothing.
    if (!pos.consistent()) return "placement fields disagree";
    PlyState record;
    Position fresh;
    fresh.setFromFen(pos.toFen(), pos.isChess960(), &record, nullptr);
    const PlyState& a = *pos.state();
    const PlyState& b = *fresh.state();

    // Move making sets the en-passant square whenever an enemy pawn attacks
    // it; set-up also drops it when the pushed pawn shields the capturer's
    // king. Only that difference is allowed.
    Key key = a.positionKey;
    if (a.enPassant != b.enPassant) {
        // The fresh set-up may only lose the square. Finding one where move making has none, or a
        // different one, is an error.
        if (b.enPassant != SquareNone || a.enPassant == SquareNone) return "en-passant square";
        // The pushed pawn stands one step behind the square, seen from the capturing side: with
        // White to move and e6 as the square, it is on e5.
        Square pushed = a.enPassant - pawnPush(pos.sideToMove());
        if (!(a.kingBlockers[pos.sideToMove()] & bit(pushed))) return "en-passant square dropped without a pin";
        // Takes the en-passant part out of the key, so that the remaining parts can still be
        // compared with the fresh key.
        key ^= Keys::EnPassantKeys[fileOf(a.enPassant)];
    }
    if (key != b.positionKey) return "position key";
    if (a.pawnKey != b.pawnKey) return "pawn key";
    if (a.materialKey != b.materialKey) return "material key";
    for (Color c : {White, Black}) {
        if (a.pieceMaterial[c] != b.pieceMaterial[c]) return "piece material";
        if (a.kingBlockers[c] != b.kingBlockers[c]) return "king blockers";
        if (a.pinningSliders[c] != b.pinningSliders[c]) return "pinning sliders";
    }
    if (a.castling != b.castling) return "castling rights";
    if (a.halfmoveClock != b.halfmoveClock) return "halfmove clock";
    if (a.checkers != b.checkers) return "checkers";
    for (PieceType t : {Pawn, Knight, Bishop, Rook, Queen, King})
        if (a.checkingSquares[t] != b.checkingSquares[t]) return "checking squares";
    if (pos.psqScore() != fresh.psqScore()) return "placement score";
    if (withPly && pos.gamePly() != fresh.gamePly()) return "game ply";
    return "";
}

// What undoing one move has to bring back, noted before the move is made.
struct Step {
    Move move;  // MoveNull for a null move
    std::string fenBefore;
    Key keyBefore;
};

// How often each kind of move was played, [chess960][kind >> 14], so the
// test can show it exercised every kind in both modes.
using KindTally = int[2][4];

// Plays up to 80 plies and takes them all back. It returns void because fatal assertions need
// that; a failing one ends this playout only, and the calling test goes on with the next.
void randomPlayout(const std::string& fen, bool chess960, RandomGenerator& rng, KindTally& tally) {
    Game game(fen, chess960);
    Position& pos = game.pos;
    std::vector<Step> steps;
    int nullsMade = 0;
    for (int ply = 0; ply < 80; ++ply) {
        LegalMoveList moves(pos);
        // Passing while in check would leave the king to be captured, and two passes in a row are
        // ruled out. Otherwise about one turn in eight is a null move.
        bool nullMove = !pos.inCheck() && rng.next() % 8 == 0 && (steps.empty() || steps.back().move != MoveNull);
        // A stalemated side may still pass if the draw above chose a null move, so having no legal
        // moves does not end the playout by itself.
        if (!nullMove && moves.size() == 0) break;
        // Pushed as a null move first; the branch for a real move overwrites the move. The FEN and
        // key must be taken here, before the position changes.
        steps.push_back({MoveNull, pos.toFen(), pos.key()});
        game.records.emplace_back();
        if (nullMove) {
            ++nullsMade;
            pos.doNullMove(game.records.back());
            ASSERT_EQ(pos.state()->pliesSinceNull, 0);
        } else {
            Move m = moves.begin()[rng.next() % moves.size()].move;
            steps.back().move = m;
            // The kind sits in the bits from 14 up, so the shift turns it into an index from 0 to
            // 3.
            ++tally[chess960][moveKind(m) >> 14];
            Key predicted = pos.keyAfter(m);
            bool enPassantBefore = pos.enPassantSquare() != SquareNone;
            int castlingBefore = pos.castlingRights();
            // The check test needs the position as it was before the move, which holds here
            // because arguments are evaluated before the call.
            pos.doMove(m, game.records.back(), pos.deliversCheck(m));
            // The predicted key is held to the real one only for normal moves, captures included,
            // that leave the castling rights alone and have no en-passant square before or after.
            if (moveKind(m) == NormalMove && !enPassantBefore && pos.enPassantSquare() == SquareNone &&
                castlingBefore == pos.castlingRights()) {
                ASSERT_EQ(predicted, pos.key()) << steps.back().fenBefore << " " << moveText(m, chess960);
            }
        }
        // A single null move shifts the ply against the FEN's move number for the rest of the
        // playout, so the ply is left out from then on.
        ASSERT_EQ(differenceFromFresh(pos, !nullsMade), "")
            << steps.back().fenBefore << " then " << moveText(steps.back().move, chess960);
    }
    while (!steps.empty()) {
        const Step& step = steps.back();
        if (step.move == MoveNull)
            pos.undoNullMove();
        else
            pos.undoMove(step.move);
        ASSERT_EQ(pos.toFen(), step.fenBefore) << "undoing " << moveText(step.move, chess960);
        ASSERT_EQ(pos.key(), step.keyBefore);
        ASSERT_EQ(differenceFromFresh(pos, false), "") << "undoing " << moveText(step.move, chess960);
        // Record 0 belongs to the starting position, so step n was made into record n. After
        // undoing step 3 the position must be back on record 2; only then may record 3 be dropped.
        ASSERT_EQ(pos.state(), &game.records[steps.size() - 1]);
        steps.pop_back();
        game.records.pop_back();
    }
}

} // namespace

TEST(MakeMove, RandomPlayoutsKeepEveryIncrementalField) {
    // The fixed seed repeats the same games on every run. All playouts draw from this one
    // generator, so repeated passes over a FEN take different paths, and an extra draw anywhere
    // changes every game after it.
    RandomGenerator rng(20261220);
    KindTally tally = {};
    for (const std::string& fen : suiteFens("standard.epd", 100))
        for (int i = 0; i < 6; ++i) randomPlayout(fen, false, rng, tally);
    for (const std::string& fen : suiteFens("random.epd", 60))
        for (int i = 0; i < 2; ++i) randomPlayout(fen, false, rng, tally);
    for (const std::string& fen : suiteFens("chess960.epd", 100))
        for (int i = 0; i < 2; ++i) randomPlayout(fen, true, rng, tally);
    // Guards against playouts that pass without ever meeting some kind of move. In Chess960 only
    // castling is demanded.
    for (int kind = 0; kind < 4; ++kind) EXPECT_GT(tally[false][kind], 0) << "standard, kind " << kind;
    EXPECT_GT(tally[true][CastlingMove >> 14], 0);
}

TEST(MakeMove, EnPassantSquareOnlyWhenAPawnCanTake) {
    Game plain;
    ASSERT_TRUE(plain.play("e2e4"));
    EXPECT_EQ(plain.pos.enPassantSquare(), SquareNone);

    // The black pawn on d4 attacks e3, so here the double push must leave an en-passant square,
    // unlike from the start position.
    Game game("rnbqkbnr/ppp1pppp/8/8/3p4/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
    Key before = game.pos.key();
    ASSERT_TRUE(game.play("e2e4"));
    EXPECT_EQ(game.pos.enPassantSquare(), SqE3);
    PlyState record;
    Position fresh;
    fresh.setFromFen("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", false, &record, nullptr);
    // The fresh FEN names no en-passant square, so the keys differ by exactly the e-file's key,
    // files being counted from 0.
    EXPECT_EQ(game.pos.key(), fresh.key() ^ Keys::EnPassantKeys[4]);
    EXPECT_NE(game.pos.key(), before);
    ASSERT_TRUE(game.play("g8f6"));
    EXPECT_EQ(game.pos.enPassantSquare(), SquareNone);
}

// In the Chess960 rows the move names the rook's square as its target: f1g1 makes king and rook
// swap places, and b1a1 sends them to c1 and d1.
TEST(MakeMove, CastlingPlacesKingAndRookAndUndoes) {
    struct Row {
        const char* fen;
        bool chess960;
        const char* move;
        Square kingTo, rookTo;
    };
    const Row rows[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1g1", SqG1, SqF1},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", false, "e1c1", SqC1, SqD1},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", false, "e8c8", SqC8, SqD8},
        {"4k3/8/8/8/8/8/8/5KR1 w G - 0 1", true, "f1g1", SqG1, SqF1},
        {"4k3/8/8/8/8/8/8/RK6 w A - 0 1", true, "b1a1", SqC1, SqD1},
    };
    for (const Row& row : rows) {
        Game game(row.fen, row.chess960);
        std::string fen = game.pos.toFen();
        Color us = game.pos.sideToMove();
        Move m = game.move(row.move);
        ASSERT_EQ(moveKind(m), CastlingMove) << row.fen << " " << row.move;
        ASSERT_TRUE(game.play(row.move));
        EXPECT_EQ(game.pos.pieceOn(row.kingTo), makePiece(us, King)) << row.fen;
        EXPECT_EQ(game.pos.pieceOn(row.rookTo), makePiece(us, Rook)) << row.fen;
        EXPECT_EQ(game.pos.castlingRights() & castlingRightsOf(us), 0) << row.fen;
        game.pos.undoMove(m);
        EXPECT_EQ(game.pos.toFen(), fen) << row.fen;
        EXPECT_TRUE(game.pos.consistent());
    }
}

TEST(MakeMove, CapturingACornerRookRemovesItsRight) {
    Game game("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    ASSERT_TRUE(game.play("h1h8"));
    // One move costs both sides a right: White's rook leaves h1 and Black's is taken on h8. The
    // queen-side rights stay.
    EXPECT_EQ(game.pos.castlingRights(), WhiteQueenSide | BlackQueenSide);
}

// SquareNone as origin means the piece appears, as destination that it disappears. Order matters:
// the moving piece comes first, then a captured one, then the promoted one. So a7b8q gives three
// entries: pawn off, rook off, queen on.
TEST(MakeMove, PieceChangesOfEachKindOfMove) {
    struct Change {
        Piece piece;
        int from, to;
    };
    struct Row {
        const char* fen;
        const char* move;
        std::vector<Change> changes;
    };
    const Row rows[] = {
        {"1r2k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7b8q",
         {{WhitePawn, SqA7, SquareNone}, {BlackRook, SqB8, SquareNone}, {WhiteQueen, SquareNone, SqB8}}},
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "a7a8n", {{WhitePawn, SqA7, SquareNone}, {WhiteKnight, SquareNone, SqA8}}},
        {"4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1", "e5d6", {{WhitePawn, SqE5, SqD6}, {BlackPawn, SqD5, SquareNone}}},
        {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", {{WhiteKing, SqE1, SqG1}, {WhiteRook, SqH1, SqF1}}},
        {StartFen, "g1f3", {{WhiteKnight, SqG1, SqF3}}},
    };
    for (const Row& row : rows) {
        Game game(row.fen);
        ASSERT_TRUE(game.play(row.move)) << row.fen;
        const PieceChangeList& list = game.pos.state()->pieceChanges;
        // Fatal, because the loop below indexes the expected changes by the list's own count.
        ASSERT_EQ(list.count, int(row.changes.size())) << row.fen;
        for (int i = 0; i < list.count; ++i) {
            EXPECT_EQ(list.piece[i], row.changes[i].piece) << row.fen << " entry " << i;
            EXPECT_EQ(list.from[i], row.changes[i].from) << row.fen << " entry " << i;
            EXPECT_EQ(list.to[i], row.changes[i].to) << row.fen << " entry " << i;
        }
    }
    Game game;
    ASSERT_TRUE(game.play("g1f3"));
    EXPECT_EQ(game.pos.state()->pieceChanges.count, 1);
}

TEST(MakeMove, NullMovePassesTheTurn) {
    Game game("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    ASSERT_EQ(game.pos.enPassantSquare(), SqE3);
    Key before = game.pos.key();
    int ply = game.pos.gamePly();
    uint64_t nodes = game.thread.nodes();
    game.records.emplace_back();
    game.pos.doNullMove(game.records.back());
    const PlyState& s = *game.pos.state();
    EXPECT_EQ(s.pieceChanges.count, 0);
    EXPECT_EQ(s.pliesSinceNull, 0);
    EXPECT_EQ(s.enPassant, SquareNone);
    // Passing changes two parts of the key: the side to move flips, and the en-passant square on
    // the e-file lapses.
    EXPECT_EQ(game.pos.key(), before ^ Keys::SideKey ^ Keys::EnPassantKeys[4]);
    EXPECT_EQ(game.pos.gamePly(), ply);
    EXPECT_EQ(game.pos.sideToMove(), White);
    // A null move is not counted as a node.
    EXPECT_EQ(game.thread.nodes(), nodes);
    game.pos.undoNullMove();
    EXPECT_EQ(game.pos.key(), before);
    EXPECT_EQ(game.pos.sideToMove(), Black);
}

TEST(MakeMove, RepetitionDistance) {
    Game game;
    ASSERT_TRUE(game.play("g1f3 g8f6 f3g1 f6g8"));
    EXPECT_EQ(game.pos.state()->repetitionDistance, 4);
    ASSERT_TRUE(game.play("g1f3"));
    EXPECT_EQ(game.pos.state()->repetitionDistance, 4);  // same as after the first g1f3
    ASSERT_TRUE(game.play("g8f6 f3g1 f6g8"));
    // The sign marks a third occurrence: the start position was last seen four plies ago and was
    // already a repetition then.
    EXPECT_EQ(game.pos.state()->repetitionDistance, -4);

    // A pawn move in between cuts the walk back.
    Game reset;
    // The last four plies restore the placement reached by e7e6, but Black's king has moved and
    // lost its castling rights, so the two keys differ.
    ASSERT_TRUE(reset.play("g1f3 g8f6 f3g1 e7e6 g1f3 e8e7 f3g1 e7e8"));
    EXPECT_EQ(reset.pos.state()->repetitionDistance, 0);
}

TEST(MakeMove, CountsOneNodePerMove) {
    Game game;
    ASSERT_TRUE(game.play("e2e4 e7e5 g1f3"));
    // Each side's move counts by itself, and neither setting up the game nor finding the moves
    // adds to the total.
    EXPECT_EQ(game.thread.nodes(), 3u);
}
