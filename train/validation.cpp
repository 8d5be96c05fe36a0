/*
 * Prints one row of losses per evaluator over the same held-out positions: the classical
 * evaluation, engine network files and training checkpoints. The engine rows go through
 * engineLoss, the checkpoint rows through Trainer::evaluate, and both use one LossSettings, fixed
 * before the first row so that the rows compare. The first file that fails to load ends the
 * command with 1, after the rows already printed.
 */
#include "validation.h"

#include <atomic>
#include <cstdio>
#include <fstream>

#include "checkpoint.h"
#include "dataset.h"
#include "eval/context.h"
#include "eval/evaluate.h"
#include "eval/init.h"
#include "eval/nnue/network.h"
#include "position/position.h"
#include "trainer.h"

namespace Brantoxel::Train {

namespace {

// The search's static evaluation, classical alone or with `network` by the
// hybrid rule, through a FEN of each record: a few seconds for the usual
// held-out set, so no faster path. A node counter stepping once a position
// makes the rule's sampling what a search sees.
LossParts engineLoss(const std::vector<Record>& records, const LossSettings& loss,
                     const Eval::NNUE::Network* network) {
    // The context only borrows the counter and the network, so both must outlive the loop.
    Eval::EvalContext context;
    std::atomic<uint64_t> nodes{0};
    context.nodeCount = &nodes;
    context.network = network;
    // The engine takes a whole number here, so a tempo of 27.6 becomes 27.
    context.networkTempo = int(loss.tempo);
    LossParts total;
    Sample sample;
    for (const Record& r : records) {
        const std::optional<Datagen::RecordFields> fields = Datagen::unpackRecord(r);
        if (!fields || !decodeRecord(r, sample)) continue;
        // Declared outside the Position because the position is set up with a pointer to it.
        PlyState state;
        Position pos;
        pos.setFromFen(fields->fen(), false, &state, nullptr);
        // Counted before the evaluation, so the first position sees 1. A separate load and store
        // is enough as this loop is the only writer.
        nodes.store(nodes.load() + 1);
        total += lossParts(float(Eval::staticEvaluate(pos, context)), sample, loss);
    }
    // With no records the untouched total is returned, which avoids dividing by zero.
    return records.empty() ? total : total / double(records.size());
}

// The column order has to match the heading printed by runValidate.
void printRow(const char* name, const LossParts& parts) {
    std::printf("%.6f  %.6f  %.6f  %s\n", parts.score, parts.result, parts.blend, name);
}

} // namespace

int runValidate(const ValidateOptions& o) {
    Dataset data;
    std::string error;
    if (!loadDataset(o.data, o.validation, data, error)) {
        std::fprintf(stderr, "brantoxel-train: %s\n", error.c_str());
        return 1;
    }
    LossSettings loss = o.loss;
    // Fitted on the training part, so the held-out results have no say in the scale they are
    // measured with.
    if (o.fitScale) loss.scoreScale = fittedScale(data.training);
    std::printf("%zu validation positions of %llu games; scale %.0f, lambda %g\n", data.validation.size(),
                (unsigned long long)data.games, double(loss.scoreScale), double(loss.lambda));
    std::printf("score     result    blend     network\n");
    initTables();
    if (o.classical) printRow("classical", engineLoss(data.validation, loss, nullptr));
    for (const std::string& path : o.engineNetworks) {
        std::ifstream in(path, std::ios::binary);
        // Owned for this iteration only; engineLoss borrows the raw pointer, and the network is
        // freed before the next file is read.
        const std::unique_ptr<Eval::NNUE::Network> network = Eval::NNUE::readNetwork(in);
        if (!network) {
            std::fprintf(stderr, "brantoxel-train: %s is not a network file\n", path.c_str());
            return 1;
        }
        printRow(("engine with " + path).c_str(), engineLoss(data.validation, loss, network.get()));
    }

    ThreadPool pool(o.threads);
    // The Trainer's constructor needs an optimizer, but no step is taken here, so all checkpoints
    // can share one.
    Optimizer unused;
    for (const std::string& path : o.checkpoints) {
        Model model;
        CheckpointInfo info;
        if (!loadCheckpoint(path, model, nullptr, info, error)) {
            std::fprintf(stderr, "brantoxel-train: %s\n", error.c_str());
            return 1;
        }
        Trainer trainer(model, unused, pool, loss, 1);
        // Measures the quantized model, not the float one.
        printRow(path.c_str(), trainer.evaluate(data.validation, true));
    }
    return 0;
}

} // namespace Brantoxel::Train
