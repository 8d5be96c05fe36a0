#pragma once
// One optimisation step over a batch, spread over the thread pool.
//
// A step runs in four parallel phases:
//  1. Samples, in chunks: decode, forward, loss, backward. Each thread adds
//     the dense tensors' gradients into its own buffers; every sample leaves
//     its d loss / d accumulator (2 x 256 floats) in a batch-wide array.
//  2. The dense tensors: thread buffers summed, Adam step (tiny).
//  3. Bucketing: the batch is cut into slices, and each slice sorts its
//     (feature, sample) pairs by bucket, offset-major (bucket = offset in
//     the king block * 64 + king square), with a counting sort.
//  4. The transform, one task per block offset (641 tasks): a task sums
//     each used row's gradient from the row's buckets in every slice, steps
//     that row, adds it into the offset's factor gradient, steps the factor
//     row and refolds the offset's 64 rows. No two tasks touch the same row,
//     so there is no locking and no full-size gradient buffer at all.

#include <cstdint>
#include <vector>

#include "adam.h"
#include "loss.h"
#include "model.h"
#include "sample.h"
#include "thread_pool.h"

namespace Brantoxel::Train {

struct Optimizer {
    TensorSet moment1 = zeroTensors();
    TensorSet moment2 = zeroTensors();
    long step = 0;  // Adam steps taken
    AdamSettings settings;
};

class Trainer {
public:
    Trainer(Model& model, Optimizer& optimizer, ThreadPool& pool, const LossSettings& loss, size_t maxBatch);

    // Whether steps run the quantized model (see quantization.h) or the
    // plain float one.
    void trainQuantized(bool quantized) { quantizedTraining = quantized; }

    // Reflect half the samples without castling rights left to right, a
    // different half every step: the same data seen as two positions.
    void mirrorSamples(bool mirror) { mirroring = mirror; }

    // The transform's step as a fraction of the dense layers': its ten
    // million weights can fit a warm start's few million positions where
    // the small layers after it cannot. 0 leaves it as it is.
    void scaleTransformRate(float factor) { transformRate = factor; }

    // One step on the records `indices` of `records`; returns the batch's
    // mean loss.
    double step(const std::vector<Record>& records, const uint32_t* indices, size_t count, float learningRate);

    // Mean losses over `records` of the float or the quantized model,
    // without learning.
    LossParts evaluate(const std::vector<Record>& records, bool quantized);

    // The network score y of one sample.
    float predict(const Sample& sample, bool quantized) const;

private:
    void samplesPhase(const std::vector<Record>& records, const uint32_t* indices, size_t count);
    void densePhase(float stepSize);
    void bucketFeatures(size_t count);
    void bucketSlice(size_t slice, size_t count);
    void transformPhase(float stepSize);
    void updateOffset(int offset, float stepSize);
    WeightView view(bool quantized) const;

    Model& model;
    Optimizer& optimizer;
    ThreadPool& pool;
    LossSettings loss;
    bool quantizedTraining = true;
    bool mirroring = false;
    float transformRate = 1;
    std::vector<float> folded;                   // [feature][dim]
    std::vector<float> quantizedFolded;          // the same on the exporter's grid
    TensorSet quantizedDense;                    // the dense tensors on the exporter's grid
    std::vector<Sample> samples;                 // this batch, decoded
    std::vector<float> accumulatorGradients;     // [sample][perspective][dim]
    std::vector<TensorSet> threadGradients;      // dense tensors only
    std::vector<double> threadLoss;
    std::vector<LossParts> threadParts;
    // One slice of the batch's (feature, sample) pairs, sorted by bucket.
    struct Buckets {
        std::vector<uint32_t> start;    // [bucket], and one past the last entry at the end
        std::vector<uint32_t> entries;  // sample * 2 + perspective
    };
    std::vector<Buckets> slices;
};

} // namespace Brantoxel::Train
