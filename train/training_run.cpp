/*
 * Takes a training run from its options to its last epoch, and prints a checkpoint's predictions
 * record by record. runTraining loads the data, settles the loss scale, picks the starting weights
 * and calls trainEpoch until the epochs run out or the step limit ends one early. trainEpoch steps
 * the trainer batch by batch, then evaluates, logs a row and saves. Trainer and Run refer to the
 * same model and optimizer on runTraining's stack, so a save sees whatever the last step left
 * there.
 */
#include "training_run.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "checkpoint.h"
#include "dataset.h"
#include "eval/nnue/network.h"
#include "progress.h"
#include "trainer.h"

namespace Brantoxel::Train {

namespace {

// Paths are made absolute so the text still names the shards when read from another directory. It
// ends in a newline because runTraining appends the described options directly.
std::string dataDescription(const TrainOptions& o, const Dataset& data) {
    std::string paths;
    for (const std::string& path : o.data) {
        if (!paths.empty()) paths += ' ';
        paths += std::filesystem::absolute(path).lexically_normal().string();
    }
    return "data=" + paths + "\npositions=" + std::to_string(data.training.size() + data.validation.size()) +
           "\ngames=" + std::to_string(data.games) + "\n";
}

// A failed plot costs only a note; the run goes on.
void plotLoss(const std::string& directory) {
    const std::string command = std::string("'") + BRANTOXEL_TRAIN_PYTHON + "' '" + BRANTOXEL_TRAIN_SCRIPTS +
                                "/plot_loss.py' '" + directory + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        std::printf("note: loss.png not drawn (plot_loss.py needs python3-matplotlib)\n");
}

// The integer division makes the rate fall in stairs: with decay 0.5 and decayEvery 10, epochs 0
// to 9 use the full rate and 10 to 19 half of it. decayEvery must not be 0.
float learningRate(const TrainOptions& o, int epoch) {
    return o.learningRate * std::pow(o.decay, float(epoch / o.decayEvery));
}

// Holds references, so it must not outlive what runTraining built; only info is its own, and its
// epoch count has to be set before each save.
struct Run {
    const TrainOptions& options;
    Dataset& data;
    Model& model;
    Optimizer& optimizer;
    Trainer& trainer;
    CheckpointInfo info;
};

// state.bin carries the optimizer for resuming and is overwritten by each save with state; the
// named file has the weights alone. A failed write warns without stopping the run.
void saveCheckpoints(const Run& run, const std::string& name, bool withState) {
    const std::string& out = run.options.out;
    if ((withState && !saveCheckpoint(out + "/state.bin", run.model, &run.optimizer, run.info)) ||
        !saveCheckpoint(out + "/" + name, run.model, nullptr, run.info))
        std::printf("warning: could not write checkpoints to %s\n", out.c_str());
}

// The weights wander about a minimum from step to step; a checkpoint every
// 1/--snapshots of an epoch gives the exporter's mean more points of that
// wandering than one per epoch does.
std::string snapshotName(int epoch, int part) {
    char name[48];  // room for any two ints
    // Epochs count from 0 in the code and from 1 in names: epoch 4 becomes epoch-005.bin, and its
    // part 2 epoch-005-2.bin.
    if (part == 0) std::snprintf(name, sizeof name, "epoch-%03d.bin", epoch + 1);
    else std::snprintf(name, sizeof name, "epoch-%03d-%d.bin", epoch + 1, part);
    return name;
}

// One pass over the training positions; false when --max-steps ended it early.
bool trainEpoch(Run& run, int epoch) {
    const TrainOptions& o = run.options;
    const float lr = learningRate(o, epoch);
    // With floatEpochs 2, epochs 0 and 1 train the float model and quantized training starts at
    // epoch 2.
    run.trainer.trainQuantized(epoch >= o.floatEpochs);
    const std::vector<uint32_t> order = epochOrder(run.data.training.size(), o.seed, epoch);
    ProgressBar bar(epoch, o.epochs, order.size());
    double lossSum = 0;
    size_t done = 0;
    int part = 1;  // the next snapshot inside the epoch
    bool complete = true;
    for (size_t begin = 0; begin < order.size(); begin += o.batch) {
        // A maxSteps of 0 means no limit. The count is the optimizer's, so it runs on across
        // epochs.
        if (o.maxSteps && run.optimizer.step >= o.maxSteps) {
            complete = false;
            break;
        }
        // The last batch may be short: 1000 positions in batches of 300 end with one of 100.
        // Weighting each mean loss by its count keeps lossSum / done a true mean per position.
        const size_t count = std::min(o.batch, order.size() - begin);
        lossSum += run.trainer.step(run.data.training, order.data() + begin, count, lr) * double(count);
        done += count;
        bar.update(done, lossSum / double(done));
        // Multiplying out avoids rounding a fraction. With 4 snapshots, 1000 positions and batches
        // of 300, part 1 is due at 300 done (1200 >= 1000), part 2 at 600 and part 3 at 900; the
        // epoch's end supplies the fourth. It is a loop because one large batch can pass several
        // marks.
        for (; part < o.snapshots && done * size_t(o.snapshots) >= order.size() * size_t(part); ++part) {
            // The current epoch is unfinished here, so only the ones before it count.
            run.info.epochs = epoch;
            saveCheckpoints(run, snapshotName(epoch, part), false);
        }
    }
    bar.finish();
    const double seconds = bar.seconds();
    const LossParts validation = run.trainer.evaluate(run.data.validation, false);
    const LossParts quantized = run.trainer.evaluate(run.data.validation, true);
    // No step was taken if the limit had already been reached, and the training loss is then
    // logged as 0 instead of 0 / 0.
    const EpochRow row{epoch + 1, run.optimizer.step, done ? lossSum / double(done) : 0, validation.blend,
                       quantized.blend, quantized.score, quantized.result, lr, seconds, double(done) / seconds};
    std::printf("epoch %d: training loss %.6f, validation loss %.6f (quantized %.6f; against score %.6f, "
                "result %.6f), lr %g, %.0f s, %.0f positions/s\n",
                row.epoch, row.trainingLoss, row.validationLoss, row.quantizedLoss, row.scoreLoss, row.resultLoss,
                double(lr), seconds, row.positionsPerSecond);
    std::fflush(stdout);
    appendLossRow(o.out, row);

    // A resumed run takes this number as its first epoch index, so it must be raised before
    // state.bin is written.
    run.info.epochs = epoch + 1;
    saveCheckpoints(run, snapshotName(epoch, 0), true);
    if (o.plot) plotLoss(o.out);
    return complete;
}

// An engine network file starts with its version word; checkpoints start
// with their magic text.
bool isNetworkFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char head[4] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    // Put together byte by byte, lowest first, so the host's byte order does not matter: 01 02 00
    // 00 reads as 0x0201. The cast keeps the top byte from shifting into an int's sign bit.
    const uint32_t version = head[0] | head[1] << 8 | head[2] << 16 | uint32_t(head[3]) << 24;
    // A file that cannot be opened or is shorter than four bytes fails the read and counts as no
    // network file.
    return in && version == Eval::NNUE::FileVersion;
}

// The checkpoint of a network file's weights, written by the exporter's
// inverse so both agree on every unit.
bool importNetwork(const std::string& network, const std::string& checkpoint, std::string& error) {
    const std::string command = std::string("'") + BRANTOXEL_TRAIN_PYTHON + "' '" + BRANTOXEL_TRAIN_SCRIPTS +
                                "/import_network.py' '" + network + "' --out '" + checkpoint + "' >/dev/null";
    if (std::system(command.c_str()) == 0) return true;
    error = network + ": could not be read as a starting point (import_network.py failed)";
    return false;
}

// Random weights, the weights of --init with a fresh optimizer and epoch
// count, or the exact state of --resume.
bool startingModel(const TrainOptions& o, Model& model, Optimizer& optimizer, CheckpointInfo& resumed,
                   std::string& error) {
    if (!o.resume.empty()) return loadCheckpoint(o.resume, model, &optimizer, resumed, error);
    if (o.init.empty()) {
        model.initialise(o.seed);
        return true;
    }
    std::string path = o.init;
    // The converted copy goes into the output directory, which runTraining has to create first.
    // path must stay the original until both checks are done.
    if (isNetworkFile(path) && !importNetwork(path, o.out + "/init.bin", error)) return false;
    if (isNetworkFile(path)) path = o.out + "/init.bin";
    // The checkpoint's epoch count is dropped, leaving resumed untouched, so the new run counts
    // from its own start.
    CheckpointInfo ignored;
    return loadCheckpoint(path, model, nullptr, ignored, error);
}

} // namespace

