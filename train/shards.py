"""Writes shard files in the data generator's format (datagen/training_data.h):
a 64-byte header, then 32-byte records (positions.encode_record), so tests
can hand the trainer positions of their choosing.
"""

import os
import struct

MAGIC = b"BXTRAIN1"
HEADER = struct.Struct("<8sIIQQQQQQ")
RECORD_BYTES = 32


def fnv1a(data):
    h = 0xCBF29CE484222325
    for byte in data:
        h = ((h ^ byte) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def shard_name(first_game, game_count):
    return f"shard-{first_game:010d}-{game_count:06d}.bin"


def write_shard(directory, records, first_game, game_count, seed=0):
    """Writes the shard through a temporary name, as the generator does."""
    body = b"".join(records)
    header = HEADER.pack(MAGIC, 1, RECORD_BYTES, len(records), first_game, game_count, fnv1a(body), seed, 0)
    path = os.path.join(directory, shard_name(first_game, game_count))
    with open(path + ".tmp", "wb") as out:
        out.write(header + body)
    os.replace(path + ".tmp", path)
    return path
