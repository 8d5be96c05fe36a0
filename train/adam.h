#pragma once
// Adam with the bias correction folded into the step size, and the clip to
// the engine's integer ranges applied after every update so the exported
// network never saturates where the float one did not.
//
// The transform's rows are updated lazily: a row's moments change only in
// steps whose batch used it, the usual treatment of embedding tables, which
// keeps a step's cost proportional to the rows the batch touched.

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace Brantoxel::Train {

struct AdamSettings {
    float beta1 = 0.9f;
    float beta2 = 0.999f;
    float epsilon = 1e-8f;
};

// The learning rate with the bias correction of step t (1-based).
inline float adamStepSize(float learningRate, long step, const AdamSettings& s) {
    return learningRate * std::sqrt(1 - std::pow(s.beta2, float(step))) / (1 - std::pow(s.beta1, float(step)));
}

inline void adamUpdate(float* weights, float* moment1, float* moment2, const float* gradient, size_t count,
                       float stepSize, float min, float max, const AdamSettings& s) {
    for (size_t i = 0; i < count; ++i) {
        moment1[i] = s.beta1 * moment1[i] + (1 - s.beta1) * gradient[i];
        moment2[i] = s.beta2 * moment2[i] + (1 - s.beta2) * gradient[i] * gradient[i];
        weights[i] = std::clamp(weights[i] - stepSize * moment1[i] / (std::sqrt(moment2[i]) + s.epsilon), min, max);
    }
}

} // namespace Brantoxel::Train
