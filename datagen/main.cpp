// brantoxel-datagen: self-play training data, balanced openings, and what a
// data directory holds. `brantoxel-datagen --help` lists the options.

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "datagen/generator.h"
#include "datagen/import/importer.h"
#include "datagen/rescore.h"
#include "datagen/stats.h"
#include "eval/nnue/network.h"
#include "tablebases/registry.h"
#include "eval/init.h"

using namespace Brantoxel;
using namespace Brantoxel::Datagen;

namespace {

// Goes to standard output for --help and to standard error after a bad option. The defaults named
// here are plain text: the real ones are set in parseArguments and the settings structs, so a
// change there has to be repeated here.
constexpr const char* Usage = R"(usage:
  brantoxel-datagen [options]                 self-play data into shards
  brantoxel-datagen --openings-only N [options]  N balanced openings as FEN lines
  brantoxel-datagen stats PATH...             what shards (files or directories) hold
  brantoxel-datagen import --out DIR PATH...  games of PGN files (.pgn, .pgn.bz2, a .tar of
                        them, or directories of any) into shards; --games-per-shard N
  brantoxel-datagen rescore --out FILE PATH...  the positions of the held-out games of PATH
                        (shards or directories), scored again by a deeper search, into one
                        shard: a yardstick for networks. --nodes N (default 100000),
                        --held-out X (the trainer's --validation, default 0.02),
                        --sample X (share kept, default 1), --limit N, --seed S, --threads N,
                        --hash MB, --eval, --chess960

options:
  --out PATH            data directory (default: $XDG_DATA_HOME/brantoxel/data/selfplay
                        or ~/.local/share/brantoxel/data/selfplay); with --openings-only
                        a file (default: standard output)
  --threads N           workers, one game each (default: all cores but one)
  --seed S              (default 1)
  --positions N         stop once the directory holds N positions
  --games N             stop once the directory holds N games
  --nodes N             node budget of each move's search (default 5000)
  --depth D             search to depth D instead of a node budget
  --eval classical|network=FILE   evaluation of the searches (default classical)
  --syzygy PATH         adjudicate by tablebases and probe them in the search
  --hash MB             hash table of each worker (default 16)
  --random-plies N      random plies of an opening (default 8)
  --margin CP           keep openings the check search scores within CP (default 300)
  --opening-nodes N     node budget of the opening check (default 5000)
  --book FILE           start from the FEN/EPD lines of FILE instead of the start position
  --chess960            Chess960 start positions
  --win-bound V --win-plies N    adjudicate a win (default 2000 Value units for 6 plies)
  --draw-bound V --draw-plies N --draw-after PLY   adjudicate a draw (default 10, 10, 80)
  --max-plies N         call a game this long a draw (default 600)
  --games-per-shard N   (default 1000)
  --quiet               no progress lines
)";

// Succeeds only when the whole text is one number that fits the type: "12k", "+5", an empty text
// and "-1" for an unsigned type all fail. `out` may already be changed on failure, as "12k" stores
// 12 first, so callers drop the command instead of using the value. Floating-point types work too,
// which shares such as 0.02 rely on.
template <typename Int>
bool parseNumber(std::string_view text, Int& out) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// What the command line asks for. main picks the mode by which of `stats`, `import`, `rescore` and
// `openingsOnly` is set, in that order, and generates self-play data when none is.
struct Command {
    RunSettings run;
    // Optional because main tests whether the option was given, so a count of 0 still selects this
    // mode.
    std::optional<uint64_t> openingsOnly;
    std::string openingsOut;
    // Either "classical" or "network=FILE". It stays text until prepareEngine loads the file into
    // `run.network`.
    std::string eval = "classical";
    std::vector<std::string> statsPaths;
    bool stats = false;
    std::optional<ImportSettings> import;
    std::vector<std::string> importPaths;
    std::optional<RescoreSettings> rescore;
};

// "import --out DIR [--games-per-shard N] PATH...".
bool parseImport(const std::vector<std::string>& args, Command& c) {
    ImportSettings settings;
    // Starts at 1 because args[0] is the word "import" itself.
    for (size_t i = 1; i < args.size(); ++i) {
        // A flag in last place has no value, so it falls through to the "--" branch and is
        // reported as bad. The same happens to "--games-per-shard 0": the number is tried at i + 1
        // without moving i, so the message names the flag and not its value.
        const bool hasValue = i + 1 < args.size();
        if (args[i] == "--out" && hasValue) settings.outDir = args[++i];
        else if (args[i] == "--games-per-shard" && hasValue && parseNumber(args[i + 1], settings.gamesPerShard) &&
                 settings.gamesPerShard > 0)
            ++i;
        else if (args[i].rfind("--", 0) == 0) {
            std::cerr << "import: bad or unknown argument: " << args[i] << "\n";
            return false;
        } else
            c.importPaths.push_back(args[i]);
    }
    if (settings.outDir.empty() || c.importPaths.empty()) {
        std::cerr << "import needs --out DIR and at least one PGN file or directory\n";
        return false;
    }
    // Set only once the arguments have passed, since its presence is what makes main run an
    // import.
    c.import = settings;
    return true;
}

// "rescore --out FILE [options] PATH...".
bool parseRescore(const std::vector<std::string>& args, Command& c) {
    RescoreSettings settings;
    // Takes the core-based default, so parseArguments has to set `run.threads` before calling
    // this.
    settings.threads = c.run.threads;
    for (size_t i = 1; i < args.size(); ++i) {
        // The reference stays on this element when i moves on to the value below, so the error
        // message still names the flag.
        const std::string& flag = args[i];
        if (flag == "--chess960") {
            settings.chess960 = true;
            continue;
        }
        if (flag.rfind("--", 0) != 0) {
            settings.inputs.push_back(flag);
            continue;
        }
        // Every flag that gets this far takes a value. A missing one becomes an empty string,
        // which makes `ok` false from the start. Zero is refused for the counts and shares that
        // need to be positive, but --limit 0 is accepted and means no limit, and a --sample above
        // 1 keeps every held-out position, as 1 does.
        const std::string value = i + 1 < args.size() ? args[++i] : std::string();
        bool ok = !value.empty();
        if (flag == "--out") settings.outPath = value;
        else if (flag == "--nodes") ok = ok && parseNumber(value, settings.budget.nodes) && settings.budget.nodes > 0;
        else if (flag == "--held-out") ok = ok && parseNumber(value, settings.heldOut) && settings.heldOut > 0;
        else if (flag == "--sample") ok = ok && parseNumber(value, settings.sample) && settings.sample > 0;
        else if (flag == "--limit") ok = ok && parseNumber(value, settings.limit);
        else if (flag == "--seed") ok = ok && parseNumber(value, settings.seed);
        else if (flag == "--threads") ok = ok && parseNumber(value, settings.threads) && settings.threads > 0;
        else if (flag == "--hash") ok = ok && parseNumber(value, settings.hashMegabytes) && settings.hashMegabytes > 0;
        else if (flag == "--eval") ok = ok && (value == "classical" || value.rfind("network=", 0) == 0);
        else ok = false;
        // Kept on the command and not in the rescore settings, because prepareEngine loads the
        // network for rescoring and self-play alike. A malformed value is stored too, but the
        // command is then dropped.
        if (flag == "--eval") c.eval = value;
        if (!ok) {
            std::cerr << "rescore: bad or unknown argument: " << flag << "\n";
            return false;
        }
    }
    if (settings.outPath.empty() || settings.inputs.empty()) {
        std::cerr << "rescore needs --out FILE and at least one shard file or data directory\n";
        return false;
    }
    c.rescore = settings;
    return true;
}

// Null (after saying why) when the arguments do not make a command.
std::optional<Command> parseArguments(int argc, char* argv[]) {
    Command c;
    // Cleared so that an empty directory means --out was not given. The default is filled in after
    // the options are read.
    c.run.outDir.clear();
    // hardware_concurrency may return 0 when the count is unknown. Both 0 and 1 give one worker,
    // and 8 cores give 7.
    unsigned cores = std::thread::hardware_concurrency();
    c.run.threads = cores > 1 ? cores - 1 : 1;
    std::vector<std::string> args(argv + 1, argv + argc);
    // Subcommands are recognised only as the first argument. Each returns from its own branch, so
    // the option loop below and the defaults after it apply to self-play and --openings-only
    // alone.
    if (!args.empty() && args[0] == "stats") {
        c.stats = true;
        c.statsPaths.assign(args.begin() + 1, args.end());
        if (c.statsPaths.empty()) c.statsPaths.push_back(defaultDataDirectory() + "/selfplay");
        return c;
    }
    if (!args.empty() && args[0] == "import") {
        if (!parseImport(args, c)) return std::nullopt;
        return c;
    }
    if (!args.empty() && args[0] == "rescore") {
        if (!parseRescore(args, c)) return std::nullopt;
        return c;
    }
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        // Takes the next argument whatever it looks like, even another flag, and moves i past it.
        // `flag` is a reference to the earlier element, so messages keep naming the right option.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 < args.size()) return args[++i];
            std::cerr << flag << " needs a value\n";
            return std::nullopt;
        };
        // Generic so that each setting is parsed in its own type, with that type's range as the
        // limit. When the value is missing, value() has already said so and no second message is
        // printed.
        auto number = [&](auto& out) {
            auto text = value();
            if (text && parseNumber(*text, out)) return true;
            if (text) std::cerr << flag << ": not a number: " << *text << "\n";
            return false;
        };
        bool ok = true;
        // Holds the number for options whose setting is assigned after a comma. That assignment
        // runs even when parsing failed, which has no effect because the command is then
        // discarded.
        uint64_t count = 0;
        // Exits at once, so arguments after --help are not looked at, while a bad one before it
        // has already ended the parse.
        if (flag == "--help" || flag == "-h") {
            std::cout << Usage;
            std::exit(0);
        } else if (flag == "--out") {
            auto v = value();
            ok = bool(v);
            // Stored in both places because --openings-only may come later on the line: it is the
            // data directory in one mode and the output file in the other.
            if (v) c.run.outDir = c.openingsOut = *v;
        } else if (flag == "--threads") ok = number(c.run.threads) && c.run.threads > 0;
        else if (flag == "--seed") ok = number(c.run.seed);
        else if (flag == "--positions") ok = number(count), c.run.targetPositions = count;
        else if (flag == "--games") ok = number(count), c.run.targetGames = count;
        else if (flag == "--nodes") ok = number(c.run.games.budget.nodes);
        else if (flag == "--depth") ok = number(c.run.games.budget.depth), c.run.games.budget.nodes = 0;
        else if (flag == "--hash") ok = number(c.run.hashMegabytes) && c.run.hashMegabytes > 0;
        else if (flag == "--random-plies") ok = number(c.run.openings.randomPlies);
        else if (flag == "--margin") ok = number(c.run.openings.marginCp);
        else if (flag == "--opening-nodes") ok = number(c.run.openings.check.nodes);
        else if (flag == "--win-bound") ok = number(c.run.games.winBound);
        else if (flag == "--win-plies") ok = number(c.run.games.winPlies);
        else if (flag == "--draw-bound") ok = number(c.run.games.drawBound);
        else if (flag == "--draw-plies") ok = number(c.run.games.drawPlies);
        else if (flag == "--draw-after") ok = number(c.run.games.drawAfterPly);
        else if (flag == "--max-plies") ok = number(c.run.games.maxPlies);
        else if (flag == "--games-per-shard") ok = number(c.run.gamesPerShard) && c.run.gamesPerShard > 0;
        else if (flag == "--openings-only") ok = number(count), c.openingsOnly = count;
        else if (flag == "--chess960") c.run.openings.chess960 = true;
        else if (flag == "--quiet") c.run.quiet = true;
        else if (flag == "--eval") {
            auto v = value();
            // Checks only the form of the value. Whether the file loads is found out in
            // prepareEngine.
            ok = v && (*v == "classical" || v->rfind("network=", 0) == 0);
            if (v) c.eval = *v;
        } else if (flag == "--syzygy") {
            auto v = value();
            ok = bool(v);
            if (v) c.run.syzygyPath = *v;
        } else if (flag == "--book") {
            auto v = value();
            ok = bool(v);
            if (v) c.run.bookPath = *v;
        } else {
            std::cerr << "unknown argument: " << flag << "\n";
            ok = false;
        }
        if (!ok) {
            std::cerr << Usage;
            return std::nullopt;
        }
    }
    if (c.run.outDir.empty()) c.run.outDir = defaultDataDirectory() + "/selfplay";
    // Carries the choice as text in the run settings, next to the loaded network that
    // prepareEngine adds.
    c.run.evalDescription = c.eval;
    return c;
}

