#pragma once
// The validate command: one set of held-out games, and how well each
// checkpoint predicts their search scores and results, and so does the
// engine's evaluation entry, classical alone or with an exported network
// file by the hybrid rule (the evaluation the search actually sees).
//
// Runs on growing data hold out different games (the split is per shard), and
// runs of different lambdas report different blends, so their own loss logs
// do not compare. Pointing validate at a fixed set of shards does: the split
// is the training runs' own, so none of these games was trained on by a run
// over the same shards or more of them.

#include "options.h"

namespace Brantoxel::Train {

int runValidate(const ValidateOptions& options);

} // namespace Brantoxel::Train
