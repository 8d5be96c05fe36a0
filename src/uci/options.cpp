/*
 * Builds the live options from a constant table, then lists them, looks them up and applies
 * "setoption" lines to them. Table defaults and user input pass through the same store step, which
 * sets an option's text and its parsed value together. An incoming line is split into name and
 * value, looked up, checked and only then stored, with the listener called last. The store step
 * does no range or choice checking of its own, so `accepts` has to come before `assign` for
 * anything a user typed.
 */
#include "uci/options.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "eval/nnue/network_name.h"
#include "uci/output.h"

namespace Brantoxel {

namespace {

// Every option, in registration (and listing) order. `text` is the default of
// a string option and the choice list of a combo, whose first word is its
// default; `value` is the default of a spin or check option.
struct OptionRow {
    const char* name;
    OptionKind kind;
    const char* text;
    // Bounds count for spin rows only; `fromRow` does not copy them for the other kinds.
    int value, minimum, maximum;
    OptionEffect effect;
};

using enum OptionKind;
using enum OptionEffect;

// A row's position becomes the option's `order`, so moving a row changes the listing. Names must
// differ by more than case: the map would drop the second of two equal names, and the last `order`
// would then lie past the end of the vector that `listOptions` sizes by the map.
constexpr OptionRow OptionTable[] = {
    {"Debug Log File", String, "", 0, 0, 0, RestartLog},
    {"Contempt", Spin, "", 24, -100, 100, None},
    {"Analysis Contempt", Combo, "Both var Off var White var Black var Both", 0, 0, 0, None},
    {"Threads", Spin, "", 1, 1, 512, ResizePool},
    {"Hash", Spin, "", 16, 1, 33554432, ResizeTable},
    {"Clear Hash", Button, "", 0, 0, 0, ClearSearch},
    {"Ponder", Check, "", false, 0, 0, None},
    {"MultiPV", Spin, "", 1, 1, 500, None},
    {"Skill Level", Spin, "", 20, 0, 20, None},
    {"Move Overhead", Spin, "", 10, 0, 5000, None},
    {"Slow Mover", Spin, "", 100, 10, 1000, None},
    {"nodestime", Spin, "", 0, 0, 10000, None},
    {"UCI_Chess960", Check, "", false, 0, 0, None},
    {"UCI_AnalyseMode", Check, "", false, 0, 0, None},
    {"UCI_LimitStrength", Check, "", false, 0, 0, None},
    {"UCI_Elo", Spin, "", 1350, 1350, 2850, None},
    {"UCI_ShowWDL", Check, "", false, 0, 0, None},
    {"SyzygyPath", String, "<empty>", 0, 0, 0, ReloadTablebases},
    {"SyzygyProbeDepth", Spin, "", 1, 1, 100, None},
    {"Syzygy50MoveRule", Check, "", true, 0, 0, None},
    {"SyzygyProbeLimit", Spin, "", 7, 0, 7, None},
    {"Use NNUE", Check, "", true, 0, 0, ReloadNetwork},
    {"EvalFile", String, Eval::NNUE::DefaultNetworkName, 0, 0, 0, ReloadNetwork},
};

const char* kindName(OptionKind kind) {
    switch (kind) {
    case Spin: return "spin";
    case Check: return "check";
    case Button: return "button";
    case Combo: return "combo";
    default: return "string";
    }
}

// The cast matters because std::tolower is undefined for negative values other than EOF, which a
// plain char above 127 can be.
char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// Sizes are compared first because this form of std::equal takes no end for `b` and would read
// past a shorter one.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lower(x) == lower(y);
           });
}

// The longest numeric prefix after leading white space, as strtof reads it;
// false when there is none at all.
bool readFloat(const std::string& text, float& out) {
    char* end = nullptr;
    out = std::strtof(text.c_str(), &end);
    return end != text.c_str();
}

// Joins words with single blanks, so "Skill   Level" becomes "Skill Level". The stop word is
// consumed but left out, and a second call on the same stream carries on behind it.
std::string joinWords(std::istringstream& words, std::string_view stopWord) {
    std::string joined, word;
    while (words >> word && word != stopWord) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

// The default is turned into text first and then stored through `assign`, so a spin row with 16
// gets "16.000000" as text and 16 as number by the same parsing that later input goes through.
EngineOption fromRow(const OptionRow& row, size_t order) {
    EngineOption option;
    option.kind = row.kind;
    option.order = order;
    option.effect = row.effect;
    switch (row.kind) {
    case Spin:
        // std::to_string of a double writes fixed notation with six decimals.
        option.defaultText = std::to_string(double(row.value));
        option.minimum = row.minimum;
        option.maximum = row.maximum;
        break;
    case Check: option.defaultText = row.value ? "true" : "false"; break;
    case Button: break;
    default: option.defaultText = row.text;
    }
    // A combo starts on the first word of its list: "Both var Off ..." gives "Both". A list
    // without a blank would be taken whole, since substr accepts npos as a length.
    option.assign(row.kind == Combo ? option.defaultText.substr(0, option.defaultText.find(' ')) : option.defaultText);
    return option;
}

} // namespace

