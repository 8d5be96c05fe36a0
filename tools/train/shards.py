"""The data generator's shard files: a 64-byte header, then 32-byte records
(see positions.py for one record). Written by tests and by
make_dev_data.py; the trainer reads them directly.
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


def read_shard(path, verify=True):
    """The records of a shard file, after checking its header and (unless
    `verify` is false: the check is slow in Python) its checksum."""
    with open(path, "rb") as f:
        data = f.read()
    magic, version, size, count, _, _, checksum, _, _ = HEADER.unpack_from(data, 0)
    body = data[HEADER.size:]
    if magic != MAGIC or version != 1 or size != RECORD_BYTES or len(body) != count * RECORD_BYTES:
        raise ValueError(f"{path}: not a complete version 1 shard")
    if verify and fnv1a(body) != checksum:
        raise ValueError(f"{path}: checksum mismatch")
    return [body[i:i + RECORD_BYTES] for i in range(0, len(body), RECORD_BYTES)]
