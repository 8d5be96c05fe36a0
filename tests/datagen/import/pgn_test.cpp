// PGN text into games: what a match runner writes, and the rest of what the
// format allows (variations, NAGs, escapes, glued move numbers, CRLF).

#include "datagen/import/pgn.h"

#include <gtest/gtest.h>

using namespace Brantoxel::Datagen;

namespace {

// Broken games are returned too, so entry i of the errors belongs to game i and is empty when that
// game was read without complaint.
std::vector<PgnGame> readAll(std::string_view text, std::vector<std::string>* errors = nullptr) {
    PgnReader reader(text);
    std::vector<PgnGame> games;
    PgnGame game;
    std::string error;
    // The same game and error objects go into each call, so next must leave nothing behind from
    // the game before. Its return value says whether there was a game, not whether it was well
    // formed.
    while (reader.next(game, error)) {
        games.push_back(game);
        if (errors) errors->push_back(error);
    }
    return games;
}

// Move text only, so that a whole main line can be compared in one expectation.
std::vector<std::string> sans(const PgnGame& g) {
    std::vector<std::string> out;
    for (const PgnMove& m : g.moves) out.push_back(m.san);
    return out;
}

} // namespace

TEST(PgnReader, MainLineWithCommentsOutsideVariationsAndAnnotations) {
    const char* text =
        "% an escape line\r\n"
        "[Event \"A \\\"quoted\\\" name\"]\r\n[Result \"1-0\"]\r\n\r\n"
        "{before} 1. e4 {+0.30/10\r\n 0.050s} {second} e5 $1 2.Nf3!? (2. Bc4 {a (paren} Nf6 (2... Bc5)) "
        "2... Nc6 ; to the end of the line\r\n"
        "3. Bb5 1-0\r\n";
    std::vector<PgnGame> games = readAll(text);
    ASSERT_EQ(games.size(), 1u);
    const PgnGame& g = games[0];
    // Asserted first because the next line dereferences the pointer; an absent tag gives null, as
    // for White below.
    ASSERT_NE(g.tag("Event"), nullptr);
    EXPECT_EQ(*g.tag("Event"), "A \"quoted\" name");
    EXPECT_EQ(g.tag("White"), nullptr);
    // Both nested variations are gone, and "Nf3!?" has lost its suffix. The "(" inside the comment
    // must not count as another level, or the main line would not resume at Nc6.
    EXPECT_EQ(sans(g), (std::vector<std::string>{"e4", "e5", "Nf3", "Nc6", "Bb5"}));
    // Two comments after one move are joined by a space, and the line break inside the first
    // becomes a single space. The text before move 1 belongs to no move.
    EXPECT_EQ(g.moves[0].comment, "+0.30/10 0.050s second");
    EXPECT_EQ(g.moves[1].comment, "");
    EXPECT_EQ(g.termination, "1-0");
}

TEST(PgnReader, BrokenGamesAreReportedAndTheNextOneIsRead) {
    // Game 1 has a tag without quotes, game 2 a stray closing parenthesis, and game 4 a comment
    // that runs to the end of the text. Game 3 between them is sound and must come through whole.
    const char* text =
        "[Event \"1\"]\n[White Bob]\n[Result \"1-0\"]\n\n1. e4 1-0\n\n"
        "[Event \"2\"]\n\n1. e4 ) e5 1-0\n\n"
        "[Event \"3\"]\n\n1. d4 d5 *\n\n"
        "[Event \"4\"]\n\n1. c4 {never closed\n";
    std::vector<std::string> errors;
    std::vector<PgnGame> games = readAll(text, &errors);
    ASSERT_EQ(games.size(), 4u);
    EXPECT_FALSE(errors[0].empty());
    EXPECT_FALSE(errors[1].empty());
    EXPECT_TRUE(errors[2].empty());
    EXPECT_EQ(*games[2].tag("Event"), "3");
    EXPECT_EQ(sans(games[2]), (std::vector<std::string>{"d4", "d5"}));
    EXPECT_EQ(games[2].termination, "*");
    EXPECT_FALSE(errors[3].empty());
}

TEST(PgnReader, AGameWithoutResultEndsAtTheNextTags) {
    // The opening bracket of the second game's tags is all that ends the first one, whose
    // termination stays empty instead of being an error.
    std::vector<PgnGame> games = readAll("[Event \"1\"]\n\n1. e4 e5\n\n[Event \"2\"]\n\n1. d4 1-0\n");
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(games[0].termination, "");
    EXPECT_EQ(sans(games[0]), (std::vector<std::string>{"e4", "e5"}));
    EXPECT_EQ(games[1].termination, "1-0");
}

TEST(PgnReader, IdentityIsTheGameNotTheFormItIsWrittenIn) {
    // A runner's verbose comments, a tester's compact rewrite without move
    // numbers, other line ends: one game. Another score: another game.
    const std::string a = "[Event \"x\"]\n[Result \"1-0\"]\n\n1. e4 {+0.30/10 0.050s, n=5000, sd=12} e5 1-0\n";
    // Differs from the first text in event name, line ends, move numbers and the details after the
    // depth, and has "unknown" where the first has no comment. None of these may enter the
    // identity.
    const std::string b = "[Event \"y\"]\r\n[Result \"1-0\"]\r\n\r\ne4 {+0.30/10}\r\ne5 {unknown} 1-0\r\n";
    // The missing n and sd do not matter, as the pair above shows; the change from 0.30 to 0.31
    // does.
    const std::string c = "[Event \"x\"]\n[Result \"1-0\"]\n\n1. e4 {+0.31/10 0.050s} e5 1-0\n";
    // The result changes in both the tag and the termination, so this does not show which of the
    // two the identity uses.
    const std::string d = "[Event \"x\"]\n[Result \"0-1\"]\n\n1. e4 {+0.30/10 0.050s} e5 0-1\n";
    const uint64_t ia = readAll(a)[0].identity();
    EXPECT_EQ(ia, readAll(b)[0].identity());
    EXPECT_NE(ia, readAll(c)[0].identity());
    EXPECT_NE(ia, readAll(d)[0].identity());
}
