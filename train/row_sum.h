#pragma once
// The transform's inner loop, forward and backward: a 256-float start row
// plus a list of rows of a big table, summed in vector registers (the whole
// row fits in sixteen 512-bit registers, or is split by the compiler for
// narrower targets). Written with the compiler's vector type because its
// own vectoriser turned these loops into scalar code, four times slower.

#include <cstring>

#include "architecture.h"

namespace Brantoxel::Train {

using RowVector = float __attribute__((vector_size(64), aligned(4)));
constexpr int RowVectors = HalfDims * int(sizeof(float)) / int(sizeof(RowVector));

// out = start + the sum of rows[index[k]] for k < count (rows of HalfDims).
template <class Index>
void sumRows(const float* start, const float* rows, const Index* index, int count, float* out) {
    RowVector sum[RowVectors];
    std::memcpy(sum, start, sizeof sum);
    for (int k = 0; k < count; ++k) {
        const RowVector* row = reinterpret_cast<const RowVector*>(rows + size_t(index[k]) * HalfDims);
        for (int v = 0; v < RowVectors; ++v) sum[v] += row[v];
    }
    std::memcpy(out, sum, sizeof sum);
}

} // namespace Brantoxel::Train
