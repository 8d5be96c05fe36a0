/*
 * Turns the argument vector into a CommandLine and writes options back out as text. The first word
 * picks one of three parsers, and each builds a table from flag name to a handler that holds a
 * reference to the field it fills. A shared loop walks the remaining words through that table, and
 * the parser then checks what one flag alone cannot show: required paths, upper bounds and options
 * that exclude each other. A refusal travels back as false with its reason in the error string.
 */
#include "options.h"

#include <charconv>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace Brantoxel::Train {

namespace {

// The whole text has to be one number: "12" passes, while "12x" stops at the x and "" has no
// digits, so both fail. A number too large for T fails through the error code and leaves the value
// as it was.
template <class T>
bool parseNumber(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

using Handler = std::function<bool(const std::string&)>;

// The handler keeps a reference, so the target must outlive the table it sits in. The value is
// stored before it is compared with min, so a refused number stays in the target; parseCommandLine
// drops the options in that case.
template <class T>
Handler number(T& target, T min) {
    return [&target, min](const std::string& v) { return parseNumber(v, target) && target >= min; };
}

// A repeated flag overwrites the earlier value. An empty word is refused.
Handler text(std::string& target) {
    return [&target](const std::string& v) { target = v; return !v.empty(); };
}

// Each use of the flag adds an entry, so repeated flags collect their values in the order given.
Handler list(std::vector<std::string>& target) {
    return [&target](const std::string& v) { target.push_back(v); return !v.empty(); };
}

// One flag sets two fields. "fit" raises the flag and leaves scoreScale as it was; "300" lowers it
// and stores 300. Zero and negative scales are refused, and the last --scale given decides.
Handler scale(LossSettings& loss, bool& fit) {
    return [&loss, &fit](const std::string& v) {
        fit = v == "fit";
        return fit || (parseNumber(v, loss.scoreScale) && loss.scoreScale > 0);
    };
}

// Applies the flags from left to right and stops at the first one refused. Fields set before that
// point keep their new values.
bool parseFlags(int argc, char** argv, const std::map<std::string, Handler>& handlers,
                const std::map<std::string, std::function<void()>>& switches, std::string& error) {
    // Words 0 and 1 are the program and the command, so flags begin at 2.
    for (int i = 2; i < argc; ++i) {
        const std::string flag = argv[i];
        // A switch takes no value, so the word after it is read as the next flag.
        if (auto s = switches.find(flag); s != switches.end()) {
            s->second();
            continue;
        }
        auto h = handlers.find(flag);
        if (h == handlers.end()) {
            error = "unknown option " + flag;
            return false;
        }
        // The index moves on only if a word is left. That word is taken as the value even when it
        // starts with a dash, which lets "--tempo -5" through.
        if (i + 1 >= argc || !h->second(argv[++i])) {
            error = "bad or missing value for " + flag;
            return false;
        }
    }
    return true;
}

bool parseTrain(int argc, char** argv, TrainOptions& o, std::string& error) {
    // Replaces the structure's default of 1 before the flags are read, so --threads still wins.
    // The call may return 0 when the count is unknown, hence the floor of 1.
    o.threads = int(std::max(1u, std::thread::hardware_concurrency()));
    // The second argument of number is the lowest value accepted. It must have exactly the type of
    // the field, as size_t(1) and 0L do, or the template argument cannot be deduced.
    const std::map<std::string, Handler> handlers = {
        {"--data", list(o.data)},
        {"--out", text(o.out)},
        {"--resume", text(o.resume)},
        {"--init", text(o.init)},
        {"--epochs", number(o.epochs, 1)},
        {"--batch", number(o.batch, size_t(1))},
        {"--threads", number(o.threads, 1)},
        {"--lr", number(o.learningRate, 0.0f)},
        {"--transform-lr", number(o.transformRate, 0.0f)},
        {"--lr-decay", number(o.decay, 0.0f)},
        {"--lr-step", number(o.decayEvery, 1)},
        {"--lambda", number(o.loss.lambda, 0.0f)},
        {"--scale", scale(o.loss, o.fitScale)},
        {"--tempo", number(o.loss.tempo, -1000.0f)},
        {"--float-epochs", number(o.floatEpochs, 0)},
        {"--snapshots", number(o.snapshots, 1)},
        {"--validation", number(o.validation, 0.0)},
        {"--seed", number(o.seed, uint64_t(0))},
        {"--max-steps", number(o.maxSteps, 0L)},
        {"--max-score", number(o.maxScore, 0)},
    };
    const std::map<std::string, std::function<void()>> switches = {
        {"--no-plot", [&] { o.plot = false; }},
        {"--mirror", [&] { o.mirror = true; }},
    };
    if (!parseFlags(argc, argv, handlers, switches, error)) return false;
    if (o.data.empty() || o.out.empty()) {
        error = "train needs --data and --out";
        return false;
    }
    // The handlers have already checked the lower bounds. A validation share of 1 is refused here
    // because it would hold out every game and leave none to train on; 0 is accepted.
    if (o.loss.lambda > 1 || o.validation >= 1) {
        error = "--lambda and --validation lie in 0..1";
        return false;
    }
    if (!o.init.empty() && !o.resume.empty()) {
        error = "--init starts a run and --resume continues one: give one of them";
        return false;
    }
    return true;
}

// Takes no switches, so any flag outside this table is an unknown option. Of the loss settings
// only the tempo can be changed here.
bool parsePredict(int argc, char** argv, PredictOptions& o, std::string& error) {
    const std::map<std::string, Handler> handlers = {
        {"--checkpoint", text(o.checkpoint)},
        {"--data", list(o.data)},
        {"--tempo", number(o.loss.tempo, -1000.0f)},
    };
    if (!parseFlags(argc, argv, handlers, {}, error)) return false;
    if (o.checkpoint.empty() || o.data.empty()) {
        error = "predict needs --checkpoint and --data";
        return false;
    }
    return true;
}

bool parseValidate(int argc, char** argv, ValidateOptions& o, std::string& error) {
    o.threads = int(std::max(1u, std::thread::hardware_concurrency()));
    const std::map<std::string, Handler> handlers = {
        {"--data", list(o.data)},
        {"--checkpoint", list(o.checkpoints)},
        {"--engine-net", list(o.engineNetworks)},
        {"--validation", number(o.validation, 0.0)},
        {"--lambda", number(o.loss.lambda, 0.0f)},
        {"--scale", scale(o.loss, o.fitScale)},
        {"--tempo", number(o.loss.tempo, -1000.0f)},
        {"--threads", number(o.threads, 1)},
    };
    if (!parseFlags(argc, argv, handlers, {{"--classical", [&] { o.classical = true; }}}, error)) return false;
    // Checkpoints, engine networks and the classical evaluation can be combined, but at least one
    // must be given or there is nothing to measure.
    if (o.data.empty() || (o.checkpoints.empty() && o.engineNetworks.empty() && !o.classical)) {
        error = "validate needs --data and a --checkpoint, --engine-net or --classical";
        return false;
    }
    // --validation 1 measures a whole file, such as a yardstick of positions
    // scored by a deeper search; no game is left to fit the scale on then.
    if (o.loss.lambda > 1 || o.validation <= 0 || o.validation > 1) {
        // A share of 0 passes the handler's bound but ends here, since no held-out game would be
        // left to measure.
        error = "--lambda lies in 0..1 and --validation above 0 and at most 1";
        return false;
    }
    // fitScale starts as true, so "--validation 1" alone ends here, while "--validation 1 --scale
    // 300" passes.
    if (o.validation == 1 && o.fitScale) {
        error = "--validation 1 leaves no game to fit the scale on: give --scale";
        return false;
    }
    return true;
}

} // namespace

// Only the options of the chosen command are filled; the other two structures keep their defaults.
std::optional<CommandLine> parseCommandLine(int argc, char** argv, std::string& error) {
    CommandLine line;
    // Without a command word the empty string matches no branch, and the last else reports it.
    line.command = argc > 1 ? argv[1] : "";
    bool ok = false;
    if (line.command == "train") ok = parseTrain(argc, argv, line.train, error);
    else if (line.command == "predict") ok = parsePredict(argc, argv, line.predict, error);
    else if (line.command == "validate") ok = parseValidate(argc, argv, line.validate, error);
    else error = "the first word is train, predict or validate";
    if (!ok) return std::nullopt;
    return line;
}

// The defaults in brackets are typed by hand, so a changed initialiser needs its text changed too.
// The one for --threads comes from parseTrain, not from the structure.
std::string usage() {
    return "usage: brantoxel-train train --data PATH [--data PATH ...] --out DIR [options]\n"
           "       brantoxel-train predict --checkpoint FILE --data PATH [--tempo T]\n"
           "         (prints network score and entry value of every record, float then quantized)\n"
           "       brantoxel-train validate --data PATH [--checkpoint FILE ...] [--engine-net FILE ...]\n"
           "           [--classical] [--validation X] [--lambda X] [--scale X|fit] [--tempo T] [--threads N]\n"
           "         (validation loss against score, result and blend on the held-out games of PATH:\n"
           "          of each checkpoint's exported integers, of the engine's evaluation with each\n"
           "          network file by the hybrid rule, and of the classical evaluation alone)\n"
           "train options (defaults in brackets):\n"
           "  --data PATH        shard file or directory of shards (repeatable)\n"
           "  --out DIR          checkpoints, loss.csv and loss.png go here\n"
           "  --resume FILE      continue from a checkpoint with optimizer state (DIR/state.bin)\n"
           "  --init FILE        start from a checkpoint's weights (a network file: import_network.py)\n"
           "  --epochs N         passes over the training positions [10]\n"
           "  --batch N          positions per step [16384]\n"
           "  --threads N        worker threads [all cores]\n"
           "  --lr X             Adam learning rate [0.001]\n"
           "  --transform-lr X   the transform's learning rate as a fraction of --lr (0: frozen) [1]\n"
           "  --lr-decay X       multiply the learning rate by X every --lr-step epochs [0.5]\n"
           "  --lr-step N        [3]\n"
           "  --lambda X         weight of the search score against the game result [0.75]\n"
           "  --scale X|fit      Value units per sigmoid unit, or fitted to the data's results [fit]\n"
           "  --tempo X          the engine's network tempo added to every value [28]\n"
           "  --float-epochs N   epochs on the float model before training the quantized one [0]\n"
           "  --snapshots N      checkpoints per epoch, DIR/epoch-E-K.bin K/N of the way through epoch E\n"
           "                     and DIR/epoch-E.bin at its end, all to be averaged by export.py [1]\n"
           "  --mirror           also learn positions without castling rights reflected a-h\n"
           "  --validation X     fraction of games held out [0.02]\n"
           "  --seed N           initialisation and shuffling [1]\n"
           "  --max-steps N      stop after N steps in all (0: no limit) [0]\n"
           "  --max-score V      leave out training positions scored beyond +-V (0: keep all) [0]\n"
           "  --no-plot          do not draw loss.png after each epoch\n";
}

// The scale written is whatever loss.scoreScale holds at the time of the call. Whether it was
// fitted or given is not recorded, nor are the data, output and resume paths or the thread count.
std::string describe(const TrainOptions& o) {
    std::ostringstream out;
    out << "epochs=" << o.epochs << "\nbatch=" << o.batch << "\nlr=" << o.learningRate << "\nlr_decay=" << o.decay
        << "\nlr_step=" << o.decayEvery << "\nlambda=" << o.loss.lambda << "\nscale=" << o.loss.scoreScale
        << "\ntempo=" << o.loss.tempo << "\nfloat_epochs=" << o.floatEpochs
        << "\nmirror=" << o.mirror << "\nvalidation=" << o.validation << "\nseed=" << o.seed << "\n";
    // From here on a key appears only when its option differs from the default: four snapshots add
    // "snapshots=4", a single one adds nothing.
    if (o.transformRate != 1) out << "transform_lr=" << o.transformRate << "\n";
    if (o.maxScore > 0) out << "max_score=" << o.maxScore << "\n";
    if (o.snapshots > 1) out << "snapshots=" << o.snapshots << "\n";
    // Made absolute so that the text names the same file from another working directory:
    // "../a.bin" given in /w/x becomes /w/a.bin. The dots are resolved as text, without following
    // links.
    if (!o.init.empty()) out << "init=" << std::filesystem::absolute(o.init).lexically_normal().string() << "\n";
    return out.str();
}

} // namespace Brantoxel::Train
