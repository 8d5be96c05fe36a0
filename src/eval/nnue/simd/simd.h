#pragma once
// The vector operations the network kernels are written against, and the
// backend this build uses. A backend is a struct of static functions over
// its registers (128 bits for scalar and the SSE backends, 256 for AVX2, 512
// for AVX-512):
//   Width                      16-bit lanes per register
//   AccumulatorRegisters       registers the accumulator keeps in flight
//   load/store/add/sub         on Vec16, wrapping 16-bit arithmetic
//   clampToBytes               2 * Width int16 -> as many bytes, clamped to 0..127
// Row dot products (the output layer):
//   widen/zeroSum/multiplyAdd  16-byte dot-product steps into Sum32
//   horizontalSum(s4)          a row's lanes added up (four rows plus biases)
// Column sums (the hidden layers), SumLanes outputs per Acc32 register:
//   loadSum/storeSum/zeroSums/addSums
//                              32-bit sums, wrapping
//   nonzeroPairs/broadcastPair/multiplyAddPair
//                              one input pair times a column pair (16-bit weights)
//   nonzeroQuads/broadcastQuad/multiplyAddQuad
//                              one quad of inputs times a column quad (8-bit
//                              weights); HiddenByQuads says which form to use
//   activate                   8 int32 sums -> 8 bytes of clamp(sum >> 6, 0, 127)
// Kernels are templates over the backend, so tests can run every compiled
// backend side by side against the scalar reference. Each x86-64 level
// compiles in the backends of every level below it (the tests compare them
// all); code for a level above the build's cannot be compiled into it. An
// ARM64 build has NEON alone, and a WebAssembly build its 128-bit SIMD.

#include <tuple>

#include "core/arch.h"
#include "eval/nnue/simd/scalar.h"
#if defined(BRANTOXEL_USE_NEON)
#include "eval/nnue/simd/neon.h"
#endif
#if defined(BRANTOXEL_USE_WASM_SIMD)
#include "eval/nnue/simd/wasm_simd.h"
#endif
#if defined(BRANTOXEL_USE_SSE2)
#include "eval/nnue/simd/sse2.h"
#endif
#if defined(BRANTOXEL_USE_SSE41)
#include "eval/nnue/simd/sse41.h"
#endif
#if defined(BRANTOXEL_USE_AVX2)
#include "eval/nnue/simd/avx2.h"
#endif
#if defined(BRANTOXEL_USE_AVX512)
#include "eval/nnue/simd/avx512.h"
#endif

namespace Brantoxel::Eval::NNUE::Simd {

// Every vector backend in this build, lowest level first; the last is the
// one the evaluation uses.
using VectorBackends = std::tuple<
#if defined(BRANTOXEL_USE_NEON)
    Neon
#endif
#if defined(BRANTOXEL_USE_WASM_SIMD)
    WasmSimd
#endif
#if defined(BRANTOXEL_USE_SSE2)
    Sse2
#endif
#if defined(BRANTOXEL_USE_SSE41)
    , Sse41
#endif
#if defined(BRANTOXEL_USE_AVX2)
    , Avx2
#endif
#if defined(BRANTOXEL_USE_AVX512)
    , Avx512
#endif
#if defined(BRANTOXEL_USE_VNNI)
    , Avx512Vnni
#endif
    >;

using Native = std::tuple_element_t<std::tuple_size_v<VectorBackends> - 1, VectorBackends>;

} // namespace Brantoxel::Eval::NNUE::Simd
