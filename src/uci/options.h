#pragma once
// The engine's settings: one registry of named options, filled once at
// start-up from the table in options.cpp and changed only by "setoption"
// between searches.
//
// Every option keeps the text it was last given (spin defaults are written
// with six decimals, "16.000000", values set later exactly as received,
// "32"), and beside it the value that text means, read once when it is
// stored: a spin's number (the longest numeric prefix read as a float), a
// check's truth. A combo keeps its whole choice list ("Both var Off var ...")
// as default text and the chosen word as current text. Names compare without
// regard to case, and `order` (the row of the table) fixes the listing order,
// since the map itself is sorted by name.
//
// The registry has no lock: options change on the command-loop thread only,
// and searches receive their values as a settings snapshot when they start.

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace Brantoxel {

enum class OptionKind { Spin, Check, String, Button, Combo };

// What a change of an option sets off. The table names it; the listener,
// which owns the objects concerned, carries it out.
enum class OptionEffect {
    None,
    RestartLog,        // start or stop the debug log
    ResizePool,        // rebuild the worker pool with that many threads
    ResizeTable,       // reallocate the hash table to that many megabytes
    ClearSearch,       // a new game: tables, statistics, tablebases
    ReloadTablebases,  // map the tables of the new path
    ReloadNetwork,     // load or switch off the network
};

struct EngineOption {
    OptionKind kind = OptionKind::String;
    std::string defaultText;
    std::string currentText;
    double number = 0;  // spin: the current value
    bool flag = false;  // check: the current value
    int minimum = 0;    // bounds of a spin option, else 0
    int maximum = 0;
    size_t order = 0;
    OptionEffect effect = OptionEffect::None;

    // A spin option's value; for a check 1 or 0; for other kinds 0. Integer
    // users truncate toward zero.
    double numeric() const;
    bool checked() const { return numeric() != 0; }
    const std::string& text() const { return currentText; }
    // Combo comparison: the chosen word equals `word` ignoring case.
    bool is(std::string_view word) const;

    // Whether "setoption" would accept `value` for this option.
    bool accepts(const std::string& value) const;
    // Stores an accepted value, text and meaning together.
    void assign(const std::string& value);
};

// Told of every accepted "setoption", after the value is stored.
class OptionListener {
public:
    virtual ~OptionListener() = default;
    virtual void optionChanged(const EngineOption& option) = 0;
};

// Lower-case comparison; a proper prefix sorts first.
struct CaseInsensitiveLess {
    bool operator()(std::string_view a, std::string_view b) const;
    using is_transparent = void;
};

class OptionRegistry {
public:
    // Registers every engine option with its default; nothing runs.
    OptionRegistry();
    OptionRegistry(const OptionRegistry&) = delete;
    OptionRegistry& operator=(const OptionRegistry&) = delete;

    // Looks the name up ignoring case; nullptr when there is no such option.
    const EngineOption* find(std::string_view name) const;
    // The option must exist (asserted).
    const EngineOption& operator[](std::string_view name) const;

    // Who carries out the options' effects; none until set.
    void setListener(OptionListener* optionListener) { listener = optionListener; }

    // Every option in registration order, each line preceded by "\n".
    std::string listOptions() const;

    // Parses the rest of a "setoption" line ("name <words> value <words>"),
    // validates the value, stores it and tells the listener. Unknown names
    // are answered with "No such option: <name>"; invalid values are dropped
    // silently.
    void applySetOption(std::string_view rest);

    size_t size() const { return options.size(); }

private:
    std::map<std::string, EngineOption, CaseInsensitiveLess> options;
    OptionListener* listener = nullptr;
};

} // namespace Brantoxel
