/*
 * Splits PGN text into games with one cursor that only moves forward. Each call to next reads the
 * tag pairs, then walks the movetext, choosing by the first character whether to read a comment,
 * skip a variation or take a word as a move number, move or result. The helpers share the cursor
 * and the line-start flag, and expect the cursor on the character that opens their construct.
 * After a parse error the cursor is moved on to where another game seems to begin, so one broken
 * game does not end the reading.
 */
#include "datagen/import/pgn.h"

#include <cctype>
#include <cstdint>

namespace Brantoxel::Datagen {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

bool isResult(std::string_view w) { return w == "1-0" || w == "0-1" || w == "1/2-1/2" || w == "*"; }

// "12." or "12..." (or a bare number); a move number is never a move.
bool isMoveNumber(std::string_view w) {
    // At least one digit is needed, then only dots to the end: "12" and "12..." pass, while "..."
    // and "1-0" do not.
    size_t i = 0;
    while (i < w.size() && std::isdigit(static_cast<unsigned char>(w[i]))) ++i;
    if (i == 0) return false;
    while (i < w.size() && w[i] == '.') ++i;
    return i == w.size();
}

// SAN without the move number glued to its front ("12.e4") and without
// annotation glyphs ("Nf3!?").
std::string_view sanOf(std::string_view w) {
    // For "12...Nf6" the last dot ends the prefix "12...", which is a move number, so "Nf6"
    // remains. A word made only of glyphs comes out empty, and next drops it.
    size_t dot = w.find_last_of('.');
    if (dot != std::string_view::npos && isMoveNumber(w.substr(0, dot + 1))) w.remove_prefix(dot + 1);
    while (!w.empty() && (w.back() == '!' || w.back() == '?')) w.remove_suffix(1);
    return w;
}

// Trims the text and turns each run of white space into one space, so a comment wrapped over lines
// reads the same as one on a single line. A comment of nothing but white space adds nothing.
void appendComment(std::string& to, std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && isSpace(text[b])) ++b;
    while (e > b && isSpace(text[e - 1])) --e;
    if (b == e) return;
    if (!to.empty()) to += ' ';
    for (size_t i = b; i < e; ++i)
        if (!isSpace(text[i])) to += text[i];
        else if (to.back() != ' ') to += ' ';
}

// FNV-1a, carried on from h. Closing each string makes "ab", "c" and "a", "bc" different inputs,
// and an empty string still changes the hash.
uint64_t fnv(uint64_t h, std::string_view s) {
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ULL;
    return (h ^ 0xFF) * 0x100000001b3ULL;  // a separator no text byte can fake
}

} // namespace

const std::string* PgnGame::tag(std::string_view name) const {
    for (const auto& [key, value] : tags)
        if (key == name) return &value;
    return nullptr;
}

// The importer stores these numbers on disk and compares them in later runs, so any change to what
// is hashed, or in which order, makes games already stored look new.
uint64_t PgnGame::identity() const {
    // What a game teaches: where it starts, its moves with their scores, its
    // result. The rest (other tags, timings, node counts) differs between the
    // forms in which runners and testers write the same game.
    uint64_t h = 0xcbf29ce484222325ULL;
    for (const char* name : {"FEN", "Variant", "Result"}) {
        const std::string* value = tag(name);
        h = fnv(h, value ? *value : "");
    }
    for (const PgnMove& m : moves) {
        // The score and depth ("+0.30/10") lead a scored comment; "book",
        // "unknown" or nothing all say the same: no score.
        const std::string_view comment = m.comment;
        // "+0.30/10 0.5s" and "+0.30/10, n=5000" both give "+0.30/10". "book" has no slash and is
        // hashed as an empty string.
        const std::string_view first = comment.substr(0, comment.find_first_of(" ,"));
        h = fnv(fnv(h, m.san), first.find('/') != std::string_view::npos ? first : "");
    }
    return fnv(h, termination);
}

void PgnReader::skipSpace() {
    while (at < text.size() && isSpace(text[at])) {
        // Ends up true only if the last character skipped was a newline, so an indented '%' does
        // not count as an escape line. With nothing to skip the flag keeps its value.
        lineStart = text[at] == '\n';
        ++at;
    }
}

bool PgnReader::atTagStart() const { return at < text.size() && text[at] == '['; }

// Stops on the newline without passing it, so that skipSpace can see it and set lineStart.
void PgnReader::skipLine() {
    while (at < text.size() && text[at] != '\n') ++at;
}

// After a broken game: on to the next tag line that follows a line of
// movetext or a blank one, so the broken game's own remaining tags are not
// taken for a game of their own.
void PgnReader::skipToNextGame() {
    // If the second of seven tags is broken, the five after it leave this false. The blank line or
    // movetext then sets it, and the next line starting with '[' is taken as a new game.
    bool afterOtherLine = false;
    for (;;) {
        skipLine();
        if (at >= text.size()) return;
        ++at;
        lineStart = true;
        size_t p = at;
        while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r')) ++p;
        const bool tagLine = p < text.size() && text[p] == '[';
        if (tagLine && afterOtherLine) {
            at = p;
            return;
        }
        afterOtherLine = !tagLine;
    }
}

