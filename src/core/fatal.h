#pragma once
// The one way out for errors the engine cannot run past (memory for the
// transposition table, a debug log that cannot be opened, a missing network,
// a corrupt tablebase file): the message goes to standard error and the
// process ends with status 1.
//
// Any thread may meet such an error while others go on working: a search
// thread that maps a damaged table mid-search, or the protocol thread
// ranking the root while a search runs elsewhere. So the process ends at
// once, without destructors or exit handlers, which would free tables and
// the network under the threads still reading them. First the program's
// fatal hook runs: the front end takes its output lock there, so no line is
// left half written and no other one starts. A second thread with an error
// of its own meanwhile waits for the end. What must outlive the process is
// written out as it goes: every message is flushed whole, the debug log at
// every line end.
//
// A caller must not hold the front end's output lock (none does: the lock is
// held only while a composed message is written).

#include <string_view>

namespace Brantoxel {

// Writes `message` and a line end to standard error, then exits with status
// 1.
[[noreturn]] void fatalError(std::string_view message);
// The same for a caller that has already told the user in its own words
// (the network error block goes to standard output).
[[noreturn]] void fatalExit();

// Runs on the thread that ends the process, once, before its message.
using FatalHook = void (*)();
void setFatalHook(FatalHook hook);

// Problems the engine runs past but a user should hear of (a corrupt
// tablebase file found during a search). They go to the sink the program
// installed at start-up; without one they are dropped.
using WarningSink = void (*)(std::string_view message);
void setWarningSink(WarningSink sink);
void warn(std::string_view message);

} // namespace Brantoxel
