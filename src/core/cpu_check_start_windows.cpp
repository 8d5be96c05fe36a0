// Starts the processor check on Windows. The C runtime's start-up code calls
// the functions listed in the sections .CRT$XIA to .CRT$XIZ (the C
// initialisers, in name order) before those of .CRT$XC* and before main, and
// so before any C++ constructor; "U" is the slot left for users.

#include "core/cpu_check.h"

namespace Brantoxel::CpuCheck {

namespace {

void checkBeforeStart() { checkProcessor(); }

} // namespace

__attribute__((section(".CRT$XIU"), used)) void (*const RunCheckBeforeStart)() = &checkBeforeStart;

} // namespace Brantoxel::CpuCheck