// Folds case with the same `lower` as `equalIgnoringCase`. Being transparent, it lets the map be
// searched with a string_view without building a std::string key.
bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

// Spin and check share this path, so `checked()` on a spin option means "not zero".
double EngineOption::numeric() const {
    if (kind == Spin) return number;
    return kind == Check && flag ? 1 : 0;
}

bool EngineOption::is(std::string_view word) const { return equalIgnoringCase(currentText, word); }

// Checks depend on the kind: a button takes anything, even no value, while the others refuse an
// empty one. A check wants exactly "true" or "false" in lower case; a string takes any text that
// is not empty.
bool EngineOption::accepts(const std::string& value) const {
    if (kind == Button) return true;
    if (value.empty()) return false;
    if (kind == Check) return value == "true" || value == "false";
    if (kind == Spin) {
        float value32 = 0;
        // Written so that a NaN ("nan" reads as a number) fails too.
        return readFloat(value, value32) && value32 >= float(minimum) && value32 <= float(maximum);
    }
    if (kind == Combo) {
        // "var" separates the choices within the default text, so the scan below would find it as
        // if it were one of them.
        if (value == "var") return false;
        std::istringstream choices(defaultText);
        std::string choice;
        while (choices >> choice)
            if (equalIgnoringCase(choice, value)) return true;
        return false;
    }
    return true;
}

// The text is kept as received, so a combo set to "white" stays in lower case and readers compare
// it through `is`. A button holds no value and returns untouched.
void EngineOption::assign(const std::string& value) {
    if (kind == Button) return;
    currentText = value;
    float value32 = 0;
    if (kind == Spin && readFloat(value, value32)) number = value32;
    flag = kind == Check && value == "true";
}

OptionRegistry::OptionRegistry() {
    size_t order = 0;
    // `order` counts up from 0 without gaps, which `listOptions` relies on when it uses it as an
    // index.
    for (const OptionRow& row : OptionTable) options.emplace(row.name, fromRow(row, order++));
}

const EngineOption* OptionRegistry::find(std::string_view name) const {
    auto it = options.find(name);
    return it == options.end() ? nullptr : &it->second;
}

// The name is checked by an assert alone, so with NDEBUG defined the caller must already be sure
// that it exists.
const EngineOption& OptionRegistry::operator[](std::string_view name) const {
    const EngineOption* option = find(name);
    assert(option);
    return *option;
}

std::string OptionRegistry::listOptions() const {
    // Undoes the map's name sorting by putting pointers to each entry in the slot its `order`
    // names. The pointers stay good because the map is not changed meanwhile.
    std::vector<std::pair<const std::string*, const EngineOption*>> byOrder(options.size());
    for (const auto& [name, option] : options) byOrder[option.order] = {&name, &option};

    std::string text;
    for (const auto& [name, option] : byOrder) {
        text += "\noption name " + *name + " type " + kindName(option->kind);
        if (option->kind == String || option->kind == Check || option->kind == Combo)
            text += " default " + option->defaultText;
        else if (option->kind == Spin) {
            // The stored default "16.000000" is read back and cut to an integer, so Hash is listed
            // as "default 16 min 1 max 33554432".
            float value = 0;
            readFloat(option->defaultText, value);
            text += " default " + std::to_string(int(value)) + " min " + std::to_string(option->minimum) +
                    " max " + std::to_string(option->maximum);
        }
    }
    return text;
}

// For "name Skill Level value 10" the first join yields "Skill Level" and the second "10". A
// button line such as "name Clear Hash" has no "value" word: the first join runs to the end and
// the value stays empty, which only a button accepts.
void OptionRegistry::applySetOption(std::string_view rest) {
    std::istringstream words{std::string(rest)};
    std::string skipped;
    words >> skipped;  // normally "name"
    std::string name = joinWords(words, "value");
    std::string value = joinWords(words, "");

    auto it = options.find(name);
    if (it == options.end()) {
        Output::write("No such option: " + name + "\n");
        return;
    }
    EngineOption& option = it->second;
    if (!option.accepts(value)) return;
    option.assign(value);
    // Comes after the store so that the listener reads the new value. Setting the same value again
    // still notifies, and for a button this call is the whole effect.
    if (listener) listener->optionChanged(option);
}

} // namespace Brantoxel
