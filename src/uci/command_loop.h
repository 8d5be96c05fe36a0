#pragma once
// The command loop: the only reader of standard input. It owns the current
// game (a Position and the records behind it) and hands each command to the
// subsystem that serves it. "go" hands the records to the worker pool, which
// keeps them while a search may read them.

#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "position/position.h"
#include "search/limits.h"
#include "search/thread_pool.h"
#include "uci/options.h"
#include "uci/report.h"

namespace Brantoxel {

// Parses the words after "go". Returns the limits and the ponder flag.
struct GoCommand {
    SearchLimits limits;
    bool ponder = false;
};
GoCommand parseGo(std::istringstream& words, const Position& pos, int64_t startTime);

// The command lines that command-line arguments make. Single words join into
// one command, each followed by a space ("bench" "16" gives "bench 16 ").
// When the first argument is a whole command with its words, as a tester
// passes them ("genfens 8 seed 1 book None" "quit"), each argument is a
// command of its own.
std::vector<std::string> argumentCommands(const std::vector<std::string>& args);

class TranspositionTable;

namespace Eval::NNUE {
class NetworkSelection;
}

// The loop also carries out what option changes set off, since it holds the
// objects they change.
class CommandLoop final : public OptionListener {
public:
    CommandLoop(OptionRegistry& options, TranspositionTable& table, WorkerPool& pool,
                Eval::NNUE::NetworkSelection& network);
    // A search still running reports to this loop, so it is let finish.
    ~CommandLoop();
    CommandLoop(const CommandLoop&) = delete;
    CommandLoop& operator=(const CommandLoop&) = delete;

    // Runs the loop: with arguments, their commands once, up to a "quit";
    // otherwise line by line from standard input until "quit" or end of
    // input.
    void run(int argc, char* argv[]);

    // Executes one command line; false when it was "quit".
    bool execute(const std::string& line);

    const Position& position() const { return pos; }

    void optionChanged(const EngineOption& option) override;

private:
    void setPosition(std::istringstream& words);
    void setOption(std::istringstream& words);
    // False when the limits were refused and nothing was started.
    bool go(std::istringstream& words);
    void traceEvaluation();
    void bench(std::istringstream& words);
    void genfens(std::istringstream& words);
    void resizeTable(size_t megabytes);
    // "ucinewgame" and "Clear Hash": fresh search state, tables reloaded.
    void newGame();

    OptionRegistry& options;
    TranspositionTable& table;
    WorkerPool& pool;
    Eval::NNUE::NetworkSelection& network;
    UciReporter reporter;
    Position pos;
    GameStatesPtr gameStates;
};

} // namespace Brantoxel
