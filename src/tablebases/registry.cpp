// Which tables exist: the configuration list, registration and the hash of
// material keys.

#include "tablebases/registry.h"

#include <algorithm>
#include <vector>

#include "core/fatal.h"
#include "position/position.h"

namespace Brantoxel::Tablebases {

TablebaseRegistry registry;

void TablebaseRegistry::clear() {
    // The loop includes the overflow slot. Emptying the deques destroys the tables, which unmaps
    // their files, so pointers into old tables or mappings are dead afterwards.
    for (Slot& slot : slots) slot = Slot{};
    wdlTables.clear();
    dtzTables.clear();
    largestTableSize = 0;
}

// Probes linearly without wrapping round. `wdl` must not be null, because a null one marks a slot
// as empty. Example: slots 10, 11 and 12 hold entries with homes 10, 10 and 12. A new key with
// home 10 passes the first two and takes slot 12, and the displaced entry moves on to 13.
void TablebaseRegistry::add(Key key, WdlTable* wdl, DtzTable* dtz) {
    int home = int(key & (SlotCount - 1));
    Slot entry{key, wdl, dtz};
    for (int i = home;;) {
        Slot& slot = slots[i];
        if (slot.key == entry.key || !slot.wdl) {
            slot = entry;
            return;
        }
        // Robin Hood order: an entry whose home lies further on gives way, so
        // every run stays sorted by home slot.
        int otherHome = int(slot.key & (SlotCount - 1));
        if (otherHome > home) {
            std::swap(slot, entry);
            home = otherHome;
        }
        // Stopping before the overflow slot is written keeps it empty, and slotFor needs that to
        // end its loop.
        if (++i == SlotCount) fatalError("TB hash table size too low!");
    }
}

// The key is compared first, so key 0 can match an empty slot; its null pointers still read as not
// found.
const TablebaseRegistry::Slot* TablebaseRegistry::slotFor(Key key) const {
    for (int i = int(key & (SlotCount - 1));; ++i) {
        if (slots[i].key == key) return &slots[i];
        if (!slots[i].wdl) return nullptr;
    }
}

namespace {

// One configuration as piece types, first side then second; the second
// side's list starts with its king.
struct Configuration {
    // Neither list holds a king: endgameCode writes both, and registerTable adds 2 for them.
    std::vector<int> first, second;
};

// First {5} and second {4} give "KQvKR".
std::string endgameCode(const Configuration& c) {
    std::string code = "K";
    for (int t : c.first) code += "PNBRQK"[t - 1];
    code += "vK";
    for (int t : c.second) code += "PNBRQK"[t - 1];
    return code;
}

bool hasUnique(const Position& pos) {
    for (Color c : {White, Black})
        for (PieceType t : {Pawn, Knight, Bishop, Rook, Queen})
            if (pos.count(c, t) == 1) return true;
    return false;
}

// Only the ".rtbw" file is looked for. The distance table is registered regardless, so its own
// file may turn out to be missing at the first probe.
void registerTable(const Configuration& c) {
    std::string code = endgameCode(c);
    if (findTableFile(registry.path, code + ".rtbw").empty()) return;

    int pieces = 2 + int(c.first.size() + c.second.size());
    registry.largestTableSize = std::max(registry.largestTableSize, pieces);

    WdlTable& wdl = registry.wdlTables.emplace_back();
    PlyState record;
    Position pos;
    pos.setFromEndgameCode(code, White, &record);
    wdl.key = pos.materialKey();
    for (Piece pc : {WhitePawn, WhiteKnight, WhiteBishop, WhiteRook, WhiteQueen, WhiteKing, BlackPawn, BlackKnight,
                     BlackBishop, BlackRook, BlackQueen, BlackKing})
        wdl.pieceTally[pc] = uint8_t(pos.count(pc));
    wdl.pieceCount = pos.countAll();
    wdl.hasPawns = pos.pieces(Pawn) != 0;
    wdl.hasUniquePieces = hasUnique(pos);
    // Fewer pawns lead; on a tie White does.
    int whitePawns = pos.count(White, Pawn), blackPawns = pos.count(Black, Pawn);
    // A side without pawns leads only when neither has any: KPPvKP gives Black the lead and
    // pawnCount {1, 2}, KPvK leaves it with White and gives {1, 0}.
    bool blackLeads = blackPawns && (!whitePawns || whitePawns > blackPawns);
    wdl.pawnCount[0] = uint8_t(blackLeads ? blackPawns : whitePawns);
    wdl.pawnCount[1] = uint8_t(blackLeads ? whitePawns : blackPawns);
    // This replaces the position with the swapped colouring, so everything taken from the first
    // one must be read before here.
    pos.setFromEndgameCode(code, Black, &record);
    wdl.key2 = pos.materialKey();

    DtzTable& dtz = registry.dtzTables.emplace_back();
    dtz.key = wdl.key;
    dtz.key2 = wdl.key2;
    dtz.pieceCount = wdl.pieceCount;
    dtz.hasPawns = wdl.hasPawns;
    dtz.hasUniquePieces = wdl.hasUniquePieces;
    dtz.pawnCount[0] = wdl.pawnCount[0];
    dtz.pawnCount[1] = wdl.pawnCount[1];
    std::copy(std::begin(wdl.pieceTally), std::end(wdl.pieceTally), dtz.pieceTally);

    registry.add(wdl.key, &wdl, &dtz);
    registry.add(wdl.key2, &wdl, &dtz);
}

// Every configuration of three to seven pieces, in the order that fixes how
// the hash fills up. Piece types: pawn 1 .. queen 5.
void registerAll() {
    using C = Configuration;
    // Piece types within a side never increase, so each material is tried once: {5, 4} appears,
    // {4, 5} does not.
    for (int p1 = 1; p1 <= 5; ++p1) {
        registerTable(C{{p1}, {}});
        for (int p2 = 1; p2 <= p1; ++p2) {
            registerTable(C{{p1, p2}, {}});
            registerTable(C{{p1}, {p2}});
            for (int p3 = 1; p3 <= 5; ++p3) registerTable(C{{p1, p2}, {p3}});
            for (int p3 = 1; p3 <= p2; ++p3) {
                registerTable(C{{p1, p2, p3}, {}});
                for (int p4 = 1; p4 <= p3; ++p4) {
                    registerTable(C{{p1, p2, p3, p4}, {}});
                    for (int p5 = 1; p5 <= p4; ++p5) registerTable(C{{p1, p2, p3, p4, p5}, {}});
                    for (int p5 = 1; p5 <= 5; ++p5) registerTable(C{{p1, p2, p3, p4}, {p5}});
                }
                for (int p4 = 1; p4 <= 5; ++p4) {
                    registerTable(C{{p1, p2, p3}, {p4}});
                    for (int p5 = 1; p5 <= p4; ++p5) registerTable(C{{p1, p2, p3}, {p4, p5}});
                }
            }
            // With two pieces each, the second side must not outrank the first. For p1 = 5, p2 = 4
            // and p3 = 5, p4 stops at 4: KQRvKQR is tried here, while KQRvKQQ is left out because
            // KQQvKQR covers it.
            for (int p3 = 1; p3 <= p1; ++p3)
                for (int p4 = 1; p4 <= (p3 == p1 ? p2 : p3); ++p4) registerTable(C{{p1, p2}, {p3, p4}});
        }
    }
}

} // namespace

std::optional<size_t> loadTablebases(const std::string& path) {
    // Clearing comes before the path test, so an empty path also drops the tables loaded earlier.
    // The path must be stored before registerAll, which searches it.
    registry.clear();
    registry.path = path;
    if (path.empty() || path == "<empty>") return std::nullopt;

    initEncodingTables();
    registerAll();
    return registry.wdlTables.size();
}

} // namespace Brantoxel::Tablebases
