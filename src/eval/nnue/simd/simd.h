#pragma once
// The vector operations the network kernels are written against, and the
// backend this build uses. A backend is a struct of static functions over
// its registers (128 bits for scalar and SSE2, 256 for AVX2):
//   Width                      16-bit lanes per register
//   load/store/add/sub         on Vec16, wrapping 16-bit arithmetic
//   clampToBytes               2 * Width int16 -> as many bytes, clamped to 0..127
//   widen/zeroSum/multiplyAdd  16-byte dot-product steps into 32-bit lanes
//   horizontalSum(s4)          a row's lanes added up (four rows plus biases)
//   nonzeroPairs/broadcastPair/multiplyAddPair/loadSum/storeSum
//                              one input pair times a column pair into SumLanes 32-bit sums
//   activate                   8 int32 sums -> 8 bytes of clamp(sum >> 6, 0, 127)
// Kernels are templates over the backend, so tests can run every compiled
// backend side by side against the scalar reference. AVX2 code exists only
// in builds configured for it, since its instructions cannot be compiled
// into the baseline build.

#include <type_traits>

#include "core/arch.h"
#include "eval/nnue/simd/scalar.h"
#include "eval/nnue/simd/sse2.h"
#if defined(BRANTOXEL_USE_AVX2)
#include "eval/nnue/simd/avx2.h"
#endif

namespace Brantoxel::Eval::NNUE::Simd {

#if defined(BRANTOXEL_USE_AVX2)
using Native = Avx2;
#else
using Native = std::conditional_t<Arch::HasSse2, Sse2, Scalar>;
#endif

} // namespace Brantoxel::Eval::NNUE::Simd