int runTraining(const TrainOptions& original) {
    TrainOptions o = original;
    std::filesystem::create_directories(o.out);
    Dataset data;
    std::string error;
    if (loadDataset(o.data, o.validation, data, error) && data.training.empty()) error = "no training positions found";
    if (!error.empty()) {
        std::fprintf(stderr, "brantoxel-train: %s\n", error.c_str());
        return 1;
    }
    std::printf("%zu shards, %llu games: %zu training and %zu validation positions (%llu records rejected)\n",
                data.shards, (unsigned long long)data.games, data.training.size(), data.validation.size(),
                (unsigned long long)data.rejected);
    // Comes before the scale is fitted, so that the fit sees only the positions trained on.
    if (o.maxScore > 0)
        std::printf("%zu training positions scored beyond +-%d left out\n", dropDistantScores(data.training, o.maxScore),
                    o.maxScore);
    const float fitted = fittedScale(data.training);
    // The fitted scale is printed either way but used only on request. It must be set before the
    // Trainer is built, which keeps its own copy of the loss settings.
    if (o.fitScale) o.loss.scoreScale = fitted;
    std::printf("score scale fitted to the game results: %.0f; training with %.0f\n", double(fitted),
                double(o.loss.scoreScale));

    Model model;
    Optimizer optimizer;
    CheckpointInfo resumed;
    if (!startingModel(o, model, optimizer, resumed, error)) {
        std::fprintf(stderr, "brantoxel-train: %s\n", error.c_str());
        return 1;
    }
    ThreadPool pool(o.threads);
    Trainer trainer(model, optimizer, pool, o.loss, o.batch);
    trainer.mirrorSamples(o.mirror);
    trainer.scaleTransformRate(o.transformRate);
    Run run{o, data, model, optimizer, trainer, {resumed.epochs, dataDescription(o, data) + describe(o)}};
    std::printf("%d threads, batch %zu, starting at epoch %d of %d\n", pool.size(), o.batch, resumed.epochs + 1,
                o.epochs);
    // A resumed run that already has all its epochs skips the loop and succeeds.
    for (int epoch = resumed.epochs; epoch < o.epochs; ++epoch)
        if (!trainEpoch(run, epoch)) break;
    return 0;
}

