#include "uci/command_loop.h"

#include <algorithm>

#include <iostream>

#include "core/platform.h"
#include "eval/context.h"
#include "eval/nnue/network.h"
#include "eval/trace.h"
#include "movegen/perft.h"
#include "tablebases/probe.h"
#include "tt/tt.h"
#include "uci/bench.h"
#include "uci/debug_log.h"
#include "uci/engine_info.h"
#include "uci/genfens.h"
#include "uci/loaders.h"
#include "uci/options.h"
#include "uci/output.h"
#include "uci/settings.h"
#include "uci/text.h"

namespace Brantoxel {

namespace {

// Limits are read off the word stream itself: "+5" reads as 5, and a word
// such as "5x" gives 5 and leaves "x" to be skipped as an unknown word. A word
// that does not start with a number, or a number too large for its field,
// fails the stream, and that ends the parsing.
template <typename Int>
bool readNumber(std::istringstream& words, Int& out) {
    return bool(words >> out);
}

} // namespace

std::vector<std::string> argumentCommands(const std::vector<std::string>& args) {
    if (args.empty()) return {};
    if (args[0].find(' ') != std::string::npos) return args;
    std::string line;
    for (const std::string& arg : args) line += arg + " ";
    return {line};
}

GoCommand parseGo(std::istringstream& words, const Position& pos, int64_t startTime) {
    GoCommand go;
    SearchLimits& limits = go.limits;
    limits.startTime = startTime;
    std::string word;
    while (words >> word) {
        bool ok = true;
        if (word == "searchmoves") {
            // Words that are no legal move stay as MoveNone: they restrict
            // the search to nothing rather than being dropped silently.
            while (words >> word) limits.searchMoves.push_back(textToMove(pos, word));
        } else if (word == "wtime") ok = readNumber(words, limits.time[White]);
        else if (word == "btime") ok = readNumber(words, limits.time[Black]);
        else if (word == "winc") ok = readNumber(words, limits.increment[White]);
        else if (word == "binc") ok = readNumber(words, limits.increment[Black]);
        else if (word == "movetime") ok = readNumber(words, limits.moveTime);
        else if (word == "nodes") ok = readNumber(words, limits.nodes);
        else if (word == "movestogo") ok = readNumber(words, limits.movesToGo);
        else if (word == "depth") ok = readNumber(words, limits.depth);
        else if (word == "mate") ok = readNumber(words, limits.mate);
        else if (word == "perft") ok = readNumber(words, limits.perftDepth);
        else if (word == "infinite") limits.infinite = true;
        else if (word == "ponder") go.ponder = true;
        if (!ok) break;
    }
    return go;
}

CommandLoop::CommandLoop(OptionRegistry& registry, TranspositionTable& hashTable, WorkerPool& workers,
                         Eval::NNUE::NetworkSelection& networkSelection)
    : options(registry), table(hashTable), pool(workers), network(networkSelection),
      gameStates(std::make_unique<GameStates>(1)) {
    pool.setReporter(reporter);
    // The main search thread counts the moves the loop's position makes.
    pos.setFromFen(StartFen, false, &gameStates->back(), &pool.main()->positionContext);
    options.setListener(this);
}

void CommandLoop::optionChanged(const EngineOption& option) {
    // setOption has waited for any search to finish: searches read the
    // tables, files and network these replace.
    switch (option.effect) {
    case OptionEffect::None: break;
    case OptionEffect::RestartLog: startLog(option.text()); break;
    case OptionEffect::ResizePool:
        // A new pool has a new main thread, which owns the loop's position.
        pool.rebuild(size_t(option.numeric()));
        pos.setContext(&pool.main()->positionContext);
        break;
    case OptionEffect::ResizeTable: resizeTable(size_t(option.numeric())); break;
    case OptionEffect::ClearSearch: newGame(); break;
    case OptionEffect::ReloadTablebases: loadTablebasesReported(option.text()); break;
    case OptionEffect::ReloadNetwork: loadNetwork(network, options); break;
    }
}

// A native engine that cannot have the memory asked for ends, as the
// option's documentation says. Where the platform fixes the ceiling
// (WebAssembly's address space), the size is a limit of the platform that a
// user meets in a page's settings, not a failing machine: the engine says
// so and goes on with the table it had.
void CommandLoop::resizeTable(size_t megabytes) {
    const size_t ceiling = Platform::memoryCeiling();
    if (!ceiling) {
        table.reallocate(megabytes);
        return;
    }
    if (table.tryReallocate(megabytes)) return;
    Output::write("info string Hash " + std::to_string(megabytes) +
                  " MB cannot be allocated within this platform's memory (at most " + std::to_string(ceiling >> 20) +
                  " MB in all); the hash table stays at " + std::to_string(table.megabytes()) + " MB\n");
}

CommandLoop::~CommandLoop() {
    options.setListener(nullptr);
    pool.waitForSearchToFinish();
}

void CommandLoop::newGame() {
    pool.resetSearch();
    loadTablebasesReported(options["SyzygyPath"].text());
}

void CommandLoop::setPosition(std::istringstream& words) {
    std::string word, fen;
    if (!(words >> word)) return;
    if (word == "startpos") {
        fen = StartFen;
        words >> word;  // normally "moves"
    } else if (word == "fen") {
        while (words >> word && word != "moves") fen += word + " ";
    } else
        return;

    if (auto problem = Position::validateFen(fen)) {
        Output::write("info string Invalid FEN: " + *problem + "\n");
        return;
    }

    gameStates = std::make_unique<GameStates>(1);
    pos.setFromFen(fen, options["UCI_Chess960"].checked(), &gameStates->back(), pos.context());

    // The move list ends at the first word that is no legal move here.
    while (words >> word) {
        Move m = textToMove(pos, word);
        if (m == MoveNone) break;
        gameStates->emplace_back();
        pos.doMove(m, gameStates->back(), pos.deliversCheck(m));
    }
}

void CommandLoop::setOption(std::istringstream& words) {
    // Searches read option texts and the tables and network that the
    // handlers replace.
    pool.waitForSearchToFinish();
    std::string rest;
    std::getline(words, rest);
    options.applySetOption(rest);
}

bool CommandLoop::go(std::istringstream& words) {
    int64_t startTime = Platform::nowMs();
    GoCommand command = parseGo(words, pos, startTime);
    if (command.limits.perftDepth > MaxPerftDepth) {
        Output::write("info string Invalid perft depth: at most " + std::to_string(MaxPerftDepth) + "\n");
        return false;
    }
    // The count takes any depth below two plies for one, so a negative depth
    // would be answered with the count of a depth nobody asked for.
    if (command.limits.perftDepth < 0) {
        Output::write("info string Invalid perft depth: at least 1\n");
        return false;
    }
    // A previous search ends (and reports) before this one says which
    // evaluation it uses; a perft count uses none.
    pool.waitForSearchToFinish();
    if (!command.limits.perftDepth) reportNetworkStatus(network, options);
    reporter.showWdl = options["UCI_ShowWDL"].checked();
    SearchSettings settings = searchSettingsFrom(options);
    settings.network = network.inUse();
    pool.launch(pos, std::move(gameStates), command.limits, settings, command.ponder);
    return true;
}

// Runs the benchmark's generated commands one by one through the ordinary
// handlers; its own report goes to standard error so standard output keeps
// only the engine's normal replies.
void CommandLoop::bench(std::istringstream& words) {
    std::string arguments;
    std::getline(words, arguments);
    std::vector<std::string> commands = benchCommands(arguments, pos.toFen());

    size_t total = std::count_if(commands.begin(), commands.end(), [](const std::string& c) {
        return c.rfind("go ", 0) == 0 || c.rfind("eval", 0) == 0;
    });
    size_t done = 1;
    uint64_t nodes = 0;
    int64_t start = Platform::nowMs();

    for (const std::string& command : commands) {
        std::istringstream is(command);
        std::string token;
        is >> token;
        if (token == "go" || token == "eval") {
            std::cerr << "\nPosition: " << done++ << '/' << total << " (" << pos.toFen() << ")" << std::endl;
            if (token == "go") {
                if (go(is)) {
                    pool.waitForSearchToFinish();
                    nodes += pool.totalNodes();
                }
            } else
                traceEvaluation();
        } else if (token == "setoption")
            setOption(is);
        else if (token == "position")
            setPosition(is);
        else if (token == "ucinewgame") {
            newGame();
            start = Platform::nowMs();
        }
    }

    int64_t elapsed = Platform::nowMs() - start + 1;
    std::cerr << "\n==========================="
              << "\nTotal time (ms) : " << elapsed << "\nNodes searched  : " << nodes
              << "\nNodes/second    : " << 1000 * nodes / uint64_t(elapsed) << std::endl;
}

// The openings go out one by one as they are found, so a reader waiting
// for each line with a timeout sees steady progress.
void CommandLoop::genfens(std::istringstream& words) {
    std::string error;
    std::optional<GenfensCommand> command = parseGenfens(words, error);
    std::vector<std::string> book;
    if (command && !command->bookPath.empty()) {
        std::optional<std::vector<std::string>> lines = SelfPlay::readBook(command->bookPath, error);
        if (lines) book = std::move(*lines);
        else command.reset();
    }
    if (!command) {
        Output::write("info string Invalid genfens: " + error + "\n");
        return;
    }
    if (!book.empty()) command->openings.book = &book;
    if (options["UCI_Chess960"].checked()) command->openings.chess960 = true;
    // The check searches evaluate as the next "go" would.
    reportNetworkStatus(network, options);
    bool complete = generateOpenings(*command, network.inUse(), [](const std::string& fen) {
        Output::write("info string genfens " + fen + "\n");
    });
    if (!complete)
        Output::write("info string Invalid genfens: no balanced opening in " +
                      std::to_string(command->openings.maxAttempts) + " attempts\n");
}

void CommandLoop::traceEvaluation() {
    reportNetworkStatus(network, options);
    // The trace evaluates as the main search thread would: with its node
    // count (the hybrid rule samples by it) and its tempo, and with its
    // caches while it is idle. While it searches, a scratch context with the
    // same values gives the same table without disturbing the search.
    MainThread& mainThread = *pool.main();
    Eval::EvalContext* context = &mainThread.evalContext;
    std::unique_ptr<Eval::EvalContext> scratch;
    std::atomic<uint64_t> scratchNodes{mainThread.nodes()};
    if (mainThread.isBusy()) {
        scratch = std::make_unique<Eval::EvalContext>();
        scratch->nodeCount = &scratchNodes;
        scratch->networkTempo.store(mainThread.evalContext.networkTempo.load(std::memory_order_relaxed),
                                    std::memory_order_relaxed);
        context = scratch.get();
    }
    // The network in force now, which the next search will use too.
    const std::shared_ptr<const Eval::NNUE::Network> inUse = network.inUse();
    const Eval::NNUE::Network* searched = context->network;
    context->network = inUse.get();
    const std::string report = Eval::traceEvaluation(pos, options["UCI_Chess960"].checked(), *context);
    context->network = searched;
    Output::write("\n" + report + "\n");
}

bool CommandLoop::execute(const std::string& line) {
    std::istringstream words(line);
    std::string token;
    words >> token;

    if (token == "quit" || token == "stop")
        pool.stop();
    else if (token == "ponderhit")
        pool.ponderhit();
    else if (token == "uci") {
        Output::write("id name " + engineInfo(true) + "\n" + options.listOptions() + "\nuciok\n");
    } else if (token == "setoption")
        setOption(words);
    else if (token == "go")
        go(words);
    else if (token == "position")
        setPosition(words);
    else if (token == "ucinewgame")
        newGame();
    else if (token == "isready")
        Output::write("readyok\n");
    else if (token == "flip")
        pos.flip();
    else if (token == "bench")
        bench(words);
    else if (token == "genfens")
        genfens(words);
    else if (token == "d")
        Output::write(pos.diagram() + Tablebases::diagramLines(pos) + "\n");
    else if (token == "eval")
        traceEvaluation();
    else if (token == "compiler")
        Output::write(compilerInfo() + "\n");
    else if (!token.empty() && token[0] != '#')
        Output::write("Unknown command: " + line + "\n");

    return token != "quit";
}

void CommandLoop::run(int argc, char* argv[]) {
    if (argc > 1) {
        for (const std::string& line : argumentCommands(std::vector<std::string>(argv + 1, argv + argc)))
            if (!execute(line)) break;
        return;
    }
    std::string line;
    for (;;) {
        if (!Platform::readInputLine(line)) line = "quit";
        // A GUI on Windows ends its lines with "\r\n".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!execute(line)) break;
    }
}

} // namespace Brantoxel
