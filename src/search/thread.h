#pragma once
// A search thread's own state. Everything a search mutates lives here so that
// threads never share writable data except through the transposition table.
// Counters have a single writer and are read by others for reports and
// limits; a relaxed load-plus-store is all they need.

#include <atomic>
#include <cstdint>
#include <memory>

#include "core/score.h"
#include "eval/material.h"
#include "eval/pawns.h"
#include "movegen/history.h"

namespace Brantoxel {

class TranspositionTable;

class Thread {
public:
    Thread() = default;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;
    virtual ~Thread() = default;

    void countNode() { nodeCount.store(nodeCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed); }
    uint64_t nodes() const { return nodeCount.load(std::memory_order_relaxed); }

    std::atomic<uint64_t> nodeCount{0};   // moves made in this search
    std::atomic<uint64_t> tbHitCount{0};  // successful tablebase probes

    // Move-ordering statistics, read by the move orderer and updated after
    // cut-offs; reset() (or each table's own) gives the values for a new game.
    const std::unique_ptr<HistoryTables> history = std::make_unique<HistoryTables>();

    // Evaluation caches keyed by material and pawn keys; they survive
    // between searches because their entries never go stale.
    Eval::MaterialTable materialTable;
    Eval::PawnTable pawnTable;

    PhaseScore contemptScore = ZeroScore;  // White's point of view

    // The shared hash table, set by whoever creates the thread.
    TranspositionTable* table = nullptr;
};

} // namespace Brantoxel
