#include "uci/startup.h"

#include "core/attacks.h"
#include "position/position.h"

namespace Brantoxel {

void initTables() {
    initPieceSquareTable();
    initAttacks();
    Keys::init();
}

} // namespace Brantoxel
