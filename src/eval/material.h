#pragma once
// What the evaluation needs from the material alone, cached per search
// thread by material key.
//
// A record holds the game phase, the quadratic imbalance and the endgame
// evaluators that apply to the configuration, plus a default scale factor
// per colour for few-pawn endings. It depends on the material key only (the
// key fixes every piece count), so an entry never goes stale; a different
// key in the slot just overwrites it. 8192 entries of 40 bytes keep the table
// in L2, and the hit test is a single 64-bit compare.

#include <cstdint>
#include <memory>

#include "core/score.h"
#include "core/types.h"
#include "eval/endgames.h"
#include "position/position.h"

namespace Brantoxel {

namespace Eval {

constexpr int PhaseMidgame = 128;
constexpr int MidgameLimit = 15258;  // non-pawn material of both sides at or above which phase is 128
constexpr int EndgameLimit = 3915;   // and at or below which it is 0

struct MaterialRecord {
    Key entryKey;
    const EndgameBase<Value>* specialEvaluator;                  // its result is the whole evaluation
    const EndgameBase<ScaleFactor>* scaleEvaluators[ColorCount];  // [strong side]
    PhaseScore imbalance;                                          // white minus black
    int16_t phase;                                                 // 0 endgame .. 128 middlegame
    uint8_t defaultScale[ColorCount];                              // [strong side]

    bool hasSpecialEvaluator() const { return specialEvaluator != nullptr; }
    Value evaluateSpecial(const Position& pos) const { return specialEvaluator->evaluateEndgame(pos); }

    // The factor for the endgame half when `strong` is ahead: the scale
    // evaluator's verdict if it has one, else the default.
    ScaleFactor scaleFactor(const Position& pos, Color strong) const {
        if (const EndgameBase<ScaleFactor>* e = scaleEvaluators[strong]) {
            ScaleFactor sf = e->evaluateEndgame(pos);
            if (sf != ScaleFactorNone) return sf;
        }
        return ScaleFactor(defaultScale[strong]);
    }
};

class MaterialTable {
public:
    static constexpr int Size = 8192;

    MaterialTable() : entries(std::make_unique<MaterialRecord[]>(Size)) {}
    MaterialRecord* entryFor(Key key) { return &entries[key & (Size - 1)]; }
    const MaterialRecord* entryFor(Key key) const { return &entries[key & (Size - 1)]; }
    // For move making, which starts loading the entry after a capture, so
    // that it is in cache by the time the evaluation asks for it.
    PrefetchTarget prefetchTarget() const { return {entries.get(), Size - 1, sizeof(MaterialRecord)}; }
    void clear();

private:
    std::unique_ptr<MaterialRecord[]> entries;
};

// The table's record for the position's material, computed on a miss.
MaterialRecord& probeMaterial(const Position& pos, MaterialTable& table);

// The quadratic imbalance of the given piece counts, white minus black, each
// half divided by 16. Exposed for the tests.
PhaseScore imbalanceOf(const Position& pos);

} // namespace Eval
} // namespace Brantoxel
