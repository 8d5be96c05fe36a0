#pragma once
// Specialised endgame evaluators and the registry that finds them.
//
// An evaluator is a small immutable object for one material configuration
// and one strong side. Value evaluators return the whole evaluation, from the
// side to move's point of view; ScaleFactor evaluators return a factor for
// the endgame half of the general evaluation, meant for the favoured side,
// or ScaleFactorNone when none of their patterns applies.
//
// The registry maps a material key to the evaluator for that configuration,
// one entry per code string and colour, filled once by initEndgames() and
// read-only afterwards, so every search thread shares it without locks. Five
// generic evaluators (each for both colours) are chosen by material rules
// rather than by key; they live for the whole program and are reached
// through the accessors at the bottom.

#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "core/score.h"
#include "core/types.h"

namespace Brantoxel {

class Position;

namespace Eval {

// 0 is a dead draw, 64 leaves the endgame half as it is, 128 doubles it.
enum ScaleFactor : int {
    ScaleFactorDraw = 0,
    ScaleFactorNormal = 64,
    ScaleFactorMax = 128,
    ScaleFactorNone = 255
};

enum EndgameCode : int {
    ValueEndgamesStart = 0,
    KNNK,
    KNNKP,
    MatingMaterialVsKing,
    KBNK,
    KPK,
    KRKP,
    KRKB,
    KRKN,
    KQKP,
    KQKR,

    ScaleEndgamesStart = 11,
    BishopAndPawns,
    QueenVsRookAndPawns,
    KRPKR,
    KRPKB,
    KRPPKRP,
    PawnsVsKing,
    KBPKB,
    KBPPKB,
    KBPKN,
    PawnVsPawn
};

template <EndgameCode E>
using EndgameResult = std::conditional_t<(E < ScaleEndgamesStart), Value, ScaleFactor>;

template <typename T>
class EndgameBase {
public:
    explicit EndgameBase(Color strong) : favoredSide(strong), defendingSide(~strong) {}
    virtual ~EndgameBase() = default;
    virtual T evaluateEndgame(const Position& pos) const = 0;

    const Color favoredSide;
    const Color defendingSide;
};

// The concrete evaluators; every evaluateEndgame is defined in endgames.cpp,
// which is the only place that instantiates them.
template <EndgameCode E, typename T = EndgameResult<E>>
class Endgame final : public EndgameBase<T> {
public:
    explicit Endgame(Color strong) : EndgameBase<T>(strong) {}
    T evaluateEndgame(const Position& pos) const override;
};

class EndgameRegistry {
public:
    void clear();
    void add(Key key, std::unique_ptr<EndgameBase<Value>> e) { valueMap[key] = std::move(e); }
    void add(Key key, std::unique_ptr<EndgameBase<ScaleFactor>> e) { scaleMap[key] = std::move(e); }
    const EndgameBase<Value>* findValue(Key key) const;
    const EndgameBase<ScaleFactor>* findScale(Key key) const;

private:
    std::unordered_map<Key, std::unique_ptr<EndgameBase<Value>>> valueMap;
    std::unordered_map<Key, std::unique_ptr<EndgameBase<ScaleFactor>>> scaleMap;
};

// Registers every named configuration for both strong colours. Needs the
// position keys (the registry is keyed by material key) and the KPK bitbase.
void initEndgames();

const EndgameBase<Value>* lookupValueEndgame(Key materialKey);
const EndgameBase<ScaleFactor>* lookupScaleEndgame(Key materialKey);

// The generic evaluators, indexed by the strong side.
const EndgameBase<Value>& matingMaterialEndgame(Color strong);
const EndgameBase<ScaleFactor>& bishopAndPawnsEndgame(Color strong);
const EndgameBase<ScaleFactor>& queenVsRookAndPawnsEndgame(Color strong);
const EndgameBase<ScaleFactor>& pawnsVsKingEndgame(Color strong);
const EndgameBase<ScaleFactor>& pawnVsPawnEndgame(Color strong);

// Shared formulas, exposed for the tests.
int cornerDrive(Square s);   // 90 in a corner down to 28 in the centre
int kingCloseness(Square a, Square b);

} // namespace Eval
} // namespace Brantoxel
