// Arbitrary bytes as lines for the command loop, set up as the engine's main
// sets it up. The harness keeps every input cheap and the process safe: "go"
// gets a depth and node cap and perft depth 1 (a fuzzed position can have
// hundreds of moves), and waits for its search; MultiPV stays at a few
// lines, and options that open files or resize memory are held to safe
// values (the hash table to 1 MB, tablebases to the test tables).
// Left out are "bench" and "genfens", which run searches of their own beyond
// any cap ("genfens" also reads a named book file), and the commands that
// clear or rebuild every thread's 8 MiB of history ("ucinewgame", "Clear
// Hash", an accepted "Threads"), and those that reload the tablebases or
// resize the hash table: under the sanitizers one of them costs more than a
// hundred ordinary inputs, and the end-to-end tests run them. Each
// input starts from the start position with the options as they were; the
// hash table and the histories carry over from input to input, as in a long
// GUI session.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "eval/nnue/network.h"
#include "search/thread_pool.h"
#include "tt/tt.h"
#include "uci/command_loop.h"
#include "uci/loaders.h"
#include "uci/options.h"
#include "eval/init.h"

using namespace Brantoxel;

namespace {

constexpr int64_t DepthCap = 1;
constexpr int64_t NodeCap = 16;
constexpr int64_t PerftCap = 1;
constexpr int MultiPvCap = 4;
constexpr int SearchesPerInput = 2;

class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return c; }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

struct Engine {
    OptionRegistry options;
    std::unique_ptr<TranspositionTable> table;
    std::unique_ptr<WorkerPool> pool;
    Eval::NNUE::NetworkSelection network;
    std::unique_ptr<CommandLoop> loop;
    std::map<std::string, std::string> initialValues;
};

Engine* engine;
const std::string TableDir = std::string(BRANTOXEL_TEST_DATA) + "/syzygy";

// The option names in listing order, from the "uci" listing itself.
std::vector<std::string> optionNames(const OptionRegistry& options) {
    std::vector<std::string> names;
    std::istringstream listing(options.listOptions());
    std::string line;
    while (std::getline(listing, line)) {
        size_t start = line.find("option name "), end = line.find(" type ");
        if (start == 0 && end != std::string::npos) names.push_back(line.substr(12, end - 12));
    }
    return names;
}

// A word read as the loop reads a limit: the number, and what follows it in
// the same word, which the loop then reads as its next word. False when the
// stream would fail there, which ends the loop's reading of the line.
template <typename Int>
bool splitNumber(const std::string& word, Int& value, std::string& rest) {
    std::istringstream in(word);
    if (!(in >> value)) return false;
    std::getline(in, rest);
    return true;
}

bool isLimitWord(const std::string& word) {
    for (const char* limit : {"wtime", "btime", "winc", "binc", "movetime", "movestogo", "mate"})
        if (word == limit) return true;
    return false;
}

// The same words, read as the loop reads them, with the caps in front and
// every depth, node or perft number above its cap lowered to it. Zero depth
// and nodes mean "no limit" and take the cap too; negative numbers stay, as
// odd limits are part of what is tested. A number's trailing text ("8perft")
// is the loop's next word, so it is read as one here too: otherwise a limit
// hidden there would escape its cap.
std::string cappedGo(const std::string& line, bool& ponder) {
    std::istringstream stream(line);
    std::deque<std::string> words;
    for (std::string word; stream >> word;) words.push_back(word);
    if (!words.empty()) words.pop_front();  // "go"

    std::string out = "go depth " + std::to_string(DepthCap) + " nodes " + std::to_string(NodeCap);
    auto take = [&] {
        std::string word = words.front();
        words.pop_front();
        return word;
    };
    while (!words.empty()) {
        std::string word = take();
        out += " " + word;
        if (word == "ponder") ponder = true;
        if (word == "searchmoves") {
            while (!words.empty()) out += " " + take();
            break;
        }
        bool capped = word == "depth" || word == "nodes" || word == "perft";
        if ((!capped && !isLimitWord(word)) || words.empty()) continue;
        std::string rest;
        int64_t value = 0;
        // Each is read into the loop's type for it, so that a number too
        // large for that type fails here as it fails there.
        bool read = false;
        if (word == "depth" || word == "perft") {
            int narrow = 0;
            read = splitNumber(words.front(), narrow, rest);
            value = narrow;
        } else {
            read = splitNumber(words.front(), value, rest);
        }
        if (!read) return out + " " + take();
        take();
        if (word == "depth" && (value > DepthCap || value == 0)) value = DepthCap;
        if (word == "nodes" && (value > NodeCap || value == 0)) value = NodeCap;
        if (word == "perft" && value > PerftCap) value = PerftCap;
        out += " " + std::to_string(value);
        if (!rest.empty()) words.push_front(rest);
    }
    return out;
}

