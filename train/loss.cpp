/*
 * Scores one network output against its target and supplies the derivative that training sends
 * backward. lossTerm maps y through entryValue to a win probability, while lossParts starts from a
 * finished value, so other evaluations can be measured the same way. fitScoreScale stands apart
 * and uses recorded scores and results alone.
 */
#include "loss.h"

#include <algorithm>
#include <cmath>

namespace Brantoxel::Train {

namespace {

float sigmoid(float x) { return 1 / (1 + std::exp(-x)); }

float damping(const Sample& sample) { return std::max(100 - sample.halfmoveClock, 0) / 100.0f; }

} // namespace

// With y = 0.5, material scale 1024, tempo 28 and a halfmove clock of 20 this gives (28 + 254) *
// 0.8 = 225.6.
float entryValue(float y, const Sample& sample, const LossSettings& settings) {
    return (settings.tempo + OutputUnits * y * float(sample.materialScale) / 1024) * damping(sample);
}

LossTerm lossTerm(float y, const Sample& sample, const LossSettings& settings) {
    const float target = settings.lambda * sigmoid(sample.score / settings.scoreScale) +
                         (1 - settings.lambda) * sample.result;
    const float p = sigmoid(entryValue(y, sample, settings) / settings.scoreScale);
    const float error = p - target;
    // The derivative of entryValue by y, so it must follow any change there. The tempo is constant
    // and drops out; at a halfmove clock of 100 or more the damping is zero and the sample gives
    // no gradient.
    const float valuePerY = OutputUnits * float(sample.materialScale) / 1024 * damping(sample);
    return {error * error, 2 * error * p * (1 - p) / settings.scoreScale * valuePerY};
}

LossParts lossParts(float value, const Sample& sample, const LossSettings& settings) {
    const float p = sigmoid(value / settings.scoreScale);
    const float score = sigmoid(sample.score / settings.scoreScale);
    const float blend = settings.lambda * score + (1 - settings.lambda) * sample.result;
    auto square = [](float x) { return double(x) * x; };
    return {square(p - blend), square(p - score), square(p - sample.result)};
}

float fitScoreScale(const Sample* samples, size_t count) {
    auto cost = [&](float scale) {
        double sum = 0;
        for (size_t i = 0; i < count; ++i) {
            const float e = sigmoid(samples[i].score / scale) - samples[i].result;
            sum += e * e;
        }
        return sum;
    };
    // The cost is unimodal in the scale: golden-section search.
    float lo = 50, hi = 5000;
    // With this ratio the surviving inner point lands where the next step needs one, so each step
    // costs one new pass over the samples. Forty steps shrink the 4950-wide bracket far below one
    // unit.
    const float ratio = 0.618034f;
    float a = hi - ratio * (hi - lo), b = lo + ratio * (hi - lo);
    double ca = cost(a), cb = cost(b);
    for (int i = 0; i < 40; ++i) {
        if (ca < cb) {
            hi = b, b = a, cb = ca;
            a = hi - ratio * (hi - lo), ca = cost(a);
        } else {
            lo = a, a = b, ca = cb;
            b = lo + ratio * (hi - lo), cb = cost(b);
        }
    }
    return (lo + hi) / 2;
}

} // namespace Brantoxel::Train