// Each valid record gives one line of four numbers: the float model's output and its entry value,
// then the same two for the quantized model.
int runPredict(const PredictOptions& o) {
    Model model;
    CheckpointInfo info;
    std::string error;
    if (!loadCheckpoint(o.checkpoint, model, nullptr, info, error)) {
        std::fprintf(stderr, "brantoxel-train: %s\n", error.c_str());
        return 1;
    }
    Optimizer unused;
    ThreadPool pool(1);
    Trainer trainer(model, unused, pool, o.loss, 1);
    Sample sample;
    for (const std::string& path : o.data)
        for (const std::string& file : shardFiles(path)) {
            const std::optional<Datagen::Shard> shard = Datagen::readShard(file, error);
            if (!shard) {
                std::fprintf(stderr, "brantoxel-train: %s: %s\n", file.c_str(), error.c_str());
                return 1;
            }
            for (const Record& r : shard->records) {
                if (!decodeRecord(r, sample)) {
                    // Keeps one output line per record, so line numbers still match records.
                    std::printf("invalid\n");
                    continue;
                }
                for (bool quantized : {false, true}) {
                    const float y = trainer.predict(sample, quantized);
                    std::printf("%.6f %.6f%s", double(OutputUnits * y), double(entryValue(y, sample, o.loss)),
                                quantized ? "\n" : " ");
                }
            }
        }
    return 0;
}

} // namespace Brantoxel::Train