// A "setoption" line as it may run here, or "" to leave it out.
std::string safeSetOption(const std::string& line) {
    std::istringstream words(line);
    std::string word, name, value;
    words >> word >> word;  // "setoption", then normally "name"
    while (words >> word && word != "value") name += (name.empty() ? "" : " ") + word;
    while (words >> word) value += (value.empty() ? "" : " ") + word;

    const OptionRegistry& options = engine->options;
    const EngineOption* option = options.find(name);
    if (!option) return line;
    auto is = [&](const char* n) { return option == options.find(n); };
    if (is("Debug Log File")) return "";
    // Another file would fail to load, and the next search would then end
    // the process as a missing network must.
    if (is("EvalFile")) return "setoption name EvalFile value " + engine->initialValues["EvalFile"];
    // Loading tables scans the directory for every material and an accepted
    // size reallocates and clears the table: each costs more than a hundred
    // ordinary inputs, so the test tables stay loaded and the table stays at
    // 1 MB (the end-to-end tests change both).
    if (is("SyzygyPath") || is("Clear Hash")) return "";
    if ((is("Threads") || is("Hash")) && option->accepts(value)) return "";
    // Each line is a search of its own; a few more than some positions'
    // legal moves are enough.
    if (is("MultiPV") && option->accepts(value))
        return "setoption name MultiPV value " + std::to_string(int(std::min(std::strtod(value.c_str(), nullptr), double(MultiPvCap))));
    return line;
}

void restoreOptions() {
    for (const auto& [name, value] : engine->initialValues) {
        const EngineOption* option = engine->options.find(name);
        if (option->kind != OptionKind::Button && option->currentText != value)
            engine->options.applySetOption("name " + name + " value " + value);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static Discard discard;
    std::cout.rdbuf(&discard);

    engine = new Engine;
    OptionRegistry& options = engine->options;
    initTables();
    engine->table = std::make_unique<TranspositionTable>(size_t(options["Hash"].numeric()));
    engine->pool = std::make_unique<WorkerPool>(*engine->table, size_t(options["Threads"].numeric()));
    loadNetwork(engine->network, options);
    engine->loop = std::make_unique<CommandLoop>(options, *engine->table, *engine->pool, engine->network);

    engine->loop->execute("setoption name Hash value 1");
    engine->loop->execute("setoption name SyzygyPath value " + TableDir);
    for (const std::string& name : optionNames(options)) engine->initialValues[name] = options.find(name)->currentText;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CommandLoop& loop = *engine->loop;
    WorkerPool& pool = *engine->pool;
    std::istringstream input(std::string(reinterpret_cast<const char*>(data), size));
    std::string line;
    int searches = 0;
    while (std::getline(input, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::istringstream words(line);
        std::string token;
        words >> token;
        if (token == "bench" || token == "genfens" || token == "ucinewgame") continue;
        if (token == "setoption") line = safeSetOption(line);
        if (token != "go") {
            if (!line.empty()) loop.execute(line);
            continue;
        }
        if (++searches > SearchesPerInput) continue;
        bool ponder = false;
        loop.execute(cappedGo(line, ponder));
        // A ponder search goes on as a normal one; waiting ends an infinite
        // one as any command that must wait for the search does.
        if (ponder) loop.execute("ponderhit");
        pool.waitForSearchToFinish();
    }
    loop.execute("stop");
    pool.waitForSearchToFinish();
    restoreOptions();
    loop.execute("position startpos");
    return 0;
}
