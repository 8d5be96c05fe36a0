/*
 * Checks how a chess position is set up from FEN text or an endgame code, and what can then be
 * read back from it: the printed diagram, hash keys, material, mirrored FEN, pins and checking
 * squares. Nearly every test goes through a small fixture that pairs a position with the state
 * record it is set up on. Expected values are literals or sets of squares, except where two
 * positions are compared or a key is rebuilt from a base key. No moves are played, so the results
 * depend on setup and, in one test, on flipping the board.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "position/position.h"

using namespace Brantoxel;

namespace {

struct Board {
    // Declared before the position so that it is destroyed after it: setup receives a raw pointer,
    // and ownership stays here.
    std::unique_ptr<PlyState> record = std::make_unique<PlyState>();
    Position pos;
    explicit Board(const std::string& fen, bool chess960 = false) { pos.setFromFen(fen, chess960, record.get(), nullptr); }
};

} // namespace

// The expected keys were worked out by hand from the key generator's seed and
// draw order, not by this engine, so a change of either shows up here.
TEST(Position, DiagramOfStartPosition) {
    Board b(StartFen);
    const std::string rule = " +---+---+---+---+---+---+---+---+\n";
    // Ends in a space after the last bar, so the rank digit can be appended directly.
    const std::string empty = " |   |   |   |   |   |   |   |   | ";
    const std::string expected =
        "\n" + rule +
        " | r | n | b | q | k | b | n | r | 8\n" + rule +
        " | p | p | p | p | p | p | p | p | 7\n" + rule +
        empty + "6\n" + rule + empty + "5\n" + rule + empty + "4\n" + rule + empty + "3\n" + rule +
        " | P | P | P | P | P | P | P | P | 2\n" + rule +
        " | R | N | B | Q | K | B | N | R | 1\n" + rule +
        "   a   b   c   d   e   f   g   h\n"
        "\nFen: rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"
        "\nKey: 8F8F01D4562F59FB"
        "\nCheckers: ";
    EXPECT_EQ(b.pos.diagram(), expected);
}

// White's king on e1 is attacked twice: by the rook along b1, c1 and d1, and by the knight from
// f3. The checkers come out as a1 then f3, each followed by a space, hence the trailing one.
TEST(Position, DiagramListsCheckers) {
    Board b("4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1");
    const std::string rule = " +---+---+---+---+---+---+---+---+\n";
    const std::string empty = " |   |   |   |   |   |   |   |   | ";
    const std::string expected =
        "\n" + rule +
        " |   |   |   |   | k |   |   |   | 8\n" + rule +
        empty + "7\n" + rule + empty + "6\n" + rule + empty + "5\n" + rule + empty + "4\n" + rule +
        " |   |   |   |   |   | n |   |   | 3\n" + rule +
        empty + "2\n" + rule +
        " | r |   |   |   | K |   |   |   | 1\n" + rule +
        "   a   b   c   d   e   f   g   h\n"
        "\nFen: 4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1"
        "\nKey: A57E842847377E6D"
        "\nCheckers: a1 f3 ";
    EXPECT_EQ(b.pos.diagram(), expected);
}

TEST(Position, KeysFromTheFixedSeed) {
    Board start(StartFen);
    // The same value as in the start diagram, because at clock 0 the adjusted key equals the plain
    // key.
    EXPECT_EQ(start.pos.key(), 0x8F8F01D4562F59FBULL);
    EXPECT_EQ(start.pos.pawnKey(), 0x916BB95C438C0BA9ULL);
    EXPECT_EQ(Keys::NoPawnsKey, 0xA3626919C9115B2AULL);
    // Black to move and an en-passant file on top of placement and castling.
    Board ep("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    EXPECT_EQ(ep.pos.key(), 0x3BAF5DED100195CDULL);
    EXPECT_EQ(ep.pos.pawnKey(), 0x5BB3B41CC41C3151ULL);
}

TEST(Position, MaterialAndPawnKeys) {
    Board a("4k3/8/3n4/8/8/2P5/8/4K3 w - - 0 1");
    Board b("4k3/8/8/6n1/8/8/5P2/K7 b - - 0 1");
    // The boards differ in squares and side to move, but both hold a white pawn and a black knight
    // beside the kings. The material key depends on piece counts, the pawn key on where pawns
    // stand.
    EXPECT_EQ(a.pos.materialKey(), b.pos.materialKey());
    EXPECT_NE(a.pos.pawnKey(), b.pos.pawnKey());
    EXPECT_EQ(Board("4k3/8/8/8/8/8/8/4K3 w - - 0 1").pos.pawnKey(), Keys::NoPawnsKey);
    EXPECT_NE(a.pos.materialKey(), Board("4k3/8/8/8/8/2P5/8/4K3 w - - 0 1").pos.materialKey());
    EXPECT_EQ(a.pos.nonPawnMaterial(Black), KnightValueMg);
    // White's king and pawn add nothing to this sum.
    EXPECT_EQ(a.pos.nonPawnMaterial(White), 0);
}

TEST(Position, AdjustedKeyBands) {
    Key base = Board("4k3/8/8/8/8/8/8/4K3 w - - 0 1").pos.key();
    // Both ends of the range in which the halfmove clock leaves the key alone.
    for (int clock : {0, 13}) {
        Board b("4k3/8/8/8/8/8/8/4K3 w - - " + std::to_string(clock) + " 1");
        EXPECT_EQ(b.pos.adjustedKey(), base);
    }
    // Clocks 14 and 21 share one band of eight: (14 - 14) / 8 and (21 - 14) / 8 are both 0, which
    // leaves just the additive constant. At 22 the quotient is 1, so the multiplier is added once.
    for (int clock : {14, 21})
        EXPECT_EQ(Board("4k3/8/8/8/8/8/8/4K3 w - - " + std::to_string(clock) + " 1").pos.adjustedKey(),
                  base ^ 1442695040888963407ULL);
    EXPECT_EQ(Board("4k3/8/8/8/8/8/8/4K3 w - - 22 1").pos.adjustedKey(),
              base ^ (6364136223846793005ULL + 1442695040888963407ULL));
    // The diagram shows the key the hash table is probed with.
    Board late("4k3/8/8/8/8/8/8/4K3 w - - 30 1");
    // Sixteen hex digits, zero-padded, plus the terminator.
    char text[17];
    std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(late.pos.adjustedKey()));
    EXPECT_NE(late.pos.diagram().find(std::string("\nKey: ") + text + "\n"), std::string::npos);
}

TEST(Position, FlipMirrorsColours) {
    Board start(StartFen);
    // Ranks are mirrored and colours swapped while files stay put, so the symmetric start position
    // changes in its side to move alone.
    start.pos.flip();
    EXPECT_EQ(start.pos.toFen(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1");

    Board b("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 3 9");
    b.pos.flip();
    EXPECT_EQ(b.pos.toFen(), "r3k2r/pppbbppp/2n2q1P/1P2p3/3pn3/BN2PNP1/P1PPQPB1/R3K2R b KQkq - 3 9");
    Board ep("rnbqkbnr/ppp1pppp/8/8/3pP3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1");
    ep.pos.flip();
    // The en-passant square is mirrored too, e3 to e6, while the move counters stay as they were.
    EXPECT_EQ(ep.pos.toFen(), "rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 1");
    EXPECT_TRUE(ep.pos.consistent());
}

TEST(Position, EndgameCodes) {
    auto record = std::make_unique<PlyState>();
    Position pos;
    // The side named first takes the given colour and stands on rank 2, the other on rank 7, each
    // filled from the a-file in code order. White is to move in either case.
    pos.setFromEndgameCode("KBPKN", White, record.get());
    EXPECT_EQ(pos.toFen(), "8/kn6/8/8/8/8/KBP5/8 w - - 0 10");
    // Black as first side swaps the colours, not the ranks. Reusing one position and record also
    // requires each setup to replace the previous one completely.
    pos.setFromEndgameCode("KBPKN", Black, record.get());
    EXPECT_EQ(pos.toFen(), "8/KN6/8/8/8/8/kbp5/8 w - - 0 10");
    // The "v" is a separator and places no piece.
    pos.setFromEndgameCode("KRPvKR", White, record.get());
    EXPECT_EQ(pos.toFen(), "8/kr6/8/8/8/8/KRP5/8 w - - 0 10");
    pos.setFromEndgameCode("KRPPKRP", White, record.get());
    EXPECT_EQ(pos.toFen(), "8/krp5/8/8/8/8/KRPP4/8 w - - 0 10");
    // What the codes are for: the material key of any position with that material.
    Board real("8/1r6/6k1/8/3P4/8/2R5/6K1 b - - 0 1");
    pos.setFromEndgameCode("KRPKR", White, record.get());
    EXPECT_EQ(pos.materialKey(), real.pos.materialKey());
    // Now Black owns the pawn, so the counts per colour no longer match.
    pos.setFromEndgameCode("KRPKR", Black, record.get());
    EXPECT_NE(pos.materialKey(), real.pos.materialKey());
}

TEST(Position, CheckInformation) {
    // The knight on e4 is pinned by the rook on e8; the bishop on d2 blocks a
    // diagonal towards the black king only in the sense of a discovered check.
    Board b("4r2k/8/8/8/4N3/8/8/4K3 w - - 0 1");
    EXPECT_EQ(b.pos.blockersForKing(White), bit(SqE4));
    EXPECT_EQ(b.pos.pinners(Black), bit(SqE8));
    // Knight attacks are symmetric, so the squares that check h8 are those a knight on h8 would
    // reach, f7 and g6. Occupancy does not matter to a knight, hence the 0.
    EXPECT_EQ(b.pos.checkSquares(Knight), attacksFrom<Knight>(SqH8, 0));

    Board disc("7k/8/8/8/3N4/8/1B6/K7 w - - 0 1");
    EXPECT_EQ(disc.pos.blockersForKing(Black), bit(SqD4));
    // The d4 knight shields the enemy king from its own bishop, so it counts as a blocker, but
    // nothing is pinned.
    EXPECT_EQ(disc.pos.pinners(White), 0u);
    // Attackers of either colour count, including a king guarding its own bishop.
    EXPECT_EQ(disc.pos.attackersTo(SqB2), bit(SqA1));
}

// The squares from which the side to move would give check, under the real
// occupancy: the d7 pawn cuts the bishop ray short and the e5 pawn the file.
TEST(Position, CheckingSquares) {
    Board b("4k3/3p4/8/4P3/8/8/8/4K3 w - - 0 1");
    auto squares = [](std::initializer_list<Square> list) {
        Bitboard set = 0;
        for (Square s : list) set |= bit(s);
        return set;
    };
    EXPECT_EQ(b.pos.checkSquares(Pawn), squares({SqD7, SqF7}));
    EXPECT_EQ(b.pos.checkSquares(Knight), squares({SqC7, SqD6, SqF6, SqG7}));
    EXPECT_EQ(b.pos.checkSquares(Bishop), squares({SqD7, SqF7, SqG6, SqH5}));
    // A ray includes the first occupied square, whatever stands there, and ends on it: e5 is in
    // the set, e4 is not.
    EXPECT_EQ(b.pos.checkSquares(Rook), squares({SqE7, SqE6, SqE5, SqD8, SqC8, SqB8, SqA8, SqF8, SqG8, SqH8}));
    EXPECT_EQ(b.pos.checkSquares(Queen), b.pos.checkSquares(Bishop) | b.pos.checkSquares(Rook));
    // A king can never give check itself.
    EXPECT_EQ(b.pos.checkSquares(King), 0u);
}
