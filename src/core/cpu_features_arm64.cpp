// The ARM64 build has one level, the ARMv8-A baseline, which every AArch64
// processor runs (NEON included): no feature to look for.

#include "core/cpu_check.h"

namespace Brantoxel::CpuCheck {

uint32_t processorFeatures() { return 0; }

} // namespace Brantoxel::CpuCheck
