#!/usr/bin/env python3
"""Turns an engine network file back into a brantoxel-train checkpoint, so
that a run can start from what an earlier network learnt
(`brantoxel-train train --init <checkpoint>`).

Every integer is mapped back onto the trainer's float units (quantize.py in
reverse), so exporting the checkpoint again writes the same integers. The
file holds folded rows only; they are split into a factor row per (piece,
square) offset, the mean over the 64 king squares, and what each king
square adds to it, because the trainer bounds each of the two parts
separately (architecture.h) and the mean keeps both small.

Usage: import_network.py NETWORK --out CHECKPOINT
Needs only NumPy (python3-numpy).
"""

import argparse
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checkpoint  # noqa: E402
import network_file  # noqa: E402
import quantize  # noqa: E402

# What the trainer clips a real or a factor row to (TransformWeightLimit).
ROW_LIMIT = 4.0


def split_rows(folded):
    """(real rows, factor rows) in float units whose sum is `folded`."""
    blocks = folded.reshape(quantize.KING_SQUARES, quantize.BLOCK, -1)
    factors = np.clip(blocks.mean(axis=0), -ROW_LIMIT, ROW_LIMIT).astype(np.float32)
    real = (blocks - factors[None, :, :]).astype(np.float32)
    if np.abs(real).max() > ROW_LIMIT:
        raise ValueError("a transform row lies beyond what the trainer can hold")
    return real.reshape(folded.shape), factors


def dequantize(params):
    """The float tensors of checkpoint.TENSORS for the integer arrays of a
    network file."""
    act, weight = np.float32(quantize.ACTIVATION), np.float32(quantize.WEIGHT)
    layer_sum = act * weight
    half_step = quantize.WEIGHT // 2

    def scaled(name, scale, offset=0):
        return ((params[name].astype(np.int64) - offset).astype(np.float32) / scale).astype(np.float32)

    real, factors = split_rows(params["transform_weights"].astype(np.float32) / act)
    return {
        "transform_weights": real,
        "transform_factors": factors,
        "transform_biases": scaled("transform_biases", act),
        "hidden1_weights": scaled("hidden1_weights", weight),
        "hidden1_biases": scaled("hidden1_biases", layer_sum, half_step),
        "hidden2_weights": scaled("hidden2_weights", weight),
        "hidden2_biases": scaled("hidden2_biases", layer_sum, half_step),
        "output_weights": scaled("output_weights", weight),
        "output_bias": scaled("output_bias", layer_sum),
    }


def checkpoint_bytes(tensors, settings):
    text = settings.encode("utf-8")
    out = [struct.pack("<8sIIQII", checkpoint.MAGIC, 1, 0, 0, 0, len(text)), text]
    for name, shape in checkpoint.TENSORS:
        array = np.ascontiguousarray(tensors[name], dtype="<f4")
        if array.shape != shape:
            raise ValueError(f"{name}: shape {array.shape}, expected {shape}")
        out.append(struct.pack("<I", array.size))
        out.append(array.tobytes())
    return b"".join(out)


def import_network(network_path, out_path):
    with open(network_path, "rb") as f:
        params, _ = network_file.read_network(f.read())
    settings = "init=" + os.path.abspath(network_path) + "\n"
    data = checkpoint_bytes(dequantize(params), settings)
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    with open(out_path, "wb") as out:
        out.write(data)
    return params


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("network")
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    try:
        import_network(args.network, args.out)
    except (OSError, ValueError) as error:
        sys.exit(f"import_network.py: {error}")
    print(args.out)


if __name__ == "__main__":
    main()
