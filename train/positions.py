"""Positions for the exporter and its tests: read from FEN, packed into the
data generator's 32-byte records, and numbered into the engine's HalfKP
features.

A position is a `Position`: the piece code on each occupied square (the
engine's codes, 1..6 white pawn..king, 9..14 black), the side to move and
the counters a record keeps.
"""

import struct
from dataclasses import dataclass, field

KING_BLOCK = 641
PIECE_LETTERS = " PNBRQK  pnbrqk"
# Inside a king block, by piece type pawn..queen: own pieces, then enemy ones.
OWN_OFFSET = [None, 1, 129, 257, 385, 513]
ENEMY_OFFSET = [None, 65, 193, 321, 449, 577]
# Middlegame piece values (pawn..queen) the evaluation entry counts as
# non-pawn material.
MIDGAME_VALUE = [0, 126, 781, 825, 1276, 2538, 0]

WHITE, BLACK = 0, 1


@dataclass
class Position:
    pieces: dict = field(default_factory=dict)   # square (a1 = 0) -> piece code
    side_to_move: int = WHITE
    castling: int = 0        # bits 0..3: K, Q, k, q
    en_passant: int = 64     # target square, 64 when none
    halfmove_clock: int = 0
    ply: int = 0


def piece_type(code):
    return code & 7


def piece_color(code):
    return code >> 3


def square_of(name):
    return (ord(name[0]) - ord("a")) + 8 * (int(name[1]) - 1)


def parse_fen(fen):
    fields = fen.split()
    pos = Position()
    for rank_index, rank_text in enumerate(fields[0].split("/")):
        file = 0
        for ch in rank_text:
            if ch.isdigit():
                file += int(ch)
            else:
                pos.pieces[(7 - rank_index) * 8 + file] = PIECE_LETTERS.index(ch)
                file += 1
    pos.side_to_move = BLACK if len(fields) > 1 and fields[1] == "b" else WHITE
    rights = fields[2] if len(fields) > 2 else "-"
    pos.castling = sum(1 << i for i, ch in enumerate("KQkq") if ch in rights)
    pos.en_passant = square_of(fields[3]) if len(fields) > 3 and fields[3] != "-" else 64
    pos.halfmove_clock = int(fields[4]) if len(fields) > 4 else 0
    fullmove = int(fields[5]) if len(fields) > 5 else 1
    pos.ply = 2 * (fullmove - 1) + pos.side_to_move
    return pos


def encode_record(pos, score, white_result):
    """32 bytes; `score` is the side to move's, `white_result` 0, 1 or 2."""
    occupancy = 0
    nibbles = bytearray(16)
    for k, square in enumerate(sorted(pos.pieces)):
        occupancy |= 1 << square
        nibbles[k // 2] |= pos.pieces[square] << (4 * (k % 2))
    flags = pos.side_to_move | pos.castling << 1
    return (struct.pack("<Q", occupancy) + bytes(nibbles) +
            struct.pack("<BBBBhH", flags, pos.en_passant, min(pos.halfmove_clock, 255), white_result,
                        max(-32000, min(32000, score)), pos.ply))


def king_square(pos, color):
    return next(s for s, code in pos.pieces.items() if code == color * 8 + 6)


def active_features(pos, perspective):
    """The perspective's HalfKP features, in increasing square order."""
    def orient(square):
        return square if perspective == WHITE else square ^ 63

    king = orient(king_square(pos, perspective))
    features = []
    for square in sorted(pos.pieces):
        code = pos.pieces[square]
        kind = piece_type(code)
        if kind == 6:
            continue
        offset = OWN_OFFSET[kind] if piece_color(code) == perspective else ENEMY_OFFSET[kind]
        features.append(orient(square) + offset + KING_BLOCK * king)
    return features


def material_scale(pos):
    """The evaluation entry's multiplier of the network score (over 1024)."""
    pawns = sum(1 for code in pos.pieces.values() if piece_type(code) == 1)
    non_pawn = sum(MIDGAME_VALUE[piece_type(code)] for code in pos.pieces.values() if piece_type(code) != 1)
    return (pawns * 504 + non_pawn) // 32 + 580 - 4 * pos.halfmove_clock
