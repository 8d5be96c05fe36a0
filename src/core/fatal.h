#pragma once
// The one way out for errors the engine cannot run past (memory for the
// transposition table, a debug log that cannot be opened, a missing network,
// a corrupt tablebase file): the message goes to standard error and the
// process ends with status 1.

#include <string_view>

namespace Brantoxel {

// Writes `message` and a line end to standard error, then exits with status
// 1. Exit handlers still run, so an open debug log is closed properly.
[[noreturn]] void fatalError(std::string_view message);
// The same for a caller that has already told the user in its own words
// (the network error block goes to standard output).
[[noreturn]] void fatalExit();

// Problems the engine runs past but a user should hear of (a corrupt
// tablebase file found during a search). They go to the sink the program
// installed at start-up; without one they are dropped.
using WarningSink = void (*)(std::string_view message);
void setWarningSink(WarningSink sink);
void warn(std::string_view message);

} // namespace Brantoxel
