#include "datagen/import/comment_score.h"

#include <cctype>
#include <cstdlib>

namespace Brantoxel::Datagen {

namespace {

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Digits, at most `limit` of them, as a number; false when there are none.
bool readDigits(std::string_view& s, int& out, size_t limit) {
    size_t n = 0;
    out = 0;
    while (n < s.size() && digit(s[n])) {
        if (n == limit) return false;
        out = out * 10 + (s[n] - '0');
        ++n;
    }
    s.remove_prefix(n);
    return n > 0;
}

} // namespace

Value centipawnsToValue(int cp) {
    // The engine prints v * 100 / 208 truncated toward zero, so every cp but
    // 0 stands for two or three Values; the middle one is within one of
    // the engine's own.
    const int magnitude = std::abs(cp);
    const int value = magnitude == 0 ? 0 : (magnitude * 208 + 99) / 100 + 1;
    return Value(cp < 0 ? -value : value);
}

std::optional<CommentScore> commentScore(std::string_view s) {
    const char sign = !s.empty() && (s[0] == '+' || s[0] == '-') ? s[0] : '+';
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    CommentScore score;
    int whole = 0;
    if (!s.empty() && s[0] == 'M') {
        s.remove_prefix(1);
        if (!readDigits(s, whole, 4)) return std::nullopt;
        score.mate = true;
    } else {
        int fraction = 0;
        if (!readDigits(s, whole, 3) || s.empty() || s[0] != '.') return std::nullopt;
        s.remove_prefix(1);
        std::string_view before = s;
        if (!readDigits(s, fraction, 2) || before.size() - s.size() != 2) return std::nullopt;
        const int cp = whole * 100 + fraction;
        score.value = centipawnsToValue(sign == '-' ? -cp : cp);
    }
    // The depth always follows the score; what comes after it is not read.
    int depth = 0;
    if (s.empty() || s[0] != '/') return std::nullopt;
    s.remove_prefix(1);
    if (!readDigits(s, depth, 4)) return std::nullopt;
    if (!s.empty() && s[0] != ' ' && s[0] != ',') return std::nullopt;
    return score;
}

} // namespace Brantoxel::Datagen
