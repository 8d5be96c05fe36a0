"""The engine's network file: header, description, the feature transform
(int16 biases and weights, feature-major) and the three affine layers
(int32 biases, int8 weights row by row), little-endian, nothing after.
"""

import hashlib
import struct

import numpy as np

VERSION = 0x7AF32F16
TRANSFORM_HASH = 0x5D69D7B8
LAYERS_HASH = 0x63337156
ARCHITECTURE_HASH = TRANSFORM_HASH ^ LAYERS_HASH

ARCHITECTURE_TEXT = (
    "Features=HalfKP(Friend)[41024->256x2],"
    "Network=AffineTransform[1<-32](ClippedReLU[32](AffineTransform[32<-32]"
    "(ClippedReLU[32](AffineTransform[32<-512](InputSlice[512(0:512)])))))"
)

# Name, dtype and shape of every parameter array, in file order.
LAYOUT = [
    ("transform_biases", "<i2", (256,)),
    ("transform_weights", "<i2", (41024, 256)),
    ("hidden1_biases", "<i4", (32,)),
    ("hidden1_weights", "i1", (32, 512)),
    ("hidden2_biases", "<i4", (32,)),
    ("hidden2_weights", "i1", (32, 32)),
    ("output_bias", "<i4", (1,)),
    ("output_weights", "i1", (1, 32)),
]


def network_bytes(params, description):
    text = description.encode("utf-8")
    out = [struct.pack("<III", VERSION, ARCHITECTURE_HASH, len(text)), text, struct.pack("<I", TRANSFORM_HASH)]
    for name, dtype, shape in LAYOUT:
        if name == "hidden1_biases":
            out.append(struct.pack("<I", LAYERS_HASH))
        array = np.asarray(params[name])
        if array.shape != shape:
            raise ValueError(f"{name}: shape {array.shape}, expected {shape}")
        out.append(array.astype(dtype).tobytes())
    return b"".join(out)


def network_name(data):
    """nn-<first 12 hex digits of the SHA-256>.nnue, as the build names it."""
    return "nn-" + hashlib.sha256(data).hexdigest()[:12] + ".nnue"


def read_network(data):
    """(parameter arrays by name, description) of a network file's bytes."""
    version, architecture, length = struct.unpack_from("<III", data, 0)
    if version != VERSION or architecture != ARCHITECTURE_HASH:
        raise ValueError("not a network of this architecture")
    description = data[12:12 + length].decode("utf-8", "replace")
    offset = 12 + length
    params = {}
    for name, dtype, shape in LAYOUT:
        expected = TRANSFORM_HASH if name == "transform_biases" else LAYERS_HASH if name == "hidden1_biases" else None
        if expected is not None:
            if struct.unpack_from("<I", data, offset)[0] != expected:
                raise ValueError(f"bad section hash before {name}")
            offset += 4
        count = int(np.prod(shape))
        params[name] = np.frombuffer(data, dtype=dtype, count=count, offset=offset).reshape(shape)
        offset += count * np.dtype(dtype).itemsize
    if offset != len(data):
        raise ValueError("bytes after the last layer")
    return params, description
