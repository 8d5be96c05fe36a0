/*
 * Runs the table initialisers in a fixed order: piece-square table, attacks, keys, then cuckoo.
 */
#include "uci/startup.h"

#include "core/attacks.h"
#include "position/cuckoo.h"
#include "position/position.h"

namespace Brantoxel {

void initTables() {
    initPieceSquareTable();
    initAttacks();
    Keys::init();
    initCuckoo();
}

} // namespace Brantoxel
