#pragma once
// The loaders' results as protocol text: which evaluation is in force, how
// many tablebases were found, and warnings from below.

#include <string>

namespace Brantoxel {

class OptionRegistry;

namespace Eval::NNUE {
class NetworkSelection;
}

// Loads the network "Use NNUE" and "EvalFile" ask for, looking for the file
// beside the program too. Prints nothing: the status is reported before the
// next search or "eval".
void loadNetwork(Eval::NNUE::NetworkSelection& network, const OptionRegistry& options);

// Prints the evaluation in force for "EvalFile"; ends the engine with status
// 1 when a network is required but that file is not loaded.
void reportNetworkStatus(const Eval::NNUE::NetworkSelection& network, const OptionRegistry& options);

// Loads the tables of the ":"-separated path and prints how many were found
// (nothing for an empty path). Must not run while a search may probe.
void loadTablebasesReported(const std::string& path);

// Sends warnings of the lower layers to standard error, and keeps standard
// output whole while a fatal error ends the process.
void installErrorReporting();

} // namespace Brantoxel
