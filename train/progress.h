#pragma once
// What a training run shows while it runs and leaves behind: a progress bar
// on standard error (redrawn in place on a terminal, one line every half
// minute into a log file), and loss.csv with one row per epoch, which
// plot_loss.py turns into loss.png.

#include <chrono>
#include <cstdio>
#include <string>

namespace Brantoxel::Train {

class ProgressBar {
public:
    ProgressBar(int epoch, int epochs, size_t total);
    // `done` positions of the epoch are trained; `loss` is the running mean.
    void update(size_t done, double loss);
    void finish();
    double seconds() const;

private:
    void draw(size_t done, double loss);

    int epoch, epochs;
    size_t total;
    bool terminal;
    std::chrono::steady_clock::time_point start, lastDraw;
};

struct EpochRow {
    int epoch;
    long steps;
    double trainingLoss, validationLoss, quantizedLoss;  // quantized: validation loss of the exported integers
    // The exported integers' validation loss against the search score alone
    // and the game result alone: comparable between runs of any lambda.
    double scoreLoss, resultLoss;
    float learningRate;
    double seconds, positionsPerSecond;
};

// Appends one row to DIR/loss.csv, writing the header first for a new file.
void appendLossRow(const std::string& directory, const EpochRow& row);

} // namespace Brantoxel::Train