// The evaluation and tablebases every search of the run uses.
bool prepareEngine(Command& c) {
    if (c.eval != "classical") {
        // Whatever is not "classical" starts with "network=", since both parsers refuse other
        // values. Cutting that prefix turns "network=a.nnue" into "a.nnue".
        std::string file = c.eval.substr(std::string("network=").size());
        Eval::NNUE::NetworkSelection network;
        network.select(true, file);
        // Tested before inUse(), so a network that failed to load ends the run and is not handed
        // to the searches.
        if (network.status(file).fatal) {
            std::cerr << "cannot load the network " << file << "\n";
            return false;
        }
        c.run.network = network.inUse();
    }
    if (!c.run.syzygyPath.empty()) {
        // No result and a count of zero are treated alike: the run goes on with tablebases
        // switched off for its games. Only a network failure makes this function return false.
        auto found = Tablebases::loadTablebases(c.run.syzygyPath);
        std::cerr << "tablebases found: " << found.value_or(0) << "\n";
        c.run.games.useTablebases = found.value_or(0) > 0;
    }
    return true;
}

// Statistics are printed even when some paths had problems. Those go to standard error and turn
// the exit code into 1, so a script can tell partial figures from complete ones.
int printStats(const std::vector<std::string>& paths) {
    std::vector<std::string> problems;
    DataStats stats = collectStats(paths, problems);
    std::cout << statsText(stats);
    for (const std::string& p : problems) std::cerr << p << "\n";
    return problems.empty() ? 0 : 1;
}

