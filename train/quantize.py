"""From the trainer's float model to the engine's integers.

Units (see architecture.h): a float activation of 1.0 is the engine's byte
127, hidden weights are scaled by 64, so every layer's float sum s
corresponds to the integer sum 127 * 64 * s and the output y to the
network score 508 * y.
"""

import numpy as np

ACTIVATION = 127
WEIGHT = 64
KING_SQUARES = 64
BLOCK = 641


def fold_factors(tensors):
    """Real transform rows plus their factor rows: what the engine reads."""
    real = tensors["transform_weights"].reshape(KING_SQUARES, BLOCK, -1)
    return (real + tensors["transform_factors"][None, :, :]).reshape(KING_SQUARES * BLOCK, -1)


def _quantize(values, scale, dtype, offset=0):
    # Scaled in single precision, as the trainer's own rounding does, so
    # both land on the same integer.
    info = np.iinfo(dtype)
    scaled = np.asarray(values, dtype=np.float32) * np.float32(scale)
    return np.clip(np.rint(scaled).astype(np.int64) + offset, info.min, info.max).astype(dtype)


def quantize(tensors):
    """The integer parameter arrays of network_file.LAYOUT."""
    layer_sum = ACTIVATION * WEIGHT
    # The engine shifts a hidden sum right by 6, rounding toward minus
    # infinity; half a step (32) in the bias makes that a rounding to the
    # nearest, so the integer activation is round(127 * s) as in the float
    # model, not half a unit below it on average.
    half_step = WEIGHT // 2
    return {
        "transform_biases": _quantize(tensors["transform_biases"], ACTIVATION, np.int16),
        "transform_weights": _quantize(fold_factors(tensors), ACTIVATION, np.int16),
        "hidden1_biases": _quantize(tensors["hidden1_biases"], layer_sum, np.int32, half_step),
        "hidden1_weights": _quantize(tensors["hidden1_weights"], WEIGHT, np.int8),
        "hidden2_biases": _quantize(tensors["hidden2_biases"], layer_sum, np.int32, half_step),
        "hidden2_weights": _quantize(tensors["hidden2_weights"], WEIGHT, np.int8),
        "output_bias": _quantize(tensors["output_bias"], layer_sum, np.int32),
        "output_weights": _quantize(tensors["output_weights"], WEIGHT, np.int8),
    }
