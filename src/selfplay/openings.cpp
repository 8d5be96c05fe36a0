#include "selfplay/openings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "movegen/movegen.h"
#include "position/position.h"

namespace Brantoxel::SelfPlay {

namespace {

uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// Plays random legal moves; false when the game ended on the way.
bool playRandomPlies(Position& pos, GameStates& states, int plies, RandomGenerator& rng) {
    for (int i = 0; i < plies; ++i) {
        LegalMoveList moves(pos);
        if (moves.size() == 0) return false;
        Move m = moves.begin()[rng.next() % moves.size()].move;
        states.emplace_back();
        pos.doMove(m, states.back());
    }
    return LegalMoveList(pos).size() > 0 && !pos.drawByRule(0);
}

bool isNumber(const std::string& word) {
    return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

// The operations of an EPD line: "opcode operand ...;" one after another, an
// operand in double quotes holding any character but the quote itself.
std::vector<std::vector<std::string>> epdOperations(const std::string& text) {
    std::vector<std::vector<std::string>> operations(1);
    std::string word;
    bool quoted = false;
    auto endWord = [&] {
        if (!word.empty()) operations.back().push_back(word);
        word.clear();
    };
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        if (quoted) word += c;
        else if (c == ';') {
            endWord();
            operations.emplace_back();
        } else if (std::isspace(static_cast<unsigned char>(c))) endWord();
        else word += c;
    }
    endWord();
    return operations;
}

// What follows the four fields of a book line, as the FEN's two counters:
// " <halfmove clock> <fullmove number>", either or both as written after a
// FEN, or from an EPD line's "hmvc" and "fmvn" operations (the other one at
// its start value), or nothing when the line gives neither and the set-up's
// defaults apply. Null, with the problem, when one of them is no number.
std::optional<std::string> moveCounters(const std::string& rest, std::string& problem) {
    std::istringstream words(rest);
    std::string counters, word;
    for (int i = 0; i < 2 && words >> word && isNumber(word); ++i) counters += " " + word;
    if (!counters.empty()) return counters;

    std::string halfmove, fullmove;
    for (const std::vector<std::string>& operation : epdOperations(rest)) {
        if (operation.empty() || (operation[0] != "hmvc" && operation[0] != "fmvn")) continue;
        if (operation.size() != 2 || !isNumber(operation[1])) {
            problem = operation[0] + " is not followed by one number";
            return std::nullopt;
        }
        (operation[0] == "hmvc" ? halfmove : fullmove) = operation[1];
    }
    if (halfmove.empty() && fullmove.empty()) return std::string();
    return " " + (halfmove.empty() ? "0" : halfmove) + " " + (fullmove.empty() ? "1" : fullmove);
}

std::string startingFen(RandomGenerator& rng, const OpeningSettings& settings) {
    if (settings.book && !settings.book->empty()) return (*settings.book)[rng.next() % settings.book->size()];
    if (settings.chess960) return chess960StartFen(int(rng.next() % 960));
    return StartFen;
}

} // namespace

RandomGenerator seededGenerator(uint64_t seed, uint64_t number) {
    uint64_t state = mix(seed ^ mix(number));
    return RandomGenerator(state ? state : 1);
}

std::string chess960StartFen(int number) {
    char rank[8] = {};
    auto place = [&rank](char piece, int nthFree) {
        for (int f = 0; f < 8; ++f)
            if (!rank[f] && nthFree-- == 0) {
                rank[f] = piece;
                return;
            }
    };
    int n = number;
    rank[(n % 4) * 2 + 1] = 'b';  // light-squared bishop
    n /= 4;
    rank[(n % 4) * 2] = 'b';  // dark-squared bishop
    n /= 4;
    place('q', n % 6);
    n /= 6;
    // The knights' placements among the five squares left, in order.
    static const int knights[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2},
                                       {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    place('n', knights[n][1]);
    place('n', knights[n][0]);
    place('r', 0);
    place('k', 0);
    place('r', 0);

    std::string black(rank, 8), white;
    for (char c : black) white += char(c - 'a' + 'A');
    return black + "/pppppppp/8/8/8/8/PPPPPPPP/" + white + " w KQkq - 0 1";
}

std::optional<std::vector<std::string>> readBook(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::vector<std::string> fens;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        std::istringstream words(line);
        std::string fen, word;
        for (int i = 0; i < 4 && words >> word; ++i) fen += (i ? " " : "") + word;
        if (fen.empty() || fen[0] == '#') continue;
        std::string rest;
        std::getline(words, rest);
        std::string problem;
        std::optional<std::string> counters = moveCounters(rest, problem);
        if (!counters) {
            error = path + " line " + std::to_string(number) + ": " + problem;
            return std::nullopt;
        }
        fen += *counters;
        if (auto invalid = Position::validateFen(fen)) {
            error = path + " line " + std::to_string(number) + ": " + *invalid;
            return std::nullopt;
        }
        fens.push_back(fen);
    }
    if (fens.empty()) {
        error = path + " holds no position";
        return std::nullopt;
    }
    return fens;
}

std::optional<std::string> makeOpening(RandomGenerator& rng, const OpeningSettings& settings, Searcher& searcher,
                                       PositionContext& owner) {
    const int margin = settings.marginCp * PawnValueEg / 100;
    for (int attempt = 0; attempt < settings.maxAttempts; ++attempt) {
        auto states = std::make_unique<GameStates>(1);
        Position pos;
        pos.setFromFen(startingFen(rng, settings), settings.chess960, &states->back(), &owner);
        if (!playRandomPlies(pos, *states, settings.randomPlies, rng)) continue;

        std::string fen = pos.toFen();
        searcher.newGame();
        SearchOutcome outcome = searcher.search(pos, states, settings.check);
        if (std::abs(outcome.score) <= margin) return fen;
    }
    return std::nullopt;
}

} // namespace Brantoxel::SelfPlay
