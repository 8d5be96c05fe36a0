#pragma once
// The file name of the built-in network, which is also the default of the
// "EvalFile" option. The build that embeds the network derives it from the
// embedded file's digest and passes it in as BRANTOXEL_NETWORK_NAME; the
// fallback only serves builds without an embedded network.

#ifndef BRANTOXEL_NETWORK_NAME
#define BRANTOXEL_NETWORK_NAME "nn-000000000000.nnue"
#endif

namespace Brantoxel::Eval::NNUE {

inline constexpr const char* DefaultNetworkName = BRANTOXEL_NETWORK_NAME;

} // namespace Brantoxel::Eval::NNUE