bool PgnReader::readTag(PgnGame& game, std::string& error) {
    ++at;  // '['
    size_t nameStart = at;
    while (at < text.size() && !isSpace(text[at]) && text[at] != '"' && text[at] != ']') ++at;
    std::string name(text.substr(nameStart, at - nameStart));
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (name.empty() || at >= text.size() || text[at] != '"') {
        error = "a tag without a quoted value";
        return false;
    }
    ++at;
    std::string value;
    // Stopping at a newline keeps a missing quote from swallowing the lines below.
    for (; at < text.size() && text[at] != '"' && text[at] != '\n'; ++at) {
        // A backslash is dropped and the character after it taken as it is, so an escaped quote
        // does not end the value.
        if (text[at] == '\\' && at + 1 < text.size()) ++at;
        value += text[at];
    }
    if (at >= text.size() || text[at] != '"') {
        error = "an unterminated tag value";
        return false;
    }
    ++at;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (at >= text.size() || text[at] != ']') {
        error = "a tag without its closing bracket";
        return false;
    }
    ++at;
    game.tags.emplace_back(std::move(name), std::move(value));
    return true;
}

bool PgnReader::readComment(std::string& into, std::string& error) {
    // Comments do not nest: the first '}' closes, whatever stands before it. Without one, the rest
    // of the text is given up.
    size_t close = text.find('}', at + 1);
    if (close == std::string_view::npos) {
        error = "an unterminated comment";
        at = text.size();
        return false;
    }
    appendComment(into, text.substr(at + 1, close - at - 1));
    at = close + 1;
    return true;
}

bool PgnReader::skipVariation(std::string& error) {
    // The opening bracket itself raises this to 1, so "(12.d4 (12.c4) d5)" goes 1, 2, 1, 0.
    // Comments are passed over whole, because brackets inside them must not count.
    int depth = 0;
    while (at < text.size()) {
        char c = text[at];
        if (c == '{') {
            std::string ignored;
            if (!readComment(ignored, error)) return false;
            continue;
        }
        if (c == ';') {
            skipLine();
            continue;
        }
        ++at;
        if (c == '(') ++depth;
        if (c == ')' && --depth == 0) return true;
    }
    error = "an unterminated variation";
    return false;
}

// Gives an empty view when the cursor is already on a delimiter. The main loop handles those
// characters first, so each word it reads there moves the cursor on.
std::string_view PgnReader::word() {
    size_t start = at;
    while (at < text.size() && !isSpace(text[at]) && text[at] != '{' && text[at] != '(' && text[at] != ')' &&
           text[at] != ';' && text[at] != '[')
        ++at;
    return text.substr(start, at - start);
}

bool PgnReader::next(PgnGame& game, std::string& error) {
    game = {};
    error.clear();
    skipSpace();
    if (at >= text.size()) return false;

    bool fail = false;
    while (!fail) {
        skipSpace();
        if (at < text.size() && lineStart && text[at] == '%') {
            skipLine();
            continue;
        }
        if (!atTagStart()) break;
        lineStart = false;
        fail = !readTag(game, error);
    }
    while (!fail && at < text.size()) {
        skipSpace();
        if (at >= text.size()) break;
        const char c = text[at];
        const bool firstOnLine = lineStart;
        lineStart = false;
        if (firstOnLine && c == '%') {
            skipLine();
        } else if (c == '[') {
            // The cursor stays on the bracket, so the next call begins with this tag.
            break;  // the next game's tags: this one had no result
        } else if (c == '{') {
            // A comment before the first move has no move to belong to; it is read and thrown
            // away.
            std::string beforeFirstMove;
            fail = !readComment(game.moves.empty() ? beforeFirstMove : game.moves.back().comment, error);
        } else if (c == ';') {
            skipLine();
        } else if (c == '(') {
            fail = !skipVariation(error);
        } else if (c == ')') {
            error = "a variation closed that was never opened";
            fail = true;
        } else if (c == '$') {
            ++at;
            word();
        } else {
            std::string_view w = word();
            // Must be tested before the word is stored, or the result would become a move. It also
            // ends the game, leaving what follows to the next call.
            if (isResult(w)) {
                game.termination = std::string(w);
                break;
            }
            if (isMoveNumber(w)) continue;
            std::string_view san = sanOf(w);
            if (!san.empty()) game.moves.push_back({std::string(san), {}});
        }
    }
    // A broken game still returns true, with the reason in error; false is kept for the end of the
    // text.
    if (fail) skipToNextGame();
    else if (game.tags.empty() && game.moves.empty() && game.termination.empty())
        error = "no game";
    return true;
}

} // namespace Brantoxel::Datagen
