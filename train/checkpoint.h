#pragma once
// Checkpoints: the float model, optionally with the optimizer's state, so
// that a run can be resumed exactly or a model exported.
//
// Layout (little-endian, as the x86-64 hosts that train write it natively):
//   0   8  magic "BXNETCK1"
//   8   4  u32 format version, 1
//   12  4  u32 flags: bit 0 set when the optimizer's moments follow
//   16  8  u64 Adam steps taken
//   24  4  u32 epochs completed
//   28  4  u32 length L of the settings text
//   32  L  the settings text: "key=value" lines describing data and options
//   then every tensor in the model's order as a u32 element count followed
//   by that many float32 values; then, when flagged, the first moments of
//   every tensor in the same form, then the second moments.
// train/checkpoint.py reads the same layout with NumPy.

#include <string>

#include "model.h"
#include "trainer.h"

namespace Brantoxel::Train {

struct CheckpointInfo {
    int epochs = 0;
    std::string settings;
};

// Writes through a temporary file and a rename, so an interrupted save
// leaves the previous checkpoint intact.
bool saveCheckpoint(const std::string& path, const Model& model, const Optimizer* optimizer,
                    const CheckpointInfo& info);

// Reads a checkpoint; the optimizer's state too when `optimizer` is given
// (and then the file must hold it). False with a message in `error`.
bool loadCheckpoint(const std::string& path, Model& model, Optimizer* optimizer, CheckpointInfo& info,
                    std::string& error);

} // namespace Brantoxel::Train
