// Starts the processor check on an ELF system (Linux): the dynamic loader,
// or the static start-up code, calls the pointers of the executable's
// pre-initialisation array with the program's arguments before any
// constructor of the executable.

#include "core/cpu_check.h"

namespace Brantoxel::CpuCheck {

namespace {

void checkBeforeStart(int, char**, char**) { checkProcessor(); }

} // namespace

__attribute__((section(".preinit_array"), used)) void (*const RunCheckBeforeStart)(int, char**, char**) =
    &checkBeforeStart;

} // namespace Brantoxel::CpuCheck
