#pragma once
// What an evaluation reads beyond the position, handed to it by its caller:
// the caches it fills, the contempt and network tempo of the search it
// serves, the counter whose low bits pick the positions the hybrid rule
// samples, and the network in force.
//
// A search thread owns one and sets it up when a search starts; the "eval"
// command, the tests and tools own theirs. The caches are keyed by complete
// material and pawn keys, so they only ever save work: two contexts give the
// same values for the same position, contempt, tempo and node count.

#include <atomic>
#include <cstdint>

#include "core/score.h"
#include "eval/material.h"
#include "eval/pawns.h"

namespace Brantoxel::Eval {

namespace NNUE {
struct Network;
}

struct EvalContext {
    MaterialTable materials;
    PawnTable pawns;

    PhaseScore contempt = ZeroScore;  // White's point of view
    // The bonus added to every network result, from the time plan. Atomic
    // because an "eval" during the search copies it (relaxed: nothing else
    // hangs on it).
    std::atomic<int> networkTempo{0};
    // The owner's count of moves made; none counts as 0.
    const std::atomic<uint64_t>* nodeCount = nullptr;
    // The network to evaluate with; none for the classical evaluation alone.
    // Whoever sets it keeps the network alive while this context is in use.
    const NNUE::Network* network = nullptr;

    uint64_t nodes() const { return nodeCount ? nodeCount->load(std::memory_order_relaxed) : 0; }
};

} // namespace Brantoxel::Eval
