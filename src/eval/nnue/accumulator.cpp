/*
 * Computes the network's first-layer sums by adding and subtracting weight rows. For each
 * perspective, updateAccumulator either finds an earlier computed ply and lets updateFrom carry
 * its sums forward, or falls back to refresh, which starts from the biases. Both routes end in
 * applyRows, which does all the arithmetic, and a ply is marked Computed only after its sums are
 * stored. The template bodies are here, so the instantiations at the end decide which backends
 * other sources can link.
 */
#include "eval/nnue/accumulator.h"

#include <algorithm>

#include "eval/nnue/features.h"
#include "eval/nnue/simd/simd.h"

namespace Brantoxel::Eval::NNUE {

namespace {

// The part of a perspective's sums held in registers while every row is
// applied, then written back once per destination: half the sums in the
// sixteen registers of SSE, all of them from AVX2 up.
template <class B>
constexpr int TileDims = std::min(HalfDims, B::Width * B::AccumulatorRegisters);

// Holds borrowed pointers, so the lists and the destination must outlive the applyRows call.
struct RowStep {
    int16_t* destination;
    const FeatureIndexList* removed;
    const FeatureIndexList* added;
};

// Starts from `source`, then for each step applies its rows and stores the
// running sums to its destination.
template <class B>
void applyRows(const int16_t* source, const RowStep* steps, int stepCount, const InputTransform& transform) {
    // With 8 lanes and 16 registers a tile covers 128 of the 256 sums and the outer loop runs
    // twice; with 16 lanes one tile covers them all.
    constexpr int Registers = TileDims<B> / B::Width;
    static_assert(HalfDims % TileDims<B> == 0);
    for (int tile = 0; tile < HalfDims; tile += TileDims<B>) {
        typename B::Vec16 sums[Registers];
        for (int r = 0; r < Registers; ++r) sums[r] = B::load(source + tile + r * B::Width);
        for (int k = 0; k < stepCount; ++k) {
            const RowStep& step = steps[k];
            for (int i = 0; i < step.removed->count; ++i) {
                const int16_t* row = transform.weights[step.removed->index[i]] + tile;
                for (int r = 0; r < Registers; ++r) sums[r] = B::sub(sums[r], B::load(row + r * B::Width));
            }
            for (int i = 0; i < step.added->count; ++i) {
                const int16_t* row = transform.weights[step.added->index[i]] + tile;
                for (int r = 0; r < Registers; ++r) sums[r] = B::add(sums[r], B::load(row + r * B::Width));
            }
            // The registers are not reloaded between steps, so a later step lists only the rows
            // that differ from the step before it.
            for (int r = 0; r < Registers; ++r) B::store(step.destination + tile + r * B::Width, sums[r]);
        }
    }
}

template <class B>
void refresh(const Position& pos, Color c, PlyState* st, const InputTransform& transform) {
    computeFreshAccumulator<B>(pos, c, transform, st->accumulator.values[c]);
    st->accumulator.state[c] = Computed;
}

// `computed` is the nearest Computed ply, `next` the ply right after it on
// the way to the current ply `st` (possibly st itself).
template <class B>
void updateFrom(const Position& pos, Color c, PlyState* computed, PlyState* next, PlyState* st,
                const InputTransform& transform) {
    // One king square serves every ply from computed to st, which holds only because the caller's
    // walk stops at a move of this king.
    Square king = orient(c, pos.kingSquare(c));
    FeatureIndexList removed[2], added[2];
    appendChangedFeatures(next->pieceChanges, c, king, removed[0], added[0]);
    // Runs from newest to oldest, which is harmless because the rows are simply summed. A piece
    // that moves twice in this span has its middle square both added and removed, and the two
    // cancel. When next is st, nothing is collected.
    for (PlyState* s = st; s != next; s = s->prior)
        appendChangedFeatures(s->pieceChanges, c, king, removed[1], added[1]);

    RowStep steps[2] = {{next->accumulator.values[c], &removed[0], &added[0]},
                        {st->accumulator.values[c], &removed[1], &added[1]}};
    // With next equal to st, a second step would only store the same sums to the same place again.
    applyRows<B>(computed->accumulator.values[c], steps, next == st ? 1 : 2, transform);
    // Having next computed as well lets another line of play through that ply start its walk
    // there.
    next->accumulator.state[c] = Computed;
    st->accumulator.state[c] = Computed;
}

} // namespace

template <class B>
void computeFreshAccumulator(const Position& pos, Color c, const InputTransform& transform, int16_t* out) {
    // The biases act as the source and the empty list as the removals, so a refresh is a single
    // step that only adds rows.
    FeatureIndexList none, active;
    appendActiveFeatures(pos, c, active);
    RowStep step{out, &none, &active};
    applyRows<B>(transform.biases, &step, 1, transform);
}

template <class B>
void updateAccumulator(const Position& pos, Color c, const InputTransform& transform) {
    PlyState* st = pos.state();
    AccumulatorState state = st->accumulator.state[c];
    if (state == Computed) return;

    // A ply marked RefreshRequired skips the walk and goes straight to the refresh.
    if (state == NotComputed) {
        const Piece ownKing = makePiece(c, King);
        int gainBudget = pos.countAll() - 2;  // rows a refresh would add
        // Only entry 0 is tested, so a king move must list the king first in its piece changes.
        for (PlyState* s = st; s->pieceChanges.piece[0] != ownKing; s = s->prior) {
            // With ten pieces on the board the budget is 8, enough for four plies of one change
            // each at a cost of 2 apiece. Each change adds at most one index to a list, so the
            // budget also keeps the lists within their 30 slots.
            gainBudget -= s->pieceChanges.count + 1;
            PlyState* p = s->prior;
            if (gainBudget < 0 || !p) break;
            if (p->accumulator.state[c] == Computed) {
                // Here s is the ply directly after p, as updateFrom requires of its next argument.
                updateFrom<B>(pos, c, p, s, st, transform);
                return;
            }
            if (p->accumulator.state[c] == RefreshRequired) break;
        }
    }
    refresh<B>(pos, c, st, transform);
}

void updateAccumulators(const Position& pos, const InputTransform& transform) {
    // The position is const, but the sums are written through the PlyState it points to.
    updateAccumulator<Simd::Native>(pos, White, transform);
    updateAccumulator<Simd::Native>(pos, Black, transform);
}

// Every compiled backend, for the tests that compare them.
template void updateAccumulator<Simd::Scalar>(const Position&, Color, const InputTransform&);
template void computeFreshAccumulator<Simd::Scalar>(const Position&, Color, const InputTransform&, int16_t*);
#if defined(BRANTOXEL_USE_NEON)
// Each guarded pair exists only in builds with that backend, so code naming it needs the same
// guard.
template void updateAccumulator<Simd::Neon>(const Position&, Color, const InputTransform&);
template void computeFreshAccumulator<Simd::Neon>(const Position&, Color, const InputTransform&, int16_t*);
#endif
#if defined(BRANTOXEL_USE_SSE2)
template void updateAccumulator<Simd::Sse2>(const Position&, Color, const InputTransform&);
template void computeFreshAccumulator<Simd::Sse2>(const Position&, Color, const InputTransform&, int16_t*);
#endif
#if defined(BRANTOXEL_USE_SSE41)
template void updateAccumulator<Simd::Sse41>(const Position&, Color, const InputTransform&);
template void computeFreshAccumulator<Simd::Sse41>(const Position&, Color, const InputTransform&, int16_t*);
#endif
#if defined(BRANTOXEL_USE_AVX2)
template void updateAccumulator<Simd::Avx2>(const Position&, Color, const InputTransform&);
template void computeFreshAccumulator<Simd::Avx2>(const Position&, Color, const InputTransform&, int16_t*);
#endif
#if defined(BRANTOXEL_USE_AVX512)
template void updateAccumulator<Simd::Avx512>(const Position&, Color, const InputTransform&);
template void computeFreshAccumulator<Simd::Avx512>(const Position&, Color, const InputTransform&, int16_t*);
#endif
#if defined(BRANTOXEL_USE_VNNI)
template void updateAccumulator<Simd::Avx512Vnni>(const Position&, Color, const InputTransform&);
template void computeFreshAccumulator<Simd::Avx512Vnni>(const Position&, Color, const InputTransform&, int16_t*);
#endif

} // namespace Brantoxel::Eval::NNUE
