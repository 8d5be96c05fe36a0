#pragma once
// One record decoded for training: the active features of both perspectives
// (the engine's own HalfKP numbering), and what the loss needs to compare
// the network with the search and the game.

#include <cstdint>

#include "architecture.h"
#include "datagen/training_data.h"

namespace Brantoxel::Train {

// Records stay packed in memory (32 bytes a position, so a hundred million
// fit in 3.2 GB) and are decoded only when a batch needs them.
using Record = Datagen::PackedRecord;

struct Sample {
    uint16_t features[ColorCount][MaxActiveFeatures];  // [perspective][k]
    int featureCount;  // the same for both perspectives: one per non-king piece
    Color sideToMove;
    int halfmoveClock;
    // The evaluation entry's multiplier of the network score (divided by
    // 1024 there): more material makes the network count for more.
    int materialScale;
    float score;   // search score, side to move's view, Value units
    float result;  // game result, side to move's view: 0 loss, 0.5 draw, 1 win
};

// False for a record that cannot be a position (an unknown piece code, or
// not exactly one king a side). `mirrored` decodes the position reflected
// left to right (a-file to h-file), the same position to a game that can no
// longer castle; see canMirror.
bool decodeRecord(const Record& record, Sample& sample, bool mirrored = false);

// Whether the record's position may be reflected left to right: not while
// a side can still castle, as castling is not symmetric in the files.
bool canMirror(const Record& record);

// The evaluation entry's multiplier for this material and fifty-move counter.
int materialScale(int pawns, int nonPawnMaterial, int halfmoveClock);

} // namespace Brantoxel::Train
