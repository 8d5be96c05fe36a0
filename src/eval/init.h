#pragma once

namespace Brantoxel {

// Builds the read-only global tables in their fixed order: piece-square
// table, attack tables, keys and cuckoo tables, KPK bitbase, endgame registry.
// Every program on the engine calls it once at start-up (the engine, the
// data generator, the trainer); the tests call it before any test.
void initTables();

} // namespace Brantoxel
