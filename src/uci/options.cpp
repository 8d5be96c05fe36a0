#include "uci/options.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "eval/nnue/network_name.h"
#include "uci/debug_log.h"
#include "uci/output.h"

namespace Brantoxel {

namespace {

char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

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

std::string joinWords(std::istringstream& words, std::string_view stopWord) {
    std::string joined, word;
    while (words >> word && word != stopWord) joined += (joined.empty() ? "" : " ") + word;
    return joined;
}

} // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

double EngineOption::numeric() const {
    if (kind != "spin") return currentText == "true" ? 1 : 0;
    float value = 0;
    readFloat(currentText, value);
    return value;
}

bool EngineOption::is(std::string_view word) const { return equalIgnoringCase(currentText, word); }

bool EngineOption::accepts(const std::string& value) const {
    if (kind == "button") return true;
    if (value.empty()) return false;
    if (kind == "check") return value == "true" || value == "false";
    if (kind == "spin") {
        float number = 0;
        // Written so that a NaN ("nan" reads as a number) fails too.
        return readFloat(value, number) && number >= float(minimum) && number <= float(maximum);
    }
    if (kind == "combo") {
        if (value == "var") return false;
        std::istringstream choices(defaultText);
        std::string choice;
        while (choices >> choice)
            if (equalIgnoringCase(choice, value)) return true;
        return false;
    }
    return true;
}

OptionRegistry::OptionRegistry() {
    addString("Debug Log File", "");
    setHandler("Debug Log File", [](const EngineOption& o) { startLog(o.text()); });
    addSpin("Contempt", 24, -100, 100);
    addCombo("Analysis Contempt", "Both var Off var White var Black var Both", "Both");
    addSpin("Threads", 1, 1, 512);
    addSpin("Hash", 16, 1, 33554432);
    addButton("Clear Hash");
    addCheck("Ponder", false);
    addSpin("MultiPV", 1, 1, 500);
    addSpin("Skill Level", 20, 0, 20);
    addSpin("Move Overhead", 10, 0, 5000);
    addSpin("Slow Mover", 100, 10, 1000);
    addSpin("nodestime", 0, 0, 10000);
    addCheck("UCI_Chess960", false);
    addCheck("UCI_AnalyseMode", false);
    addCheck("UCI_LimitStrength", false);
    addSpin("UCI_Elo", 1350, 1350, 2850);
    addCheck("UCI_ShowWDL", false);
    addString("SyzygyPath", "<empty>");
    addSpin("SyzygyProbeDepth", 1, 1, 100);
    addCheck("Syzygy50MoveRule", true);
    addSpin("SyzygyProbeLimit", 7, 0, 7);
    addCheck("Use NNUE", true);
    addString("EvalFile", Eval::NNUE::DefaultNetworkName);
}

void OptionRegistry::add(std::string name, EngineOption option) {
    option.order = nextOrder++;
    options.emplace(std::move(name), std::move(option));
}

void OptionRegistry::addSpin(std::string name, int defaultValue, int minimum, int maximum) {
    // std::to_string of a double writes fixed notation with six decimals.
    std::string text = std::to_string(double(defaultValue));
    add(std::move(name), EngineOption{text, text, "spin", minimum, maximum, 0, {}});
}

void OptionRegistry::addCheck(std::string name, bool defaultValue) {
    std::string text = defaultValue ? "true" : "false";
    add(std::move(name), EngineOption{text, text, "check", 0, 0, 0, {}});
}

void OptionRegistry::addString(std::string name, std::string defaultValue) {
    add(std::move(name), EngineOption{defaultValue, defaultValue, "string", 0, 0, 0, {}});
}

void OptionRegistry::addButton(std::string name) {
    add(std::move(name), EngineOption{"", "", "button", 0, 0, 0, {}});
}

void OptionRegistry::addCombo(std::string name, std::string choices, std::string chosen) {
    add(std::move(name), EngineOption{std::move(choices), std::move(chosen), "combo", 0, 0, 0, {}});
}

const EngineOption* OptionRegistry::find(std::string_view name) const {
    auto it = options.find(name);
    return it == options.end() ? nullptr : &it->second;
}

const EngineOption& OptionRegistry::operator[](std::string_view name) const {
    const EngineOption* option = find(name);
    assert(option);
    return *option;
}

void OptionRegistry::setHandler(std::string_view name, EngineOption::Handler handler) {
    auto it = options.find(name);
    assert(it != options.end());
    if (it != options.end()) it->second.onChange = std::move(handler);
}

std::string OptionRegistry::listOptions() const {
    std::vector<std::pair<const std::string*, const EngineOption*>> byOrder(options.size());
    for (const auto& [name, option] : options) byOrder[option.order] = {&name, &option};

    std::string text;
    for (const auto& [name, option] : byOrder) {
        text += "\noption name " + *name + " type " + option->kind;
        if (option->kind == "string" || option->kind == "check" || option->kind == "combo")
            text += " default " + option->defaultText;
        else if (option->kind == "spin") {
            float value = 0;
            readFloat(option->defaultText, value);
            text += " default " + std::to_string(int(value)) + " min " + std::to_string(option->minimum) +
                    " max " + std::to_string(option->maximum);
        }
    }
    return text;
}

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
    if (option.kind != "button") option.currentText = value;
    if (option.onChange) option.onChange(option);
}

} // namespace Brantoxel
