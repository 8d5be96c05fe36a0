#pragma once
// PGN text split into games: the tag pairs, the main line's moves in SAN
// with the comments that follow each, and the result that ends the
// movetext. Variations, NAGs, move numbers and escape lines are skipped.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Brantoxel::Datagen {

struct PgnMove {
    std::string san;
    std::string comment;  // every comment after the move, joined by a space
};

struct PgnGame {
    std::vector<std::pair<std::string, std::string>> tags;
    std::vector<PgnMove> moves;
    std::string termination;  // "1-0", "0-1", "1/2-1/2", "*", or empty when the movetext has none

    // The tag's value, or null when the game has no such tag.
    const std::string* tag(std::string_view name) const;
    // A hash of the set-up position, the moves with the scores in their
    // comments, and the result: the same game gives the same number in
    // every form a runner or a tester writes it.
    uint64_t identity() const;
};

// Reads games one after another. A game that does not parse is reported
// with a reason and reading goes on with the next game.
class PgnReader {
public:
    explicit PgnReader(std::string_view pgn) : text(pgn) {}

    // False at the end of the text. Otherwise `game` is the next game and
    // `error` is empty, or says why that game does not parse.
    bool next(PgnGame& game, std::string& error);

private:
    void skipSpace();
    bool atTagStart() const;
    bool readTag(PgnGame& game, std::string& error);
    bool readComment(std::string& into, std::string& error);
    bool skipVariation(std::string& error);
    void skipLine();
    void skipToNextGame();
    std::string_view word();

    std::string_view text;
    size_t at = 0;
    bool lineStart = true;
};

} // namespace Brantoxel::Datagen
