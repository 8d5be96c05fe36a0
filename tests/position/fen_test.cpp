#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "position/position.h"

using namespace Brantoxel;

namespace {

struct FenBoard {
    std::unique_ptr<PlyState> record = std::make_unique<PlyState>();
    Position pos;
    explicit FenBoard(const std::string& fen, bool chess960 = false) { pos.setFromFen(fen, chess960, record.get(), nullptr); }
};

} // namespace

TEST(Fen, RoundTrips) {
    const char* fens[] = {
        StartFen,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "4k3/8/8/8/8/8/8/4K2R b K - 37 120",
    };
    for (const char* fen : fens) {
        FenBoard b(fen);
        EXPECT_EQ(b.pos.toFen(), fen);
        EXPECT_TRUE(b.pos.consistent()) << fen;
    }
}

TEST(Fen, EnPassantAcceptance) {
    struct Row {
        const char* fen;
        Square expected;
    } rows[] = {
        // Nothing can capture on e3.
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", SquareNone},
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", SqE3},
        // Wrong rank for the side to move.
        {"rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e6 0 1", SquareNone},
        // No pawn that just advanced.
        {"4k3/8/8/8/3p4/8/8/4K3 b - e3 0 1", SquareNone},
        // Set-up only asks whether the pushed pawn alone shields the king; the
        // rank pin through both pawns is left to the legality test.
        {"8/8/8/8/k2pP2R/8/8/4K3 b - e3 0 1", SqE3},
        // The pushed pawn alone shields the black king from the bishop.
        {"8/7k/8/8/3pP3/8/8/1B2K3 b - e3 0 1", SquareNone},
        // The king on the pawn's file does not count as a pin: the capture
        // puts the other pawn on the same file.
        {"4k3/8/8/8/3pP3/8/8/4R1K1 b - e3 0 1", SqE3},
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 1", SqE6},
        // The square passed over and the one the pawn came from must be empty.
        {"4k3/8/8/8/3pP3/4N3/8/4K3 b - e3 0 1", SquareNone},
        {"4k3/8/8/8/3pP3/8/4N3/4K3 b - e3 0 1", SquareNone},
        {"4k3/4n3/8/3Pp3/8/8/8/4K3 w - e6 0 1", SquareNone},
        // In check: from the pushed pawn or through its start square the
        // push gave it; the rook's check was there before (a fuzzing find:
        // taking en passant was generated as an answer to it).
        {"8/8/8/4pP2/3K4/8/8/7k w - e6 0 1", SqE6},
        {"3b4/8/5K2/3Pp3/8/8/8/7k w - e6 0 1", SqE6},
        {"8/8/8/2rKpP2/8/8/8/7k w - e6 0 1", SquareNone},
    };
    for (const auto& row : rows) {
        FenBoard b(row.fen);
        EXPECT_EQ(b.pos.enPassantSquare(), row.expected) << row.fen;
    }
    FenBoard with("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    FenBoard without("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(with.pos.key(), without.pos.key());
    EXPECT_EQ(with.pos.toFen(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    FenBoard accepted("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    FenBoard plain("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(accepted.pos.key(), plain.pos.key() ^ Keys::EnPassantKeys[4]);
    ASSERT_NE(accepted.pos.state()->prior, nullptr);
    EXPECT_EQ(accepted.pos.state()->prior->checkers, 0u);
}

TEST(Fen, MissingCountersAndClamping) {
    FenBoard white("4k3/8/8/8/8/8/8/4K3 w -");
    EXPECT_EQ(white.pos.halfmoveClock(), 0);
    EXPECT_EQ(white.pos.gamePly(), 0);
    EXPECT_EQ(white.pos.toFen(), "4k3/8/8/8/8/8/8/4K3 w - - 0 1");
    FenBoard black("4k3/8/8/8/8/8/8/4K3 b - -");
    EXPECT_EQ(black.pos.gamePly(), 1);
    FenBoard garbage("4k3/8/8/8/8/8/8/4K3 w - - x 9");
    EXPECT_EQ(garbage.pos.halfmoveClock(), 0);
    EXPECT_EQ(garbage.pos.gamePly(), 0);
    FenBoard huge("4k3/8/8/8/8/8/8/4K3 w - - 99999999999999999999 -5");
    EXPECT_EQ(huge.pos.halfmoveClock(), 10000);
    EXPECT_EQ(huge.pos.gamePly(), 0);
    // Counters read as numbers do: a sign is allowed, and reading stops at
    // the first character that is no digit, which then fails the next one.
    FenBoard signs("4k3/8/8/8/8/8/8/4K3 b - - +7 +30");
    EXPECT_EQ(signs.pos.halfmoveClock(), 7);
    EXPECT_EQ(signs.pos.gamePly(), 59);
    FenBoard tail("4k3/8/8/8/8/8/8/4K3 b - - 12abc 30");
    EXPECT_EQ(tail.pos.halfmoveClock(), 12);
    EXPECT_EQ(tail.pos.gamePly(), 1);
    FenBoard longField("4k3/8/8/8/8/8/8/4K3 w - -x 5 9");
    EXPECT_EQ(longField.pos.halfmoveClock(), 0);
    EXPECT_EQ(longField.pos.gamePly(), 0);
}

TEST(Fen, Chess960CastlingLetters) {
    const char* fen = "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1";
    FenBoard c960(fen, true);
    EXPECT_EQ(c960.pos.castlingRights(), AnyCastling);
    EXPECT_EQ(c960.pos.castlingRookSquare(WhiteKingSide), SqH1);
    EXPECT_EQ(c960.pos.castlingRookSquare(WhiteQueenSide), SqF1);
    EXPECT_EQ(c960.pos.castlingRookSquare(BlackKingSide), SqH8);
    EXPECT_EQ(c960.pos.castlingRookSquare(BlackQueenSide), SqF8);
    EXPECT_EQ(c960.pos.toFen(), fen);
    FenBoard standard(fen, false);
    EXPECT_EQ(standard.pos.toFen(), "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w KQkq - 0 1");

    // X-FEN K and Q take the outermost rook; letters without a rook or with the
    // king off its first rank add nothing.
    FenBoard outer("r3k1rr/8/8/8/8/8/8/R3K2R w KQkq - 0 1", true);
    EXPECT_EQ(outer.pos.castlingRookSquare(BlackKingSide), SqH8);
    EXPECT_EQ(FenBoard("4k3/8/8/8/8/8/8/4K3 w KQkqA - 0 1").pos.castlingRights(), 0);
    EXPECT_EQ(FenBoard("r3k2r/8/8/8/8/8/4K3/R6R w KQkq - 0 1").pos.castlingRights(), BlackCastling);
}

TEST(Fen, Chess960RoundTrips) {
    struct Row {
        const char* in;
        const char* out;
    } rows[] = {
        {"1r2k1r1/pppppppp/8/8/8/8/PPPPPPPP/1R2K1R1 w GBgb - 0 1", nullptr},
        {"rk4r1/8/8/8/8/8/8/RK4R1 w GAga - 0 1", nullptr},
        {"nrkbbqrn/pppppppp/8/8/8/8/PPPPPPPP/NRKBBQRN b Gb - 3 12", nullptr},
        // X-FEN letters read in Chess960 mode come back as rook files.
        {StartFen, "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1"},
    };
    for (const auto& row : rows) {
        FenBoard b(row.in, true);
        EXPECT_EQ(b.pos.toFen(), row.out ? row.out : row.in);
    }
    // Flipping keeps the mode and with it the letters.
    FenBoard b("rk4r1/8/8/8/8/8/8/RK4R1 w GAga - 0 1", true);
    b.pos.flip();
    EXPECT_EQ(b.pos.toFen(), "rk4r1/8/8/8/8/8/8/RK4R1 b GAga - 0 1");
}

TEST(Fen, CastlingPaths) {
    FenBoard b("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    EXPECT_EQ(b.pos.castlingPath(WhiteKingSide), bit(SqF1) | bit(SqG1));
    EXPECT_EQ(b.pos.castlingPath(WhiteQueenSide), bit(SqB1) | bit(SqC1) | bit(SqD1));
    EXPECT_EQ(b.pos.castlingLossOf(SqE1), WhiteCastling);
    EXPECT_EQ(b.pos.castlingLossOf(SqH8), BlackKingSide);
    // Chess960: king f1 and rook g1 castle king side onto g1/f1 with nothing to clear.
    FenBoard swap("4k3/8/8/8/8/8/8/5KR1 w G - 0 1", true);
    EXPECT_EQ(swap.pos.castlingPath(WhiteKingSide), 0u);
}

TEST(Fen, RejectsMalformedText) {
    const char* bad[] = {
        "",
        "   ",
        "8/8/8/8/8/8/8/8 w - - 0 1",                                  // no kings
        "4k3/8/8/8/8/8/8/4KK2 w - - 0 1",                             // two white kings
        "4k3/8/8/8/8/8/8/4K4 w - - 0 1",                              // nine squares
        "4k3/8/8/8/8/8/8/4K2 w - - 0 1",                              // seven squares
        "4k3/8/8/8/8/8/4K3 w - - 0 1",                                // seven ranks
        "4k3/8/8/8/8/8/8/8/4K3 w - - 0 1",                            // nine ranks
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",                             // pawn on rank 8
        "4k3/8/8/8/8/8/8/p3K3 w - - 0 1",                             // pawn on rank 1
        "4k3/8/8/8/8/8/8/4K3 x - - 0 1",                              // bad side
        "4k3/8/8/8/8/8/8/4K3",                                        // no side
        "4k3/8/8/8/8/8/8/4K3 white - - 0 1",                          // long side word
        "4k3/8/8/8/8/8/8/4K2x w - - 0 1",                             // unknown letter
        "4k3/8/8/8/8/8/8/4K209 w - - 0 1",                            // digit 9 and 0
        "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1",                            // black king in check, white to move
        "4k3/PPPPPPPP/P7/8/8/8/8/4K3 w - - 0 1",                      // nine pawns
        "4k3/8/8/8/QQQQQQQQ/QQQQQQQQ/Q7/4K3 w - - 0 1",               // seventeen pieces
        "6nk/6pp/8/8/8/8/QQQQQQ2/QQQQQQQK w - - 0 1",                 // twelve promotions, eight pawns
        "4k3/pppppppp/8/8/8/8/PPPPPPPP/RRR1K3 w - - 0 1",             // a third rook, no pawn missing
    };
    for (const char* fen : bad) EXPECT_TRUE(Position::validateFen(fen).has_value()) << fen;

    // A NUL byte is no piece, though a plain search of the piece letters
    // finds the string's terminator; the message shows it readably.
    const std::string nul("4k3/8/8/8/8/8/8/\0003K3 w - - 0 1", 30);
    EXPECT_EQ(Position::validateFen(nul), "unknown character '\\x00' in piece placement");

    const char* good[] = {StartFen, "4k3/8/8/8/8/8/8/4K3 b", "  4k3/8/8/8/8/8/4R3/4K3 b - - 0 1",
                          "6nk/6pp/8/8/8/1NNBBRR1/QQQQQQQQ/Q6K w - - 0 1"};  // every pawn promoted
    for (const char* fen : good) EXPECT_FALSE(Position::validateFen(fen).has_value()) << fen;
    // What the validator accepts the set-up reads the same way.
    EXPECT_EQ(FenBoard("\t 4k3/8/8/8/8/8/4R3/4K3 b - - 3 9").pos.toFen(), "4k3/8/8/8/8/8/4R3/4K3 b - - 3 9");
}

TEST(Fen, RandomBytesNeverCrashValidation) {
    std::mt19937 rng(12345);
    const std::string alphabet = "pnbrqkPNBRQK12345678/ wb-KQkqAHah09x\t";
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        int len = int(rng() % 80);
        for (int k = 0; k < len; ++k)
            text += (rng() % 4) ? alphabet[rng() % alphabet.size()] : char(rng() % 256);
        if (!Position::validateFen(text)) {
            FenBoard b(text);
            EXPECT_TRUE(b.pos.consistent()) << text;
            EXPECT_FALSE(Position::validateFen(b.pos.toFen()).has_value()) << text;
        }
    }
}
