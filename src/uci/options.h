#pragma once
// The engine's settings: one registry of named options, filled once at
// start-up and changed only by "setoption" between searches.
//
// Every option keeps its values as text, the way the protocol delivers them.
// Spin defaults are written with six decimals ("16.000000") while values set
// later are kept exactly as received ("32"), so readers always go through
// numeric(), which reads the longest numeric prefix as a float. A combo keeps
// its whole choice list ("Both var Off var ...") as default text and the
// chosen word as current text. Names compare without regard to case, and
// `order` (the registration index) fixes the listing order, since the map
// itself is sorted by name.
//
// The registry has no lock: options change on the command-loop thread only,
// and search threads read them when a search starts.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace Brantoxel {

struct EngineOption {
    using Handler = std::function<void(const EngineOption&)>;

    std::string defaultText;
    std::string currentText;
    std::string kind;  // "spin", "check", "string", "button" or "combo"
    int minimum = 0;   // bounds of a spin option, else 0
    int maximum = 0;
    size_t order = 0;
    Handler onChange;

    // A spin option's value as a number; for other kinds 1 when the value is
    // exactly "true", else 0. Integer users truncate toward zero.
    double numeric() const;
    bool checked() const { return numeric() != 0; }
    const std::string& text() const { return currentText; }
    // Combo comparison: the chosen word equals `word` ignoring case.
    bool is(std::string_view word) const;

    // Whether "setoption" would accept `value` for this option.
    bool accepts(const std::string& value) const;
};

// Lower-case comparison; a proper prefix sorts first.
struct CaseInsensitiveLess {
    bool operator()(std::string_view a, std::string_view b) const;
    using is_transparent = void;
};

class OptionRegistry {
public:
    // Registers every engine option with its default; no handler runs. The
    // debug-log handler is attached here; handlers that need other objects
    // (the table, the worker pool, tablebases, the network) are attached by
    // whoever creates those objects, through setHandler.
    OptionRegistry();
    OptionRegistry(const OptionRegistry&) = delete;
    OptionRegistry& operator=(const OptionRegistry&) = delete;

    // Looks the name up ignoring case; nullptr when there is no such option.
    const EngineOption* find(std::string_view name) const;
    // The option must exist (asserted).
    const EngineOption& operator[](std::string_view name) const;

    void setHandler(std::string_view name, EngineOption::Handler handler);

    // Every option in registration order, each line preceded by "\n".
    std::string listOptions() const;

    // Parses the rest of a "setoption" line ("name <words> value <words>"),
    // validates the value, stores it and runs the option's handler. Unknown
    // names are answered with "No such option: <name>"; invalid values are
    // dropped silently.
    void applySetOption(std::string_view rest);

    size_t size() const { return options.size(); }

private:
    void add(std::string name, EngineOption option);
    void addSpin(std::string name, int defaultValue, int minimum, int maximum);
    void addCheck(std::string name, bool defaultValue);
    void addString(std::string name, std::string defaultValue);
    void addButton(std::string name);
    void addCombo(std::string name, std::string choices, std::string chosen);

    std::map<std::string, EngineOption, CaseInsensitiveLess> options;
    size_t nextOrder = 0;
};

} // namespace Brantoxel
