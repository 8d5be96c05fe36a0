#pragma once
// Endgame tables on disk and the registry that finds them.
//
// One file pair per material configuration: ".rtbw" holds win/draw/loss
// values, ".rtbz" distances to the next zeroing move. `loadTablebases`
// registers a WdlTable and a DtzTable for every configuration whose ".rtbw"
// file exists; nothing is mapped then. The first probe that needs a table maps
// its file and parses it (`ensureMapped`); from then on the table is
// read-only and shared by every search thread.
//
// The registry is an open-addressing hash of 4096 slots keyed by material
// key, plus one overflow slot that always stays empty so that every probe
// sequence ends. Insertion keeps each run ordered by home slot (a displaced
// entry moves on), so a lookup can stop at the first empty slot. A
// configuration is entered under both colourings of its material (key and
// key2); when both sides hold the same pieces the two keys coincide and the
// second insertion simply overwrites the first.
//
// Tables live in deques: their addresses never change while the registry
// refers to them. Each table moves from not-ready to ready exactly once per
// registry life; a ready table without a mapping makes its probes fail. A
// table that later turns out to be damaged (a check made while decoding) is
// marked broken and fails its probes from then on; it stays mapped because
// other threads may still be reading it.

#include <atomic>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.h"
#include "core/types.h"

namespace Brantoxel {

class Position;

namespace Tablebases {

enum TableKind : int { WdlKind = 0, DtzKind = 1 };

constexpr uint32_t WdlMagic = 0x5D23E871;
constexpr uint32_t DtzMagic = 0xA50C66D7;

// Decoding parameters of one stored side to move and pawn file. All pointers
// point into the mapping; nothing of the file is copied.
struct TableSection {
    // Flag bits.
    static constexpr uint8_t StoresBlackToMove = 1;  // DTZ: which side is stored
    static constexpr uint8_t MappedValues = 2;       // DTZ: values go through the value map
    static constexpr uint8_t WinPlies = 4;           // DTZ: win distances already in plies
    static constexpr uint8_t LossPlies = 8;          // DTZ: loss distances already in plies
    static constexpr uint8_t WideValueMap = 16;      // DTZ: value map entries are 16-bit
    static constexpr uint8_t SingleValue = 128;      // the whole section holds one value

    uint8_t flags = 0;
    uint8_t maxSymLen = 0;
    uint8_t minSymLen = 0;  // the value itself for a single-value section
    uint32_t numBlocks = 0;
    uint64_t blockSize = 0;
    uint64_t span = 0;
    const uint8_t* lowestSym = nullptr;  // uint16 LE per code length
    const uint8_t* pairTree = nullptr;   // 3 bytes per symbol
    uint32_t symbolCount = 0;
    const uint8_t* blockLengths = nullptr;  // uint16 LE per block: values - 1
    uint32_t blockLengthCount = 0;
    const uint8_t* sparseIndex = nullptr;  // 6 bytes per entry: block uint32, offset uint16
    uint64_t sparseIndexCount = 0;
    const uint8_t* blockData = nullptr;
    const uint8_t* mappingEnd = nullptr;  // reads stop here, whatever the file claims
    std::vector<uint64_t> codeBase;        // [code length - minSymLen]
    std::vector<uint8_t> expansion;        // [symbol]: values it stands for - 1

    int pieces[7] = {};          // piece codes in table order
    uint64_t groupIndex[8] = {};  // multiplier per group; after the last: table size
    int groupLen[8] = {};         // pieces per group, zero-terminated
    uint16_t mapStart[4] = {};    // DTZ: start of each value sub-map, plus one

    uint64_t tableSize() const {
        int g = 0;
        while (groupLen[g]) ++g;
        return groupIndex[g];
    }
};

struct Table {
    Table(TableKind k) : kind(k) {}
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;
    ~Table() { Platform::unmapFile(mapping); }

    const TableKind kind;
    std::atomic<bool> ready{false};   // release on set, acquire on test
    std::atomic<bool> broken{false};  // a decoding check failed after mapping
    std::atomic<bool> reported{false};
    Platform::FileMapping mapping;    // data is the base; null when not mapped
    Key key = 0;
    Key key2 = 0;
    int pieceCount = 0;
    bool hasPawns = false;
    bool hasUniquePieces = false;
    uint8_t pawnCount[2] = {};  // [leading colour, other colour]
    uint8_t pieceTally[16] = {};  // [piece code]: count with the first-named side White
    std::string fileName;        // full path of the mapped file, for messages

    // DTZ only: the value re-mapping area.
    const uint8_t* valueMap = nullptr;
    const uint8_t* valueMapEnd = nullptr;

    TableSection sections[2][4];  // [stored side][pawn file a..d]

    int sideCount() const { return kind == WdlKind && key != key2 ? 2 : 1; }
    int fileCount() const { return hasPawns ? 4 : 1; }
};

struct WdlTable : Table {
    WdlTable() : Table(WdlKind) {}
};
struct DtzTable : Table {
    DtzTable() : Table(DtzKind) {}
};

class TablebaseRegistry {
public:
    static constexpr int SlotCount = 4096;

    void clear();
    void add(Key key, WdlTable* wdl, DtzTable* dtz);

    WdlTable* findWdl(Key key) const { return slotFor(key) ? slotFor(key)->wdl : nullptr; }
    DtzTable* findDtz(Key key) const { return slotFor(key) ? slotFor(key)->dtz : nullptr; }

    std::deque<WdlTable> wdlTables;
    std::deque<DtzTable> dtzTables;
    std::string path;
    int largestTableSize = 0;

private:
    struct Slot {
        Key key = 0;
        WdlTable* wdl = nullptr;
        DtzTable* dtz = nullptr;
    };
    const Slot* slotFor(Key key) const;

    Slot slots[SlotCount + 1];
};

extern TablebaseRegistry registry;

// Rebuilds the registry from a ":"-separated list of directories and returns
// the number of win/draw/loss tables found. "" and "<empty>" register nothing
// and give nullopt: no directory was searched. Must not run while a search
// may probe.
std::optional<size_t> loadTablebases(const std::string& path);

// Largest piece count of the registered tables; 0 when there are none.
inline int largestTableSize() { return registry.largestTableSize; }

// Full name of the first directory of the path holding the file, or empty.
std::string findTableFile(const std::string& path, const std::string& fileName);

// Maps and parses the table on first use (thread-safe). Returns the base of
// the mapping, or null when the table is missing, rejected or broken.
const uint8_t* ensureMapped(Table& table, const Position& pos);

// Gives the table its file's bytes (a mapping, or bytes that outlive the
// table when the handle is null) and checks the magic and the layout. False,
// with the table left unmapped, when they are no table of its material.
bool attachTable(Table& table, Platform::FileMapping mapping);

// Marks a table unusable after a failed check and says so once on stderr.
void reportCorrupt(Table& table);

// Internal to the tablebase module (decode.cpp): the encoding tables, the
// file parser and the read of one position's stored value. lookupTable sets
// outcome to ProbeFailed when the table turns out to be damaged, or to
// ProbeOtherSide when a distance table does not store the side to move.
void initEncodingTables();
bool parseTable(Table& table, const uint8_t* data);
enum WdlResult : int;
enum ProbeOutcome : int;
int lookupTable(const Position& pos, Table& table, WdlResult expected, ProbeOutcome& outcome);

} // namespace Tablebases
} // namespace Brantoxel
