#pragma once
// The network built into the executable. The build assembles the file under
// nets/ into read-only data (cmake/embed.cmake, tools/embed_asset.S.in) and
// derives DefaultNetworkName from its SHA-256 (eval/nnue/network_name.h,
// generated).

#include <cstddef>
#include <cstdint>
#include <span>

#include "eval/nnue/network_name.h"

extern "C" {
extern const unsigned char brantoxelEmbeddedNetwork[];
extern const uint64_t brantoxelEmbeddedNetworkSize;
}

namespace Brantoxel::Eval::NNUE {

inline std::span<const uint8_t> embeddedNetwork() {
    return {brantoxelEmbeddedNetwork, size_t(brantoxelEmbeddedNetworkSize)};
}

} // namespace Brantoxel::Eval::NNUE
