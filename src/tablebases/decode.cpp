// Table layout: parsing a mapped file into sections, turning a position into
// its index, and decompressing the value stored there.
//
// A file may be damaged or hostile, so every offset, count and length it
// gives is checked against the mapping before anything is read through it:
// the parser reads through a bounded cursor, the pair tree is checked to be
// acyclic with consistent expansions, and the decoder checks every block
// number and symbol it derives. A failed check while parsing rejects the
// table; one while decoding marks it broken. Either way its probes fail.

#include <algorithm>
#include <cstring>

#include "position/position.h"
#include "tablebases/probe.h"
#include "tablebases/registry.h"

namespace Brantoxel::Tablebases {

namespace {

// Encoding tables.
int belowDiagonalCode[64];
int triangleCode[64];
int kingPairCode[10][64];  // [triangle code of the first king][second king]
int binomial[6][64];       // [k][n] = n choose k
int pawnSquareCode[64];
int leadPawnBase[6][64];   // [leading pawns][lead square]
int leadPawnCount[6][4];   // [leading pawns][file a..d]

constexpr int UniqueLeadCodes = 31332;
constexpr int KingPairCodes = 462;

bool onDiagonal(Square s) { return rankOf(s) == fileOf(s); }
bool aboveDiagonal(Square s) { return rankOf(s) > fileOf(s); }
Square transpose(Square s) { return Square(((s >> 3) | (s << 3)) & 63); }

uint16_t little16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t little32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// A cursor over the mapping that refuses to step outside it. Once a read
// fails, every later read fails too and returns zeros.
class Cursor {
public:
    Cursor(const uint8_t* mapBase, size_t mapSize, const uint8_t* start)
        : base(mapBase), size(mapSize), pos(size_t(start - mapBase)) {}

    bool ok() const { return !failed; }
    const uint8_t* here() const { return base + pos; }
    size_t offset() const { return pos; }
    void fail() { failed = true; }

    const uint8_t* take(uint64_t n) {
        if (failed || n > size - pos) {
            failed = true;
            return base + pos;
        }
        const uint8_t* p = base + pos;
        pos += size_t(n);
        return p;
    }
    uint8_t byte() { return has(1) ? *take(1) : 0; }
    uint16_t u16() { return has(2) ? little16(take(2)) : 0; }
    uint32_t u32() { return has(4) ? little32(take(4)) : 0; }
    void alignTo(size_t multiple) { take((multiple - pos % multiple) % multiple); }

private:
    bool has(size_t n) {
        if (n > size - pos) failed = true;
        return !failed;
    }

