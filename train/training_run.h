#pragma once
// The two commands: a training run (data, epochs, checkpoints, loss log)
// and predict, which prints the float model's output for every record so
// tests can hold the exporter's NumPy model against the trainer's.

#include "options.h"

namespace Brantoxel::Train {

int runTraining(const TrainOptions& options);
int runPredict(const PredictOptions& options);

} // namespace Brantoxel::Train