// Takes the settings by value because the network is filled in here, after parsing: parseRescore
// cannot know it yet.
int rescoreHeldOut(RescoreSettings settings, std::shared_ptr<const Eval::NNUE::Network> network) {
    settings.network = std::move(network);
    std::string error;
    std::optional<RescoreSummary> summary = runRescore(settings, error);
    if (!summary) {
        std::cerr << error << "\n";
        return 1;
    }
    std::cout << summary->positions << " positions (of " << summary->heldOutPositions << " held out) scored at "
              << settings.budget.nodes << " nodes into " << settings.outPath << "\n";
    return 0;
}

// Skipped games and unreadable inputs appear in the summary but leave the exit code at 0. It is 1
// only when runImport gives up on the data directory.
int importGames(const ImportSettings& settings, const std::vector<std::string>& paths) {
    std::string error;
    std::optional<ImportSummary> summary = runImport(settings, paths, error);
    if (!summary) {
        std::cerr << error << "\n";
        return 1;
    }
    std::cout << summaryText(*summary);
    return 0;
}

} // namespace

// Exit codes: 2 when the arguments, the book or the network cannot be used, 1 when the chosen work
// fails, and 0 otherwise.
int main(int argc, char* argv[]) {
    std::optional<Command> command = parseArguments(argc, argv);
    if (!command) return 2;
    // Returns ahead of the table set-up and network loading, which the statistics do without.
    if (command->stats) return printStats(command->statsPaths);

    // Has to come before the import, the book and the searches, which all work with chess
    // positions.
    initTables();
    if (command->import) return importGames(*command->import, command->importPaths);
    std::vector<std::string> book;
    if (!command->run.bookPath.empty()) {
        std::string error;
        auto lines = SelfPlay::readBook(command->run.bookPath, error);
        if (!lines) {
            std::cerr << error << "\n";
            return 2;
        }
        book = std::move(*lines);
        // The settings hold a bare pointer to this local vector, so `book` must stay alive and
        // unchanged while openings are made or games are played. Declaring it in main's own scope
        // ensures that.
        command->run.openings.book = &book;
    }
    // Comes before the three modes below because rescoring, opening checks and self-play search
    // with what it loads.
    if (!prepareEngine(*command)) return 2;
    if (command->rescore) return rescoreHeldOut(*command->rescore, command->run.network);

    if (command->openingsOnly) {
        std::vector<std::string> fens = makeOpenings(command->run, *command->openingsOnly);
        std::ofstream file;
        // A file that cannot be opened puts the stream in a failed state. The writes below then do
        // nothing and the final test of `out` returns 1, as it does for a write that fails midway.
        if (!command->openingsOut.empty()) file.open(command->openingsOut);
        std::ostream& out = command->openingsOut.empty() ? std::cout : file;
        for (const std::string& fen : fens) out << fen << "\n";
        return out ? 0 : 1;
    }

    std::string error;
    std::optional<RunSummary> summary = runGenerator(command->run, error);
    if (!summary) {
        std::cerr << error << "\n";
        return 1;
    }
    // An interrupted run is reported with the games and positions it reached and still exits with
    // 0.
    std::cerr << (summary->interrupted ? "interrupted: " : "done: ") << summary->games << " games, "
              << summary->positions << " positions in " << command->run.outDir << "\n";
    return 0;
}
