#pragma once
// Every vector backend compiled into this build as GoogleTest types, so a
// typed test runs once per backend and names it in its output.

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "eval/nnue/simd/simd.h"

namespace Brantoxel::Testing {

template <class Tuple>
struct TestTypesOf;
template <class... B>
struct TestTypesOf<std::tuple<B...>> {
    using Types = ::testing::Types<B...>;
    using WithScalar = ::testing::Types<Eval::NNUE::Simd::Scalar, B...>;
};

using VectorBackendTypes = TestTypesOf<Eval::NNUE::Simd::VectorBackends>::Types;
// The same with the scalar reference first, for kernels checked against
// plain arithmetic rather than against the reference backend.
using AllBackendTypes = TestTypesOf<Eval::NNUE::Simd::VectorBackends>::WithScalar;

struct BackendName {
    template <class B>
    static std::string GetName(int) {
        return B::Name;
    }
};

// Whether a backend has the quad operations (the reference and all from
// SSE4.1 up).
template <class B>
constexpr bool HasQuads = requires { &B::multiplyAddQuad; };

} // namespace Brantoxel::Testing
