#pragma once
// The "bench" command: a fixed (or user-given) list of positions run through
// the ordinary command machinery. With default arguments the total node count
// is the engine's behaviour signature.

#include <string>
#include <vector>

namespace Brantoxel {

// The default lines: FEN positions (optionally with " moves ...") and the
// "setoption" lines that switch Chess960 mode around the one Chess960 game.
const std::vector<std::string>& defaultBenchLines();

// Turns the arguments of "bench" (hash, threads, limit, positions, limit
// type, evaluation choice) into the command lines to run. `currentFen` is used
// for the "current" position source. A position file that cannot be read
// ends the process with status 1 after "Unable to open file <name>".
std::vector<std::string> benchCommands(const std::string& arguments, const std::string& currentFen);

} // namespace Brantoxel
