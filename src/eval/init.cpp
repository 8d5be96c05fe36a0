/*
 * Fills the engine's global tables in sequence; initAttacks comes before initKpkBitbase because
 * the bitbase is generated from attack tables.
 */
#include "eval/init.h"

#include "core/attacks.h"
#include "eval/endgames.h"
#include "eval/kpk.h"
#include "position/cuckoo.h"
#include "position/position.h"

namespace Brantoxel {

void initTables() {
    initPieceSquareTable();
    initAttacks();
    Keys::init();
    initCuckoo();
    Eval::initKpkBitbase();
    Eval::initEndgames();
}

} // namespace Brantoxel
