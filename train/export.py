#!/usr/bin/env python3
"""Exports a brantoxel-train checkpoint as an engine network file.

The factor rows are folded into every king square's rows, every tensor is
quantized to the engine's integers (quantize.py), and the file is written
as nn-<first 12 hex digits of its SHA-256>.nnue, the name the build gives a
built-in network. The description text names the trainer, the data and the
settings recorded in the checkpoint.

Given several checkpoints (the last epochs of one run, or the snapshots
inside them of --snapshots), the export is of their mean weights: the
epochs wander about a minimum, and their mean lies closer to it than any
one of them, so it predicts held-out games better.

Usage: export.py CHECKPOINT [CHECKPOINT ...] [--out DIR]     (prints the file's path)
Needs only NumPy (python3-numpy).
"""

import argparse
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checkpoint  # noqa: E402
import network_file  # noqa: E402
import quantize  # noqa: E402


def description(settings, epochs):
    fields = [line for line in settings.splitlines() if line]
    done = "+".join(str(e) for e in epochs)
    label = f"epochs_done={done}" if len(epochs) == 1 else f"mean of epochs {done}"
    return ("Brantoxel network trained by train/ (brantoxel-train) on Brantoxel self-play data; "
            f"{label}, " + ", ".join(fields) + ". " + network_file.ARCHITECTURE_TEXT)


def mean_tensors(checkpoint_paths):
    """The checkpoints' mean weights, with the settings of the last one and
    the epochs of all."""
    runs = [checkpoint.read_checkpoint(p) for p in checkpoint_paths]
    tensors = {name: np.mean([r[0][name] for r in runs], axis=0, dtype=np.float64).astype(np.float32)
               for name in runs[0][0]}
    return tensors, runs[-1][1], [r[2] for r in runs]


def export(checkpoint_paths, out_dir):
    if isinstance(checkpoint_paths, str):
        checkpoint_paths = [checkpoint_paths]
    tensors, settings, epochs = mean_tensors(checkpoint_paths)
    data = network_file.network_bytes(quantize.quantize(tensors), description(settings, epochs))
    os.makedirs(out_dir, exist_ok=True)
    path = os.path.join(out_dir, network_file.network_name(data))
    with open(path, "wb") as out:
        out.write(data)
    return path, tensors


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("checkpoint", nargs="+")
    parser.add_argument("--out", default=".")
    args = parser.parse_args()
    path, _ = export(args.checkpoint, args.out)
    print(path)


if __name__ == "__main__":
    main()
