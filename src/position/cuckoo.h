#pragma once
// Cuckoo tables of reversible piece moves, for spotting a repetition that the
// side to move could force with a single move.
//
// An entry pairs the key difference a piece move makes (the XOR of the
// piece's two square keys and the side key) with the move itself, written
// from the lower to the higher square; the same pair serves both directions.
// Every key lives in one of its two slots (bits 0-12 or bits 16-28 of the
// key), so a lookup reads at most two entries. Pawn moves are left out: they
// are never reversible. A zero key or move marks an empty slot. The tables
// are filled once at start-up, after the keys and attack tables, and are
// read-only afterwards.

#include "core/types.h"

namespace Brantoxel {

constexpr int CuckooSize = 8192;

extern Key cuckooKeys[CuckooSize];
extern Move cuckooMoves[CuckooSize];

constexpr int cuckooFirstSlot(Key k) { return int(k & 0x1FFF); }
constexpr int cuckooSecondSlot(Key k) { return int((k >> 16) & 0x1FFF); }

// Slot holding the key difference d, or -1 when no reversible move makes it.
inline int cuckooSlotOf(Key d) {
    if (int i = cuckooFirstSlot(d); cuckooKeys[i] == d) return i;
    if (int i = cuckooSecondSlot(d); cuckooKeys[i] == d) return i;
    return -1;
}

// Builds both tables; returns the number of pairs inserted.
int initCuckoo();

} // namespace Brantoxel
