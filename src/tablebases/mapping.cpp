// Finding table files under the search path and mapping them on first use.

#include <cstring>
#include <fstream>
#include <mutex>

#include "core/fatal.h"
#include "position/position.h"
#include "tablebases/registry.h"

namespace Brantoxel::Tablebases {

namespace {

// One lock per kind: a thread mapping a large distance table does not hold
// up threads that only need win/draw/loss values.
std::mutex mappingLocks[2];  // [kind]

uint32_t readLittle32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Piece letters of one side, strongest first, each repeated by its count.
std::string sideLetters(const Position& pos, Color c) {
    std::string letters;
    for (PieceType t : {King, Queen, Rook, Bishop, Knight, Pawn})
        letters.append(size_t(pos.count(c, t)), "PNBRQK"[t - 1]);
    return letters;
}

// Maps the file after checking its size; false (with the table left
// unmapped) when it cannot be read.
bool mapTableFile(Table& table, const std::string& fullName) {
    int64_t size = Platform::fileSize(fullName);
    if (size < 0) return false;
    // Every table is a whole number of 64-byte blocks plus a 16-byte tail.
    if (size % 64 != 16) fatalError("Corrupt tablebase file " + fullName);

    table.mapping = Platform::mapFile(fullName);
    if (!table.mapping.data) fatalError("Could not mmap() " + fullName);
    table.fileName = fullName;
    return true;
}

} // namespace

std::string findTableFile(const std::string& path, const std::string& fileName) {
    size_t start = 0;
    for (;;) {
        size_t end = path.find(Platform::PathListSeparator, start);
        std::string candidate = path.substr(start, end - start) + "/" + fileName;
        if (Platform::fileExists(candidate) && std::ifstream(candidate).is_open()) return candidate;
        if (end == std::string::npos) return {};
        start = end + 1;
    }
}

bool attachTable(Table& table, Platform::FileMapping mapping) {
    table.mapping = mapping;
    uint32_t magic = table.kind == WdlKind ? WdlMagic : DtzMagic;
    if (mapping.size < 4 || readLittle32(mapping.data) != magic || !parseTable(table, mapping.data + 4)) {
        Platform::unmapFile(table.mapping);
        return false;
    }
    return true;
}

void reportCorrupt(Table& table) {
    table.broken.store(true, std::memory_order_relaxed);
    if (!table.reported.exchange(true)) warn("Corrupted table in file " + table.fileName);
}

const uint8_t* ensureMapped(Table& table, const Position& pos) {
    if (table.ready.load(std::memory_order_acquire))
        return table.broken.load(std::memory_order_relaxed) ? nullptr : table.mapping.data;

    std::lock_guard<std::mutex> guard(mappingLocks[table.kind]);
    if (!table.ready.load(std::memory_order_relaxed)) {
        std::string white = sideLetters(pos, White), black = sideLetters(pos, Black);
        std::string name = pos.materialKey() == table.key ? white + "v" + black : black + "v" + white;
        name += table.kind == WdlKind ? ".rtbw" : ".rtbz";

        std::string fullName = findTableFile(registry.path, name);
        if (!fullName.empty() && mapTableFile(table, fullName) && !attachTable(table, table.mapping))
            warn("Corrupted table in file " + fullName);
        table.ready.store(true, std::memory_order_release);
    }
    return table.broken.load(std::memory_order_relaxed) ? nullptr : table.mapping.data;
}

} // namespace Brantoxel::Tablebases
