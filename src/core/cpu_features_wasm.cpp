// The WebAssembly build has one level, and a runtime without 128-bit SIMD
// refuses the module as it compiles it, before any code runs: nothing to
// look for.

#include "core/cpu_check.h"

namespace Brantoxel::CpuCheck {

uint32_t processorFeatures() { return 0; }

} // namespace Brantoxel::CpuCheck
