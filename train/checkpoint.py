"""Reads the trainer's checkpoints with NumPy (layout in checkpoint.h)."""

import struct

import numpy as np

MAGIC = b"BXNETCK1"
# The model's tensors in file order, with their shapes.
TENSORS = [
    ("transform_weights", (41024, 256)),
    ("transform_factors", (641, 256)),
    ("transform_biases", (256,)),
    ("hidden1_weights", (32, 512)),
    ("hidden1_biases", (32,)),
    ("hidden2_weights", (32, 32)),
    ("hidden2_biases", (32,)),
    ("output_weights", (1, 32)),
    ("output_bias", (1,)),
]


def read_checkpoint(path):
    """(tensors by name as float32 arrays, settings text, epochs completed).
    The optimizer's moments, if present, are not read."""
    with open(path, "rb") as f:
        head = f.read(32)
        magic, version, _flags, _steps, epochs, length = struct.unpack("<8sIIQII", head)
        if magic != MAGIC or version != 1:
            raise ValueError(f"{path}: not a checkpoint of brantoxel-train")
        settings = f.read(length).decode("utf-8")
        tensors = {}
        for name, shape in TENSORS:
            (count,) = struct.unpack("<I", f.read(4))
            if count != int(np.prod(shape)):
                raise ValueError(f"{path}: {name} has {count} values, expected {np.prod(shape)}")
            tensors[name] = np.frombuffer(f.read(4 * count), dtype="<f4").reshape(shape)
    return tensors, settings, epochs
