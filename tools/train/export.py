#!/usr/bin/env python3
"""Exports a brantoxel-train checkpoint as an engine network file.

The factor rows are folded into every king square's rows, every tensor is
quantized to the engine's integers (quantize.py), and the file is written
as nn-<first 12 hex digits of its SHA-256>.nnue, the name the build gives a
built-in network. The description text names the trainer, the data and the
settings recorded in the checkpoint.

Usage: export.py CHECKPOINT [--out DIR]     (prints the file's path)
Needs only NumPy (python3-numpy).
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import checkpoint  # noqa: E402
import network_file  # noqa: E402
import quantize  # noqa: E402


def description(settings, epochs):
    fields = [line for line in settings.splitlines() if line]
    return ("Brantoxel network trained by tools/train (brantoxel-train) on Brantoxel self-play data; "
            f"epochs_done={epochs}, " + ", ".join(fields) + ". " + network_file.ARCHITECTURE_TEXT)


def export(checkpoint_path, out_dir):
    tensors, settings, epochs = checkpoint.read_checkpoint(checkpoint_path)
    data = network_file.network_bytes(quantize.quantize(tensors), description(settings, epochs))
    os.makedirs(out_dir, exist_ok=True)
    path = os.path.join(out_dir, network_file.network_name(data))
    with open(path, "wb") as out:
        out.write(data)
    return path, tensors


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("checkpoint")
    parser.add_argument("--out", default=".")
    args = parser.parse_args()
    path, _ = export(args.checkpoint, args.out)
    print(path)


if __name__ == "__main__":
    main()
