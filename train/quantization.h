#pragma once
// The exported network's values in float form.
//
// The exporter (quantize.py) rounds every parameter to the engine's integer
// grid: transform rows and biases to steps of 1/127, hidden and output
// weights to steps of 1/64, their biases to steps of 1/8128; and the engine
// rounds every clipped activation to steps of 1/127. Training through these
// same roundings (straight through: the gradient passes every rounding
// unchanged and lands on the float parameters) lets the rest of the network
// make up for them, so the float model that training sees is the integer
// network the engine will run, and export loses nothing more.
//
// The roundings copy the exporter's exactly: scaled in single precision,
// then rounded to nearest-even like NumPy's rint.

#include <cmath>

#include "model.h"

namespace Brantoxel::Train {

inline float onGrid(float value, float units) { return std::nearbyint(value * units) * (1 / units); }

// A clipped activation as the engine's integers carry it: the 16-bit
// accumulator clamps to 0..127 exactly, and a hidden sum shifted right by 6
// after the exporter's half-step bias rounds half up.
inline float roundedActivation(float x) { return std::floor(x * ActivationUnits + 0.5f) / ActivationUnits; }

// The quantized twins of the dense tensors (the transform bias and the
// three affine layers) into `out`, which holds the dense tensors.
void quantizeDense(const Model& model, TensorSet& out);

} // namespace Brantoxel::Train
