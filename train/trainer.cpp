/*
 * Runs the training steps and measures the loss. A step sends the batch through the network in
 * parallel, updates the dense tensors, then sorts the active features into buckets so that each
 * transform row can be updated by a single task. Forward passes read folded and quantized copies
 * of the weights, not the transform tables themselves, so each update must refresh the copies it
 * affects. The samples and accumulator gradients of the first phase stay in shared buffers for the
 * later ones.
 */
#include "trainer.h"

#include <algorithm>
#include <numeric>

#include "quantization.h"
#include "row_sum.h"

namespace Brantoxel::Train {

namespace {

constexpr size_t ChunkSize = 128;  // samples per task of the samples phase

// Rounds up: 300 samples make 3 chunks, the last with 44.
size_t chunks(size_t count) { return (count + ChunkSize - 1) / ChunkSize; }

// Whether record `index` is reflected in step `step`: a hash bit, so the
// choice needs no state and differs from one epoch to the next.
bool mirrorBit(long step, uint32_t index) {
    uint64_t x = uint64_t(step) * 0x9e3779b97f4a7c15ULL ^ index;
    x = (x ^ (x >> 31)) * 0xbf58476d1ce4e5b9ULL;
    return (x ^ (x >> 29)) >> 63;
}

// Bucket of a feature: offset-major so one task's rows are one range.
uint32_t bucketOf(uint16_t feature) {
    return uint32_t(feature % FactorCount) * 64 + feature / FactorCount;
}

} // namespace

Trainer::Trainer(Model& m, Optimizer& o, ThreadPool& p, const LossSettings& l, size_t maxBatch)
    : model(m), optimizer(o), pool(p), loss(l), folded(size_t(FeatureCount) * HalfDims),
      quantizedFolded(folded.size()), quantizedDense(zeroTensors(true)), samples(maxBatch),
      accumulatorGradients(maxBatch * ColorCount * HalfDims), threadGradients(p.size()), threadLoss(p.size()),
      threadParts(p.size()), slices(p.size()) {
    for (TensorSet& g : threadGradients) g = zeroTensors(true);
    for (Buckets& slice : slices) {
        slice.start.resize(size_t(FeatureCount) + 1);
        // Room for the largest slice with every feature slot in use. A step must therefore not be
        // given more than maxBatch samples.
        slice.entries.resize((maxBatch / slices.size() + 1) * ColorCount * MaxActiveFeatures);
    }
    // Fills the copies once, so that evaluate and predict work before the first step.
    for (int offset = 0; offset < FactorCount; ++offset)
        foldOffset(model, offset, folded.data(), quantizedFolded.data());
    quantizeDense(model, quantizedDense);
}

// The view holds pointers, not copies, so it shows later updates and must not outlive the trainer.
WeightView Trainer::view(bool quantized) const {
    WeightView w{quantized ? quantizedFolded.data() : folded.data(), {}, quantized};
    for (Tensor id : DenseTensors) w.dense[id] = quantized ? quantizedDense[id].data() : model[id];
    return w;
}

// Returns the mean loss under the weights from before this update. The count must be above zero.
double Trainer::step(const std::vector<Record>& records, const uint32_t* indices, size_t count,
                     float learningRate) {
    // Raised first, since both the step size and the mirror choice read it.
    ++optimizer.step;
    const float stepSize = adamStepSize(learningRate, optimizer.step, optimizer.settings);
    samplesPhase(records, indices, count);
    densePhase(stepSize);
    // A rate of 0 leaves the transform's weights and factors unchanged, so their folded copies
    // stay valid too.
    if (transformRate > 0) {
        bucketFeatures(count);
        transformPhase(stepSize * transformRate);
    }
    return std::accumulate(threadLoss.begin(), threadLoss.end(), 0.0) / double(count);
}

void Trainer::samplesPhase(const std::vector<Record>& records, const uint32_t* indices, size_t count) {
    std::fill(threadLoss.begin(), threadLoss.end(), 0.0);
    // Each gradient is scaled by this, so the plain sum over threads is the gradient of the mean
    // loss.
    const float meanFactor = 1.0f / float(count);
    const WeightView weights = view(quantizedTraining);
    // No locks are needed: a task writes only its own samples and their gradient rows, and sums go
    // to the slot of its thread.
    pool.run(chunks(count), [&](size_t chunk, int thread) {
        Pass pass;
        const size_t end = std::min(count, (chunk + 1) * ChunkSize);
        for (size_t i = chunk * ChunkSize; i < end; ++i) {
            Sample& s = samples[i];
            const Record& r = records[indices[i]];
            decodeRecord(r, s, mirroring && canMirror(r) && mirrorBit(optimizer.step, indices[i]));
            forward(weights, s, pass);
            const LossTerm term = lossTerm(pass.output, s, loss);
            threadLoss[thread] += term.loss;
            backward(weights, pass, s.sideToMove, term.gradient * meanFactor, threadGradients[thread],
                     &accumulatorGradients[i * ColorCount * HalfDims]);
        }
    });
}

void Trainer::densePhase(float stepSize) {
    // Thread 0's gradients double as the total. All sets are zeroed again here, ready for the next
    // step to add to.
    TensorSet& total = threadGradients[0];
    for (size_t t = 1; t < threadGradients.size(); ++t)
        for (Tensor id : DenseTensors) {
            std::vector<float>& part = threadGradients[t][id];
            for (size_t i = 0; i < part.size(); ++i) total[id][i] += part[i];
            std::fill(part.begin(), part.end(), 0.0f);
        }
    for (Tensor id : DenseTensors) {
        const TensorInfo& info = TensorTable[id];
        adamUpdate(model[id], optimizer.moment1[id].data(), optimizer.moment2[id].data(), total[id].data(),
                   info.size, stepSize, info.min, info.max, optimizer.settings);
        std::fill(total[id].begin(), total[id].end(), 0.0f);
    }
    quantizeDense(model, quantizedDense);
}

void Trainer::bucketFeatures(size_t count) {
    // Tasks are numbered by slice, so it does not matter which thread sorts which one.
    pool.run(slices.size(), [&](size_t slice, int) { bucketSlice(slice, count); });
}

// A counting sort of one slice's (feature, sample) pairs by bucket.
void Trainer::bucketSlice(size_t slice, size_t count) {
    // Slices cover the batch without gaps: 10 samples in 4 slices split at 0, 2, 5, 7 and 10.
    const size_t begin = count * slice / slices.size(), end = count * (slice + 1) / slices.size();
    std::vector<uint32_t>& start = slices[slice].start;
    std::fill(start.begin(), start.end(), 0);
    // Counted one place further on, so that the running sum gives each bucket's first entry:
    // counts 2, 0, 3 become starts 0, 2, 2, 5.
    for (size_t i = begin; i < end; ++i)
        for (int c = 0; c < ColorCount; ++c)
            for (int k = 0; k < samples[i].featureCount; ++k) ++start[bucketOf(samples[i].features[c][k]) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    // A moving copy; start itself must survive for updateOffset.
    std::vector<uint32_t> next(start.begin(), start.end() - 1);
    // An entry is the sample's row number in accumulatorGradients, one row per perspective.
    for (size_t i = begin; i < end; ++i)
        for (int c = 0; c < ColorCount; ++c)
            for (int k = 0; k < samples[i].featureCount; ++k)
                slices[slice].entries[next[bucketOf(samples[i].features[c][k])]++] = uint32_t(i * ColorCount + c);
}

// Tasks never share a row, as each offset has its own factor row and its own 64 king rows.
void Trainer::transformPhase(float stepSize) {
    pool.run(FactorCount, [&](size_t offset, int) { updateOffset(int(offset), stepSize); });
}

void Trainer::updateOffset(int offset, float stepSize) {
    alignas(64) float factorGradient[HalfDims] = {};
    alignas(64) float rowGradient[HalfDims];
    bool used = false;
    const TensorInfo& info = TensorTable[TransformWeights];
    for (int king = 0; king < 64; ++king) {
        const uint32_t bucket = uint32_t(offset) * 64 + king;
        std::fill_n(rowGradient, HalfDims, 0.0f);
        bool rowUsed = false;
        for (const Buckets& slice : slices) {
            const uint32_t first = slice.start[bucket], last = slice.start[bucket + 1];
            if (first == last) continue;
            // Input and output may be the same row here, because sumRows loads the start before it
            // writes the result.
            sumRows(rowGradient, accumulatorGradients.data(), &slice.entries[first], int(last - first), rowGradient);
            rowUsed = true;
        }
        // A row no sample used is skipped entirely, moments included.
        if (!rowUsed) continue;
        const size_t row = (size_t(king) * FactorCount + offset) * HalfDims;
        adamUpdate(model[TransformWeights] + row, optimizer.moment1[TransformWeights].data() + row,
                   optimizer.moment2[TransformWeights].data() + row, rowGradient, HalfDims, stepSize, info.min,
                   info.max, optimizer.settings);
        // One factor row serves all 64 kings of an offset, so its gradient is the sum of theirs.
        for (int d = 0; d < HalfDims; ++d) factorGradient[d] += rowGradient[d];
        used = true;
    }
    if (!used) return;
    const size_t row = size_t(offset) * HalfDims;
    adamUpdate(model[TransformFactors] + row, optimizer.moment1[TransformFactors].data() + row,
               optimizer.moment2[TransformFactors].data() + row, factorGradient, HalfDims, stepSize, info.min,
               info.max, optimizer.settings);
    // Must follow both updates, as the next forward pass reads the folded rows.
    foldOffset(model, offset, folded.data(), quantizedFolded.data());
}

// Decodes without mirroring and judges the entry value rather than the raw output. An empty set
// skips the division.
LossParts Trainer::evaluate(const std::vector<Record>& records, bool quantized) {
    std::fill(threadParts.begin(), threadParts.end(), LossParts{});
    const WeightView weights = view(quantized);
    pool.run(chunks(records.size()), [&](size_t chunk, int thread) {
        Pass pass;
        Sample s;
        const size_t end = std::min(records.size(), (chunk + 1) * ChunkSize);
        for (size_t i = chunk * ChunkSize; i < end; ++i) {
            decodeRecord(records[i], s);
            forward(weights, s, pass);
            threadParts[thread] += lossParts(entryValue(pass.output, s, loss), s, loss);
        }
    });
    LossParts total;
    for (const LossParts& part : threadParts) total += part;
    return records.empty() ? total : total / double(records.size());
}

// Returns the raw network output, before entryValue is applied.
float Trainer::predict(const Sample& sample, bool quantized) const {
    Pass pass;
    forward(view(quantized), sample, pass);
    return pass.output;
}

} // namespace Brantoxel::Train
