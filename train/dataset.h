#pragma once
// All training positions in memory, split into a training and a validation
// part by game: positions of one game are alike, so a game lies wholly on
// one side and the validation loss measures play the network has not seen.
//
// Games are told apart inside a shard by the game ply, which grows along a
// game and falls back when the next one starts; the split hashes the shard's
// first game number with the game's place in the shard, so it is the same
// on every run over the same files.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sample.h"

namespace Brantoxel::Train {

struct Dataset {
    std::vector<Record> training;
    std::vector<Record> validation;
    size_t shards = 0;
    uint64_t games = 0;
    uint64_t rejected = 0;  // records that are not a position (see decodeRecord)
};

// Loads every shard under `paths` (directories or files). False with a
// message in `error` when a shard is damaged or no position was found; all
// of them may be held out (a yardstick measured whole).
bool loadDataset(const std::vector<std::string>& paths, double validationFraction, Dataset& dataset,
                 std::string& error);

// Removes the records whose search score lies beyond +-bound and returns
// how many: the test of whether positions far from balance crowd out the
// ones where evaluation decides games. So far they have not; leaving them
// out cost held-out accuracy (docs/training.md).
size_t dropDistantScores(std::vector<Record>& records, int bound);

// The *.bin files of a directory in name order, or the path itself when it
// names a file.
std::vector<std::string> shardFiles(const std::string& path);

// The score scale that best explains these records' game results (see
// fitScoreScale), from an even sample of them.
float fittedScale(const std::vector<Record>& records);

// A permutation of 0..count-1 for one epoch, the same for the same seed and
// epoch (so a resumed run sees the order the interrupted one would have).
std::vector<uint32_t> epochOrder(size_t count, uint64_t seed, int epoch);

} // namespace Brantoxel::Train
