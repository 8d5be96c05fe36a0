#!/usr/bin/env python3
"""Writes Brantoxel's built-in test network: a full-size network file in the
engine's format whose weights are set by hand, not trained.

The network only counts material. In each perspective, accumulator
dimension 0 sums the value of the perspective's own pieces and dimension 1
that of the enemy pieces (pawn 3, knight 10, bishop 10, rook 16, queen 30,
so a full army stays below the transform's ceiling of 127). The first hidden
layer turns the side to move's half into "ahead by" and "behind by", the
second passes both on three times over, and the output weighs their
difference (about 210 for a pawn, 880 for a minor piece, 1450 for a rook,
saturating near 3000). Every other parameter is zero, which also keeps the
file small in the repository.

With --random SEED it writes a dense random network instead, for measuring
the network's speed and checking its kernels where the material network's
mostly-zero layers would flatter them: every parameter is drawn uniformly
(transform biases -32..96 and weights -40..40, so about half the clipped
inputs are zero and a quarter at the ceiling; hidden weights -8..8 and
-32..32 with biases up to 2000; output weights -32..32), and the same seed
gives the same file.

Usage: make_test_network.py [DIRECTORY]                (default: nets/ beside this tool)
       make_test_network.py --random SEED [DIRECTORY]  (default: the current directory)
The file is named nn-<first 12 hex digits of its SHA-256>.nnue; the name is
printed. nets/ must hold only the built-in network, so a random one never
goes there by default.
"""

import hashlib
import os
import random
import struct
import sys

VERSION = 0x7AF32F16
TRANSFORM_HASH = 0x5D69D7B8
LAYERS_HASH = 0x63337156
ARCHITECTURE_HASH = TRANSFORM_HASH ^ LAYERS_HASH

FEATURES = 41024
HALF = 256
HIDDEN = 32
BLOCK = 641  # features per own-king square

DESCRIPTION = (
    "Brantoxel untrained test network: hand-set material-only weights, "
    "not trained on any games; written by tools/make_test_network.py. "
    "Features=HalfKP(Friend)[41024->256x2],"
    "Network=AffineTransform[1<-32](ClippedReLU[32](AffineTransform[32<-32]"
    "(ClippedReLU[32](AffineTransform[32<-512](InputSlice[512(0:512)])))))"
)

# Offsets of the own and the enemy piece blocks inside each 641-feature block,
# by piece type pawn..queen, and the material each piece counts for.
OWN_OFFSET = [1, 129, 257, 385, 513]
ENEMY_OFFSET = [65, 193, 321, 449, 577]
MATERIAL = [3, 10, 10, 16, 30]

OWN_DIM, ENEMY_DIM = 0, 1
PASS = 127          # hidden weight: doubles a value after the shift by 6
OUTPUT_WEIGHT = 127
COPIES = 3          # second-layer neurons carrying each of the two signals


def transform_weights():
    weights = bytearray(FEATURES * HALF * 2)
    for king in range(64):
        for kind in range(5):
            for square in range(64):
                for offset, dim in ((OWN_OFFSET[kind], OWN_DIM), (ENEMY_OFFSET[kind], ENEMY_DIM)):
                    feature = king * BLOCK + offset + square
                    struct.pack_into("<h", weights, (feature * HALF + dim) * 2, MATERIAL[kind])
    return bytes(weights)


def hidden_layer1():
    weights = bytearray(HIDDEN * 2 * HALF)
    # Neuron 0: own minus enemy material of the side to move; neuron 1: the reverse.
    for neuron, (plus, minus) in enumerate(((OWN_DIM, ENEMY_DIM), (ENEMY_DIM, OWN_DIM))):
        struct.pack_into("<b", weights, neuron * 2 * HALF + plus, PASS)
        struct.pack_into("<b", weights, neuron * 2 * HALF + minus, -PASS)
    return bytes(HIDDEN * 4) + bytes(weights)


def hidden_layer2():
    weights = bytearray(HIDDEN * HIDDEN)
    # Neurons 0..2 carry "ahead by", neurons 3..5 "behind by".
    for neuron in range(2 * COPIES):
        struct.pack_into("<b", weights, neuron * HIDDEN + neuron // COPIES, PASS)
    return bytes(HIDDEN * 4) + bytes(weights)


def output_layer():
    weights = bytearray(HIDDEN)
    for neuron in range(2 * COPIES):
        struct.pack_into("<b", weights, neuron, OUTPUT_WEIGHT if neuron < COPIES else -OUTPUT_WEIGHT)
    return struct.pack("<i", 0) + bytes(weights)


def network_bytes():
    text = DESCRIPTION.encode("ascii")
    parts = [
        struct.pack("<III", VERSION, ARCHITECTURE_HASH, len(text)), text,
        struct.pack("<I", TRANSFORM_HASH), bytes(HALF * 2), transform_weights(),
        struct.pack("<I", LAYERS_HASH), hidden_layer1(), hidden_layer2(), output_layer(),
    ]
    return b"".join(parts)


RANDOM_DESCRIPTION = (
    "Brantoxel dense random network, seed {seed}: uniform random parameters, "
    "not trained; written by tools/make_test_network.py --random. "
    "Features=HalfKP(Friend)[41024->256x2],"
    "Network=AffineTransform[1<-32](ClippedReLU[32](AffineTransform[32<-32]"
    "(ClippedReLU[32](AffineTransform[32<-512](InputSlice[512(0:512)])))))"
)


def random_bytes(rng, count, low, high):
    """`count` signed bytes spread over low..high, one random byte each (the
    slight unevenness of the modulo does not matter here)."""
    span = high - low + 1
    table = bytes(((b % span) + low) & 0xFF for b in range(256))
    return rng.randbytes(count).translate(table)


def widened(signed_bytes):
    """The same values as little-endian 16-bit integers."""
    signs = bytes(0xFF if b >= 128 else 0 for b in range(256))
    out = bytearray(2 * len(signed_bytes))
    out[0::2] = signed_bytes
    out[1::2] = signed_bytes.translate(signs)
    return bytes(out)


def random_layer(rng, inputs, outputs, weight, bias):
    biases = b"".join(struct.pack("<i", rng.randint(-bias, bias)) for _ in range(outputs))
    return biases + random_bytes(rng, inputs * outputs, -weight, weight)


def random_network_bytes(seed):
    rng = random.Random(seed)
    text = RANDOM_DESCRIPTION.format(seed=seed).encode("ascii")
    parts = [
        struct.pack("<III", VERSION, ARCHITECTURE_HASH, len(text)), text,
        struct.pack("<I", TRANSFORM_HASH),
        widened(random_bytes(rng, HALF, -32, 96)), widened(random_bytes(rng, FEATURES * HALF, -40, 40)),
        struct.pack("<I", LAYERS_HASH),
        random_layer(rng, 2 * HALF, HIDDEN, 8, 2000),
        random_layer(rng, HIDDEN, HIDDEN, 32, 2000),
        random_layer(rng, HIDDEN, 1, 32, 500),
    ]
    return b"".join(parts)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    args = sys.argv[1:]
    if args[:1] == ["--random"]:
        if len(args) < 2 or not args[1].isdigit():
            sys.exit("usage: make_test_network.py --random SEED [DIRECTORY]")
        data = random_network_bytes(int(args[1]))
        directory = args[2] if len(args) > 2 else "."
    else:
        data = network_bytes()
        directory = args[0] if args else os.path.join(here, "..", "nets")
    name = "nn-" + hashlib.sha256(data).hexdigest()[:12] + ".nnue"
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as out:
        out.write(data)
    print(name)


if __name__ == "__main__":
    main()
