// brantoxel-train: trains the engine's network on the data generator's
// shards. See options.h for the commands and docs/training.md for a whole run.

#include <cstdio>

#include "options.h"
#include "training_run.h"
#include "validation.h"

int main(int argc, char** argv) {
    using namespace Brantoxel::Train;
    std::string error;
    const std::optional<CommandLine> line = parseCommandLine(argc, argv, error);
    if (!line) {
        std::fprintf(stderr, "brantoxel-train: %s\n%s", error.c_str(), usage().c_str());
        return 2;
    }
    if (line->command == "train") return runTraining(line->train);
    if (line->command == "predict") return runPredict(line->predict);
    return runValidate(line->validate);
}
