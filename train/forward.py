"""The network's forward pass in NumPy, twice: in the engine's integers
(bit for bit what the engine's evaluateNetwork returns) and in the
trainer's floats.

Both take positions from positions.py and return network scores in Value
units before the evaluation entry's rescaling; entry_value applies that.
"""

import numpy as np

import positions as P

OUTPUT_UNITS = 127 * 64 / 16  # network score of a float output of 1.0


def _wrap(values, bits):
    """Two's-complement wrap-around, as the engine's integer arithmetic."""
    half = 1 << (bits - 1)
    return (values + half) % (1 << bits) - half


def _ordered_features(pos):
    """Feature lists of the side to move, then of the other side."""
    us = pos.side_to_move
    return P.active_features(pos, us), P.active_features(pos, 1 - us)


def integer_forward(params, pos):
    weights = params["transform_weights"].astype(np.int64)
    biases = params["transform_biases"].astype(np.int64)
    halves = [_wrap(biases + weights[f].sum(axis=0), 16) for f in _ordered_features(pos)]
    x = np.clip(np.concatenate(halves), 0, 127)
    for layer in ("hidden1", "hidden2"):
        sums = _wrap(params[layer + "_biases"].astype(np.int64) +
                     params[layer + "_weights"].astype(np.int64) @ x, 32)
        x = np.clip(sums >> 6, 0, 127)  # arithmetic shift: floor division by 64
    out = int(_wrap(params["output_bias"].astype(np.int64) + params["output_weights"].astype(np.int64) @ x, 32)[0])
    return int(out / 16)  # the engine truncates toward zero; |out| < 2^31 is exact in a double


def float_forward(tensors, pos, folded=None):
    """The float model's network score; `folded` caches quantize.fold_factors."""
    if folded is None:
        from quantize import fold_factors
        folded = fold_factors(tensors)
    biases = tensors["transform_biases"]
    x = np.clip(np.concatenate([biases + folded[f].sum(axis=0) for f in _ordered_features(pos)]), 0, 1)
    for layer in ("hidden1", "hidden2"):
        x = np.clip(tensors[layer + "_biases"] + tensors[layer + "_weights"] @ x, 0, 1)
    return float(tensors["output_bias"][0] + tensors["output_weights"][0] @ x) * OUTPUT_UNITS


def entry_value(network_score, pos, tempo):
    """The evaluation entry's value in floats: rescaled by material, plus the
    tempo, damped by the fifty-move counter (no truncations)."""
    damping = max(100 - pos.halfmove_clock, 0) / 100
    return (tempo + network_score * P.material_scale(pos) / 1024) * damping
