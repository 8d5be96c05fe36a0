#pragma once
// The vector operations the network kernels are written against, and the
// backend this build uses. A backend is a struct of static functions over
// 128-bit registers:
//   Width               16-bit lanes per register (8)
//   load/store/add/sub  on Vec16, wrapping 16-bit arithmetic
//   clampToBytes        16 int16 -> 16 bytes clamped to 0..127
//   widen/zeroSum/multiplyAdd           byte dot products into 32-bit lanes
//   horizontalSum, horizontalSums4      a row's lanes added up (four rows plus biases)
//   activate            8 int32 sums -> 8 bytes of clamp(sum >> 6, 0, 127)
// Kernels are templates over the backend, so tests can run every compiled
// backend side by side against the scalar reference.

#include <type_traits>

#include "core/arch.h"
#include "eval/nnue/simd/scalar.h"
#include "eval/nnue/simd/sse2.h"

namespace Brantoxel::Eval::NNUE::Simd {

using Native = std::conditional_t<Arch::HasSse2, Sse2, Scalar>;

} // namespace Brantoxel::Eval::NNUE::Simd
