#!/usr/bin/env python3
"""Draws DIR/loss.png from the DIR/loss.csv a training run writes: training
and validation loss by epoch, the latter also for the quantized model the
exported file holds. brantoxel-train runs it after every epoch.

Usage: plot_loss.py DIR       (needs python3-matplotlib)
"""

import csv
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def main():
    directory = sys.argv[1]
    with open(os.path.join(directory, "loss.csv")) as f:
        rows = list(csv.DictReader(f))
    epochs = [int(r["epoch"]) for r in rows]
    fig, ax = plt.subplots(figsize=(7, 4.5))
    ax.plot(epochs, [float(r["training_loss"]) for r in rows], marker="o", label="training")
    ax.plot(epochs, [float(r["validation_loss"]) for r in rows], marker="o", label="validation")
    ax.plot(epochs, [float(r["quantized_validation_loss"]) for r in rows], linestyle="--",
            label="validation, exported integers")
    ax.set_xlabel("epoch")
    ax.xaxis.get_major_locator().set_params(integer=True)
    ax.set_ylabel("loss (squared win-probability error)")
    ax.set_title(f"brantoxel-train: {os.path.basename(os.path.abspath(directory))}")
    ax.grid(alpha=0.3)
    ax.legend()
    fig.tight_layout()
    fig.savefig(os.path.join(directory, "loss.png"), dpi=100)


if __name__ == "__main__":
    main()
