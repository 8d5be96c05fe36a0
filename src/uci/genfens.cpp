/*
 * Parses the words of a genfens command into settings, then produces the requested openings one
 * after another. Parsing gives up at the first bad word and leaves its reason in the error text,
 * so a returned command has passed every check here. Generation shares one searcher and one
 * position context across the whole run, while each opening draws from a generator made from the
 * seed and its own number.
 */
#include "uci/genfens.h"

#include <charconv>

#include "position/position.h"

namespace Brantoxel {

namespace {

template <typename Int>
bool parseNumber(const std::string& text, Int& out) {
    // The whole word must be the number: "5x" fails because end stops before the x, and an
    // overflowing value fails through ec. A leading "+" is refused too.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

} // namespace

std::optional<GenfensCommand> parseGenfens(std::istringstream& words, std::string& error) {
    GenfensCommand command;
    SelfPlay::OpeningSettings& openings = command.openings;
    std::string word, value;
    // A count of 0 is accepted; generation then emits nothing and succeeds.
    if (!(words >> word) || !parseNumber(word, command.count)) {
        error = "the number of openings comes first";
        return std::nullopt;
    }
    while (words >> word) {
        // A tester that passes no options before the command asks for
        // Chess960 here.
        if (word == "chess960") {
            openings.chess960 = true;
            continue;
        }
        // The value is read before the word is recognised, so an unknown word at the end is
        // reported as lacking a value.
        if (!(words >> value)) {
            error = word + " needs a value";
            return std::nullopt;
        }
        bool ok = true;
        if (word == "seed") ok = parseNumber(value, command.seed);
        else if (word == "book") command.bookPath = value == "None" ? "" : value;
        else if (word == "random-plies") ok = parseNumber(value, openings.randomPlies) && openings.randomPlies >= 0;
        else if (word == "margin") ok = parseNumber(value, openings.marginCp) && openings.marginCp >= 0;
        else if (word == "opening-nodes") ok = parseNumber(value, openings.check.nodes) && openings.check.nodes > 0;
        else {
            error = "unknown word " + word;
            return std::nullopt;
        }
        if (!ok) {
            error = word + ": not a valid value: " + value;
            return std::nullopt;
        }
    }
    return command;
}

bool generateOpenings(const GenfensCommand& command, std::shared_ptr<const Eval::NNUE::Network> network,
                      const std::function<void(const std::string&)>& emit) {
    SelfPlay::Searcher searcher(GenfensHashMegabytes, std::move(network));
    auto owner = std::make_unique<PositionContext>();
    for (uint64_t number = 0; number < command.count; ++number) {
        RandomGenerator rng = SelfPlay::seededGenerator(command.seed, number);
        std::optional<std::string> fen = SelfPlay::makeOpening(rng, command.openings, searcher, *owner);
        // Openings already emitted stay emitted; only the remaining numbers are abandoned.
        if (!fen) return false;
        emit(*fen);
    }
    return true;
}

} // namespace Brantoxel
