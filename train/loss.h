#pragma once
// The training objective, in the engine's units.
//
// The network's score y becomes what the search would see: the evaluation
// entry's value (tempo + OutputUnits * y * materialScale / 1024), damped by
// the fifty-move counter as (100 - r50) / 100. That value and the recorded
// search score both become win probabilities through sigmoid(v / scale),
// and the target blends the search's probability with the game result:
//   target = lambda * sigmoid(score / scale) + (1 - lambda) * result.
// The loss is the squared difference of the two probabilities.

#include "sample.h"

namespace Brantoxel::Train {

struct LossSettings {
    float lambda = 0.75f;      // weight of the search score against the game result
    float scoreScale = 400;    // Value units per unit of the sigmoid's argument (--scale fit chooses)
    float tempo = 28;          // the engine's networkTempo at fixed-node and -depth searches
};

// The evaluation entry's value for network score y (float, no truncation).
float entryValue(float y, const Sample& sample, const LossSettings& settings);

struct LossTerm {
    float loss;
    float gradient;  // d loss / d y
};

LossTerm lossTerm(float y, const Sample& sample, const LossSettings& settings);

// Squared win-probability errors of one value (Value units, as the entry
// returns it) against the run's blended target, the search score alone and
// the game result alone. Runs with different lambdas, and the classical
// evaluation, compare only on the last two.
struct LossParts {
    double blend = 0, score = 0, result = 0;

    LossParts& operator+=(const LossParts& other) {
        blend += other.blend, score += other.score, result += other.result;
        return *this;
    }
    LossParts operator/(double n) const { return {blend / n, score / n, result / n}; }
};

LossParts lossParts(float value, const Sample& sample, const LossSettings& settings);

// The scale that best explains the game results from the search scores
// alone: a guide for choosing LossSettings::scoreScale on new data.
float fitScoreScale(const Sample* samples, size_t count);

} // namespace Brantoxel::Train