    const uint8_t* base;
    size_t size;
    size_t pos;
    bool failed = false;
};

int leftChild(const TableSection& d, uint32_t sym) {
    const uint8_t* e = d.pairTree + 3 * sym;
    return ((e[1] & 0x0F) << 8) | e[0];
}
int rightChild(const TableSection& d, uint32_t sym) {
    const uint8_t* e = d.pairTree + 3 * sym;
    return (e[2] << 4) | (e[1] >> 4);
}
constexpr int LeafMark = 0xFFF;

// Groups of pieces encoded together and the multiplier of each. Rejects a
// piece list that is not this table's material, since the index arithmetic
// relies on it.
bool computeGroups(const Table& t, TableSection& d, const int order[2], int file) {
    bool pp = t.hasPawns && t.pawnCount[1] > 0;
    int n = t.pieceCount;

    uint8_t tally[16] = {};
    for (int i = 0; i < n; ++i) tally[d.pieces[i] & 15]++;
    if (std::memcmp(tally, t.pieceTally, sizeof tally) != 0) return false;

    int firstLen = t.hasPawns ? 0 : t.hasUniquePieces ? 3 : 2;
    int g = 0;
    d.groupLen[0] = 1;
    for (int i = 1; i < n; ++i) {
        if (--firstLen > 0 || d.pieces[i] == d.pieces[i - 1])
            d.groupLen[g]++;
        else
            d.groupLen[++g] = 1;
    }
    int groups = g + 1;
    d.groupLen[groups] = 0;

    if (t.hasPawns) {
        // Leading pawns first, then (with pawns on both sides) the others.
        if (typeOf(Piece(d.pieces[0])) != Pawn || d.groupLen[0] != tally[d.pieces[0]] || d.groupLen[0] > 5)
            return false;
        if (pp) {
            int second = d.pieces[d.groupLen[0]];
            if (groups < 2 || second != (d.pieces[0] ^ 8) || d.groupLen[1] != tally[second]) return false;
        }
    }
    for (int i = 1; i < groups; ++i)
        if (d.groupLen[i] > 5) return false;

    int next = pp ? 2 : 1;
    int freeSquares = 64 - d.groupLen[0] - (pp ? d.groupLen[1] : 0);
    uint64_t idx = 1;
    bool leadDone = false, secondDone = !pp;
    for (int k = 0; next < groups || k == order[0] || k == order[1]; ++k) {
        if (k == order[0]) {
            d.groupIndex[0] = idx;
            idx *= t.hasPawns ? leadPawnCount[d.groupLen[0]][file] : t.hasUniquePieces ? UniqueLeadCodes : KingPairCodes;
            leadDone = true;
        } else if (k == order[1]) {
            if (!pp) return false;
            d.groupIndex[1] = idx;
            idx *= binomial[d.groupLen[1]][48 - d.groupLen[0]];
            secondDone = true;
        } else {
            d.groupIndex[next] = idx;
            idx *= binomial[d.groupLen[next]][freeSquares];
            freeSquares -= d.groupLen[next];
            next += 1;
        }
    }
    d.groupIndex[groups] = idx;
    return leadDone && secondDone;
}

// Number of values each symbol stands for, minus one, with a check that the
// tree has no cycles and that no symbol exceeds what one byte holds.
bool computeExpansions(TableSection& d) {
    enum : uint8_t { Unvisited, Visiting, Done };
    std::vector<uint8_t> state(d.symbolCount, Unvisited);
    d.expansion.assign(d.symbolCount, 0);

    // Depth-first without recursion: a hostile tree could be deep.
    std::vector<uint32_t> stack;
    for (uint32_t root = 0; root < d.symbolCount; ++root) {
        if (state[root] != Unvisited) continue;
        stack.push_back(root);
        while (!stack.empty()) {
            uint32_t s = stack.back();
            if (rightChild(d, s) == LeafMark) {
                state[s] = Done;
                stack.pop_back();
                continue;
            }
            uint32_t l = uint32_t(leftChild(d, s)), r = uint32_t(rightChild(d, s));
            if (l >= d.symbolCount || r >= d.symbolCount) return false;
            if (state[s] == Unvisited) {
                state[s] = Visiting;
                for (uint32_t c : {r, l}) {
                    if (state[c] == Visiting) return false;
                    if (state[c] == Unvisited) stack.push_back(c);
                }
                continue;
            }
            if (state[s] == Done) {
                stack.pop_back();
                continue;
            }
            if (state[l] != Done || state[r] != Done) return false;
            int length = d.expansion[l] + d.expansion[r] + 1;
            if (length > 255) return false;
            d.expansion[s] = uint8_t(length);
            state[s] = Done;
            stack.pop_back();
        }
    }
    return true;
}

bool readSectionHeader(Cursor& c, TableSection& d) {
    d.flags = c.byte();
    if (d.flags & TableSection::SingleValue) {
        d.minSymLen = c.byte();
        return c.ok();
    }
    int blockLog = c.byte(), spanLog = c.byte();
    // Real tables use small blocks and spans; the bounds keep every shift
    // and product below well-defined.
    if (blockLog > 30 || spanLog > 30) return false;
    d.blockSize = uint64_t(1) << blockLog;
    d.span = uint64_t(1) << spanLog;
    d.sparseIndexCount = (d.tableSize() + d.span - 1) / d.span;
    int padding = c.byte();
    d.numBlocks = c.u32();
    d.blockLengthCount = d.numBlocks + uint32_t(padding);
    if (d.blockLengthCount < d.numBlocks) return false;
    d.maxSymLen = c.byte();
    d.minSymLen = c.byte();
    // The bit reader keeps at least 33 bits ready, so no code may be longer.
    if (d.minSymLen < 1 || d.maxSymLen < d.minSymLen || d.maxSymLen > 32) return false;

    int lengths = d.maxSymLen - d.minSymLen + 1;
    d.lowestSym = c.take(2 * uint64_t(lengths));
    if (!c.ok()) return false;
    d.codeBase.assign(size_t(lengths), 0);
    for (int i = lengths - 2; i >= 0; --i)
        d.codeBase[i] = (d.codeBase[i + 1] + little16(d.lowestSym + 2 * i) - little16(d.lowestSym + 2 * (i + 1))) / 2;
    for (int i = 0; i < lengths; ++i) d.codeBase[i] <<= (64 - i - d.minSymLen) & 63;

    d.symbolCount = c.u16();
    d.pairTree = c.take(3 * uint64_t(d.symbolCount));
    c.take(d.symbolCount & 1);
    if (!c.ok() || d.symbolCount == 0) return false;
    return computeExpansions(d);
}

} // namespace

void initEncodingTables() {
    int code = 0;
    for (Square s = SqA1; s <= SqH8; ++s)
        belowDiagonalCode[s] = rankOf(s) < fileOf(s) ? code++ : 0;

    std::fill(std::begin(triangleCode), std::end(triangleCode), 0);
    const Square triangle[10] = {SqB1, SqC1, SqD1, SqC2, SqD2, SqD3, SqA1, SqB2, SqC3, SqD4};
    for (int t = 0; t < 10; ++t) triangleCode[triangle[t]] = t;

    // Two kings: the first within the a1-d1-d4 triangle, the second anywhere
    // not next to it; placements with both on the diagonal come last.
    int counter = 0;
    struct Pending {
        int t;
        Square s2;
    };
    std::vector<Pending> pending;
    for (int t = 0; t < 10; ++t) {
        Square s1 = triangle[t];
        for (Square s2 = SqA1; s2 <= SqH8; ++s2) {
            if (s2 == s1 || (fileDistance(s1, s2) <= 1 && rankDistance(s1, s2) <= 1)) continue;
            if (onDiagonal(s1) && aboveDiagonal(s2)) continue;
            if (onDiagonal(s1) && onDiagonal(s2))
                pending.push_back({t, s2});
            else
                kingPairCode[t][s2] = counter++;
        }
    }
    for (const Pending& p : pending) kingPairCode[p.t][p.s2] = counter++;

    std::memset(binomial, 0, sizeof binomial);
    binomial[0][0] = 1;
    for (int n = 1; n < 64; ++n)
        for (int k = 0; k <= std::min(5, n); ++k)
            binomial[k][n] = (k > 0 ? binomial[k - 1][n - 1] : 0) + (k < n ? binomial[k][n - 1] : 0);

    int freeCode = 47;
    for (int k = 1; k <= 5; ++k)
        for (int f = 0; f < 4; ++f) {
            int running = 0;
            for (int rank = 1; rank <= 6; ++rank) {
                Square s = makeSquare(f, rank);
                if (k == 1) {
                    pawnSquareCode[s] = freeCode;
                    pawnSquareCode[s ^ 7] = freeCode - 1;
                    freeCode -= 2;
                }
                leadPawnBase[k][s] = running;
                running += binomial[k - 1][pawnSquareCode[s]];
            }
            leadPawnCount[k][f] = running;
        }
}

bool parseTable(Table& t, const uint8_t* data) {
    Cursor c(t.mapping.data, t.mapping.size, data);
    bool pp = t.hasPawns && t.pawnCount[1] > 0;
    int files = t.fileCount(), sides = t.sideCount();

    c.byte();  // split and has-pawns bits: known from the material already
    for (int f = 0; f < files; ++f) {
        for (auto& side : t.sections) side[f] = TableSection{};
        int b0 = c.byte(), b1 = pp ? c.byte() : 0;
        int order[2][2] = {{b0 & 0x0F, pp ? b1 & 0x0F : 15}, {b0 >> 4, pp ? b1 >> 4 : 15}};  // [side][group]
        for (int i = 0; i < t.pieceCount; ++i) {
            int b = c.byte();
            t.sections[0][f].pieces[i] = b & 0x0F;
            t.sections[1][f].pieces[i] = b >> 4;
        }
        if (!c.ok()) return false;
        for (int s = 0; s < sides; ++s) {
            if (!computeGroups(t, t.sections[s][f], order[s], f)) return false;
            // The lookup takes the leading colour from the first section.
            if (t.hasPawns && t.sections[s][f].pieces[0] != t.sections[0][0].pieces[0]) return false;
        }
    }
    c.alignTo(2);

    for (int f = 0; f < files; ++f)
        for (int s = 0; s < sides; ++s)
            if (!readSectionHeader(c, t.sections[s][f])) return false;

    if (t.kind == DtzKind) {
        // With the same pieces on both sides and pawns, a position with Black
        // to move is looked up colour-swapped, so every lookup is for White
        // to move. A section storing Black to move would send each probe on
        // to the replies, and theirs on to theirs, until the stack runs out.
        if (t.key == t.key2 && t.hasPawns)
            for (int f = 0; f < files; ++f)
                if (t.sections[0][f].flags & TableSection::StoresBlackToMove) return false;

        t.valueMap = c.here();
        for (int f = 0; f < files; ++f) {
            TableSection& d = t.sections[0][f];
            if (d.flags & TableSection::MappedValues) {
                if (d.flags & TableSection::WideValueMap) {
                    c.alignTo(2);
                    for (int i = 0; i < 4; ++i) {
                        d.mapStart[i] = uint16_t(size_t(c.here() - t.valueMap) / 2 + 1);
                        c.take(2 * uint64_t(c.u16()));
                    }
                } else {
                    for (int i = 0; i < 4; ++i) {
                        d.mapStart[i] = uint16_t(size_t(c.here() - t.valueMap) + 1);
                        c.take(c.byte());
                    }
                }
            }
        }
        c.alignTo(2);
        t.valueMapEnd = c.here();
    }

    for (int f = 0; f < files; ++f)
        for (int s = 0; s < sides; ++s) {
            TableSection& d = t.sections[s][f];
            d.sparseIndex = c.take(6 * d.sparseIndexCount);
        }
    for (int f = 0; f < files; ++f)
        for (int s = 0; s < sides; ++s) {
            TableSection& d = t.sections[s][f];
            d.blockLengths = c.take(2 * uint64_t(d.blockLengthCount));
        }
    for (int f = 0; f < files; ++f)
        for (int s = 0; s < sides; ++s) {
            TableSection& d = t.sections[s][f];
            c.alignTo(64);
            d.blockData = c.here();
            // The file may end inside the last block, which then reads as
            // zero-padded; every block must at least start inside it. Block
            // sizes are at most 2^30, so the products cannot overflow.
            uint64_t remaining = t.mapping.size - c.offset();
            if (d.numBlocks && uint64_t(d.numBlocks - 1) * d.blockSize >= remaining) c.fail();
            c.take(std::min(remaining, uint64_t(d.numBlocks) * d.blockSize));
            d.mappingEnd = t.mapping.data + t.mapping.size;
        }
    return c.ok();
}

namespace {

// Bytes of the compressed stream; past the end of the mapping they read as
// zero, so a damaged block can never make the decoder read outside it.
uint64_t streamWord(const TableSection& d, uint64_t at, int bytes) {
    uint64_t available = uint64_t(d.mappingEnd - d.blockData);
    uint64_t word = 0;
    for (int i = 0; i < bytes; ++i) word = (word << 8) | (at + i < available ? d.blockData[at + i] : 0);
    return word;
}

// The value at `index` of a section, or -1 when the section's data
// contradicts itself.
int decodeValue(const TableSection& d, uint64_t index) {
    if (d.flags & TableSection::SingleValue) return d.minSymLen;

    uint64_t k = index / d.span;
    if (k >= d.sparseIndexCount) return -1;
    const uint8_t* entry = d.sparseIndex + 6 * k;
    uint32_t block = little32(entry);
    int64_t offset = int64_t(little16(entry + 4)) + int64_t(index % d.span) - int64_t(d.span / 2);
    // The last entries may name a padding block past the data and walk back.
    if (block >= d.blockLengthCount) return -1;

    auto blockLength = [&](uint32_t b) { return int64_t(little16(d.blockLengths + 2 * b)); };
    while (offset < 0) {
        if (block == 0) return -1;
        --block;
        offset += blockLength(block) + 1;
    }
    while (offset > blockLength(block)) {
        offset -= blockLength(block) + 1;
        if (++block >= d.blockLengthCount) return -1;
    }
    if (block >= d.numBlocks) return -1;

    uint64_t at = uint64_t(block) * d.blockSize;
    uint64_t buffer = streamWord(d, at, 8);
    at += 8;
    int bits = 64;
    uint32_t sym;
    for (;;) {
        int len = 0;
        while (buffer < d.codeBase[len]) ++len;  // codeBase ends in 0
        sym = uint32_t((buffer - d.codeBase[len]) >> (64 - len - d.minSymLen)) + little16(d.lowestSym + 2 * len);
        if (sym >= d.symbolCount) return -1;
        if (offset < int64_t(d.expansion[sym]) + 1) break;
        offset -= int64_t(d.expansion[sym]) + 1;
        int consumed = len + d.minSymLen;
        buffer <<= consumed;
        bits -= consumed;
        if (bits <= 32) {
            bits += 32;
            buffer |= streamWord(d, at, 4) << (64 - bits);
            at += 4;
        }
    }
    // Expansions shrink strictly towards the leaves (checked at load).
    while (d.expansion[sym] != 0) {
        uint32_t left = uint32_t(leftChild(d, sym));
        if (offset < int64_t(d.expansion[left]) + 1)
            sym = left;
        else {
            offset -= int64_t(d.expansion[left]) + 1;
            sym = uint32_t(rightChild(d, sym));
        }
    }
    return leftChild(d, sym);
}

// Distance table values come in sub-maps by expected result, possibly through
// the value map, and in units of two plies unless the flags say otherwise.
int mapDistance(Table& t, const TableSection& d, int value, WdlResult expected, bool& bad) {
    static constexpr int SubMap[5] = {1, 3, 0, 2, 0};  // [result + 2]
    if (d.flags & TableSection::MappedValues) {
        bool wide = d.flags & TableSection::WideValueMap;
        uint64_t at = (uint64_t(d.mapStart[SubMap[expected + 2]]) + uint64_t(value)) * (wide ? 2 : 1);
        uint64_t size = uint64_t(t.valueMapEnd - t.valueMap);
        if (at + (wide ? 2 : 1) > size) {
            bad = true;
            return 0;
        }
        value = wide ? little16(t.valueMap + at) : t.valueMap[at];
    }
    if ((expected == Win && !(d.flags & TableSection::WinPlies)) ||
        (expected == Loss && !(d.flags & TableSection::LossPlies)) || expected == CursedWin ||
        expected == BlessedLoss)
        value *= 2;
    return value + 1;
}

} // namespace

namespace {

// The pieces of a position in the table's orientation, leading pawns first.
struct Placement {
    Square squares[7] = {};
    int pieces[7] = {};
    int size = 0;
    int leadPawns = 0;
};

// Collects the leading colour's pawns, the one with the greatest code first,
// and returns the pawn file (a..d, mirrored) whose sections apply.
int collectLeadingPawns(const Position& pos, const Table& t, int colourFlip, int squareFlip, Placement& p) {
    int leadPiece = t.sections[0][0].pieces[0];
    Bitboard lead = pos.pieces(colorOf(Piece(leadPiece ^ colourFlip)), Pawn);
    while (lead) {
        p.squares[p.size] = Square(popLowest(lead) ^ squareFlip);
        p.pieces[p.size++] = leadPiece;
    }
    p.leadPawns = p.size;
    int best = 0;
    for (int i = 1; i < p.leadPawns; ++i)
        if (pawnSquareCode[p.squares[i]] > pawnSquareCode[p.squares[best]]) best = i;
    std::swap(p.squares[0], p.squares[best]);
    return std::min(fileOf(p.squares[0]), 7 - fileOf(p.squares[0]));
}

// Puts the pieces after the leading pawns into the section's order; false
// when the section names a piece the position lacks.
bool orderLikeSection(Placement& p, const TableSection& d) {
    for (int i = p.leadPawns; i < p.size - 1; ++i) {
        int j = i + 1;
        while (j < p.size && p.pieces[j] != d.pieces[i]) ++j;
        if (j < p.size) {
            std::swap(p.pieces[i], p.pieces[j]);
            std::swap(p.squares[i], p.squares[j]);
        } else if (p.pieces[i] != d.pieces[i])
            return false;
    }
    return true;
}

uint64_t pawnLeadIndex(Placement& p) {
    uint64_t idx = uint64_t(leadPawnBase[p.leadPawns][p.squares[0]]);
    std::stable_sort(p.squares + 1, p.squares + p.leadPawns,
                     [](Square a, Square b) { return pawnSquareCode[a] < pawnSquareCode[b]; });
    for (int i = 1; i < p.leadPawns; ++i) idx += uint64_t(binomial[i][pawnSquareCode[p.squares[i]]]);
    return idx;
}

// Without pawns the board has eight symmetries: the leading piece is brought
// into the a1-d1-d4 triangle, and the diagonal decides between the rest.
uint64_t pawnlessLeadIndex(Placement& p, const TableSection& d, bool uniquePieces) {
    if (rankOf(p.squares[0]) > 3)
        for (int i = 0; i < p.size; ++i) p.squares[i] = Square(p.squares[i] ^ 56);
    for (int i = 0; i < d.groupLen[0]; ++i) {
        if (onDiagonal(p.squares[i])) continue;
        if (aboveDiagonal(p.squares[i]))
            for (int j = i; j < p.size; ++j) p.squares[j] = transpose(p.squares[j]);
        break;
    }
    if (!uniquePieces) return uint64_t(kingPairCode[triangleCode[p.squares[0]]][p.squares[1]]);

    Square s0 = p.squares[0], s1 = p.squares[1], s2 = p.squares[2];
    int adj1 = s1 > s0, adj2 = (s2 > s0) + (s2 > s1);
    if (!onDiagonal(s0)) return uint64_t((triangleCode[s0] * 63 + (s1 - adj1)) * 62 + (s2 - adj2));
    if (!onDiagonal(s1)) return uint64_t((6 * 63 + rankOf(s0) * 28 + belowDiagonalCode[s1]) * 62 + s2 - adj2);
    if (!onDiagonal(s2)) return uint64_t(30380 + rankOf(s0) * 196 + (rankOf(s1) - adj1) * 28 + belowDiagonalCode[s2]);
    return uint64_t(31164 + rankOf(s0) * 42 + (rankOf(s1) - adj1) * 6 + (rankOf(s2) - adj2));
}

// Each following group is a combination of the squares its pieces may still
// take. False when a square falls outside them (a damaged section).
bool addFollowingGroups(Placement& p, const TableSection& d, bool pawnsBothSides, uint64_t& idx) {
    int start = d.groupLen[0];
    for (int g = 1; d.groupLen[g]; ++g) {
        int len = d.groupLen[g];
        std::sort(p.squares + start, p.squares + start + len);
        uint64_t code = 0;
        for (int i = 0; i < len; ++i) {
            Square s = p.squares[start + i];
            int smaller = 0;
            for (int j = 0; j < start; ++j) smaller += p.squares[j] < s;
            // The other side's pawns never stand on the first rank.
            int reduced = s - smaller - (pawnsBothSides && g == 1 ? 8 : 0);
            if (reduced < 0) return false;
            code += uint64_t(binomial[i + 1][reduced]);
        }
        idx += code * d.groupIndex[g];
        start += len;
    }
    return true;
}

int rejected(Table& t, ProbeOutcome& outcome) {
    reportCorrupt(t);
    outcome = ProbeFailed;
    return 0;
}

} // namespace

int lookupTable(const Position& pos, Table& t, WdlResult expected, ProbeOutcome& outcome) {
    if (pos.countAll() != t.pieceCount) {
        outcome = ProbeFailed;
        return 0;
    }

    // Tables store the first-named side as White; the other colouring is
    // looked up with colours swapped and ranks mirrored.
    bool symmetricBlack = t.key == t.key2 && pos.sideToMove() == Black;
    bool swapped = pos.materialKey() != t.key || symmetricBlack;
    int colourFlip = swapped ? 8 : 0;
    int squareFlip = swapped ? 56 : 0;
    int side = int(swapped) ^ (pos.sideToMove() == Black ? 1 : 0);

    Placement p{};
    int tableFile = t.hasPawns ? collectLeadingPawns(pos, t, colourFlip, squareFlip, p) : 0;

    if (t.kind == DtzKind && (t.sections[0][tableFile].flags & TableSection::StoresBlackToMove) != side &&
        !(t.key == t.key2 && !t.hasPawns)) {
        outcome = ProbeOtherSide;
        return 0;
    }

    Bitboard leading = 0;
    for (int i = 0; i < p.leadPawns; ++i) leading |= squareBoard(Square(p.squares[i] ^ squareFlip));
    for (Bitboard rest = pos.pieces() & ~leading; rest && p.size < 7;) {
        Square s = popLowest(rest);
        p.squares[p.size] = Square(s ^ squareFlip);
        p.pieces[p.size++] = pos.pieceOn(s) ^ colourFlip;
    }

    const TableSection& d = t.sections[t.kind == WdlKind ? side % 2 : 0][tableFile];
    if (!orderLikeSection(p, d)) return rejected(t, outcome);

    if (fileOf(p.squares[0]) > 3)
        for (int i = 0; i < p.size; ++i) p.squares[i] = Square(p.squares[i] ^ 7);

    uint64_t idx = t.hasPawns ? pawnLeadIndex(p) : pawnlessLeadIndex(p, d, t.hasUniquePieces);
    idx *= d.groupIndex[0];
    if (!addFollowingGroups(p, d, t.hasPawns && t.pawnCount[1] > 0, idx)) return rejected(t, outcome);

    int value = idx < d.tableSize() ? decodeValue(d, idx) : -1;
    bool bad = value < 0;
    if (!bad && t.kind == WdlKind) {
        value -= 2;
        bad = value < Loss || value > Win;
    } else if (!bad)
        value = mapDistance(t, d, value, expected, bad);
    return bad ? rejected(t, outcome) : value;
}

} // namespace Brantoxel::Tablebases
