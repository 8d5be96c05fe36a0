#pragma once
// The trainer's command line.
//
//   brantoxel-train train --data PATH [--data PATH ...] --out DIR [options]
//   brantoxel-train predict --checkpoint FILE --data PATH [--tempo T]
//   brantoxel-train validate --data PATH [--checkpoint FILE ...] [--classical] [options]
//
// Every option of "train" is listed by usage(); unknown or malformed
// options are refused with a message rather than guessed at.

#include <optional>
#include <string>
#include <vector>

#include "loss.h"

namespace Brantoxel::Train {

struct TrainOptions {
    std::vector<std::string> data;
    std::string out;
    std::string resume;
    std::string init;  // a checkpoint whose weights the run starts from, instead of random ones
    int epochs = 10;
    size_t batch = 16384;
    int threads = 1;
    float learningRate = 1e-3f;
    float transformRate = 1;  // the transform's learning rate as a fraction of learningRate
    float decay = 0.5f;     // learning rate factor applied every decayEvery epochs
    int decayEvery = 3;
    LossSettings loss;
    bool fitScale = true;   // take the score scale fitted to the data instead of loss.scoreScale
    int floatEpochs = 0;    // epochs trained on the float model before the quantized one takes over
    int snapshots = 1;      // checkpoints written per epoch, evenly spaced; the last at its end
    bool mirror = false;    // reflect positions without castling rights left to right at random
    int maxScore = 0;       // leave out training positions scored further from 0 than this (0: keep all)
    double validation = 0.02;
    uint64_t seed = 1;
    long maxSteps = 0;      // stop after this many steps in all (0: no limit)
    bool plot = true;
};

struct PredictOptions {
    std::string checkpoint;
    std::vector<std::string> data;
    LossSettings loss;
};

struct ValidateOptions {
    std::vector<std::string> data;
    std::vector<std::string> checkpoints;
    std::vector<std::string> engineNetworks;  // exported files, judged through the engine's evaluation entry
    bool classical = false;
    double validation = 0.02;
    LossSettings loss;
    bool fitScale = true;
    int threads = 1;
};

struct CommandLine {
    std::string command;  // "train", "predict" or "validate"
    TrainOptions train;
    PredictOptions predict;
    ValidateOptions validate;
};

// Parses argv; on a bad command line returns nothing and puts the reason in
// `error`.
std::optional<CommandLine> parseCommandLine(int argc, char** argv, std::string& error);

std::string usage();

// The options as "key=value" lines, for checkpoints and network descriptions.
std::string describe(const TrainOptions& options);

} // namespace Brantoxel::Train
