/*
 * Turns chess positions into fixed-size byte records and back, and stores whole games of them in
 * checksummed shard files that together form one data directory. Records are packed while a game
 * runs, get its result written in afterwards, and go out through writeShard; readShard checks the
 * header, then the records, before returning them. A writer starts with openDataDirectory, which
 * locks, then lists, then claims the directory, because each step relies on the one before.
 * Failures come back as null or false, with a text in the caller's error string where one is
 * taken.
 */
#include "datagen/training_data.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/bitboard.h"
#include "core/random.h"
#include "position/position.h"

namespace Brantoxel::Datagen {

namespace fs = std::filesystem;

namespace {

constexpr char Magic[8] = {'B', 'X', 'T', 'R', 'A', 'I', 'N', '1'};
constexpr int NoEnPassant = 64;

// Shifts rather than a memory copy, so the low byte comes first whatever the host's byte order:
// 0x0102 in 2 bytes is stored as 02 01. Higher bytes of the value that don't fit are dropped.
void putLittle(uint8_t* out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out[i] = uint8_t(value >> (8 * i));
}

uint64_t getLittle(const uint8_t* in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= uint64_t(in[i]) << (8 * i);
    return value;
}

// The gaps in the nibble range, 0, 7, 8 and 15, are refused, so a zero nibble under an occupied
// square marks a bad record.
bool validPiece(int code) { return (code >= 1 && code <= 6) || (code >= 9 && code <= 14); }

std::array<uint8_t, ShardHeaderBytes> encodeHeader(const ShardHeader& h) {
    // Zeroed first, which is what leaves the reserved bytes 56 to 63 at 0.
    std::array<uint8_t, ShardHeaderBytes> bytes{};
    std::memcpy(bytes.data(), Magic, sizeof Magic);
    putLittle(&bytes[8], FormatVersion, 4);
    putLittle(&bytes[12], RecordBytes, 4);
    putLittle(&bytes[16], h.recordCount, 8);
    putLittle(&bytes[24], h.firstGame, 8);
    putLittle(&bytes[32], h.gameCount, 8);
    putLittle(&bytes[40], h.checksum, 8);
    putLittle(&bytes[48], h.seed, 8);
    return bytes;
}

// Reads ShardHeaderBytes from the pointer without a length, so the caller must have filled that
// many.
std::optional<ShardHeader> decodeHeader(const uint8_t* bytes, std::string& error) {
    if (std::memcmp(bytes, Magic, sizeof Magic) != 0) {
        error = "not a training data shard";
        return std::nullopt;
    }
    if (getLittle(&bytes[8], 4) != FormatVersion || getLittle(&bytes[12], 4) != RecordBytes) {
        error = "unsupported format version or record size";
        return std::nullopt;
    }
    ShardHeader h;
    h.recordCount = getLittle(&bytes[16], 8);
    h.firstGame = getLittle(&bytes[24], 8);
    h.gameCount = getLittle(&bytes[32], 8);
    h.checksum = getLittle(&bytes[40], 8);
    h.seed = getLittle(&bytes[48], 8);
    return h;
}

} // namespace

PackedRecord packRecord(const Position& pos, Value score, int ply) {
    PackedRecord record;
    uint8_t* b = record.bytes.data();
    putLittle(b, pos.pieces(), 8);
    int k = 0;
    for (Bitboard occupied = pos.pieces(); occupied; ++k) {
        // Packing and unpacking both take the squares from the lowest up; the nibbles carry no
        // square of their own, so the two loops must keep the same order.
        Square s = popLowest(occupied);
        // The OR needs the record's bytes to start at zero. A white rook (4) at k = 0 and a black
        // pawn (9) at k = 1 make byte 8 0x94.
        b[8 + k / 2] |= uint8_t(pos.pieceOn(s) << (4 * (k & 1)));
    }
    b[24] = uint8_t((pos.sideToMove() == Black ? 1 : 0) | pos.castlingRights() << 1);
    Square ep = pos.enPassantSquare();
    b[25] = uint8_t(ep == SquareNone ? NoEnPassant : ep);
    b[26] = uint8_t(std::min(pos.halfmoveClock(), 255));
    // A placeholder until setResult overwrites the byte; a game never given a result reads back as
    // a draw.
    b[27] = Drawn;
    // Clamped before narrowing, since 40000 cast straight to 16 bits would turn into -25536. A
    // negative score is stored as two's complement, -5 as FB FF, and recordScore restores the
    // sign.
    putLittle(&b[28], uint16_t(int16_t(std::clamp(int(score), -32000, 32000))), 2);
    putLittle(&b[30], uint16_t(std::clamp(ply, 0, 65535)), 2);
    return record;
}

void setResult(PackedRecord& record, GameResult result) { record.bytes[27] = result; }

std::optional<RecordFields> unpackRecord(const PackedRecord& record) {
    const uint8_t* b = record.bytes.data();
    RecordFields f;
    Bitboard occupied = getLittle(b, 8);
    // Checked before the loop because 32 pieces end at byte 23; a 33rd would read its code from
    // the flags in byte 24.
    if (popcount(occupied) > 32) return std::nullopt;
    for (int k = 0; occupied; ++k) {
        Square s = popLowest(occupied);
        int code = (b[8 + k / 2] >> (4 * (k & 1))) & 15;
        if (!validPiece(code)) return std::nullopt;
        f.board[s] = Piece(code);
    }
    // Byte 24 uses five bits: all four rights with Black to move give 31, and anything above that
    // is refused.
    if (b[24] >> 5 || b[25] > NoEnPassant || b[27] > WhiteWins) return std::nullopt;
    f.sideToMove = b[24] & 1 ? Black : White;
    f.castling = b[24] >> 1;
    f.enPassant = b[25] == NoEnPassant ? SquareNone : Square(b[25]);
    f.halfmoveClock = b[26];
    f.result = GameResult(b[27]);
    f.score = Value(recordScore(record));
    f.ply = recordPly(record);
    return f;
}

int RecordFields::pieceCount() const {
    int n = 0;
    for (Piece pc : board) n += pc != NoPiece;
    return n;
}

std::string RecordFields::fen() const {
    std::string text;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            Piece pc = board[makeSquare(file, rank)];
            if (pc == NoPiece) {
                ++empty;
                continue;
            }
            // A run of empty squares is written when a piece ends it or, below, when the rank
            // does, so no 0 ever appears.
            if (empty) text += char('0' + empty);
            empty = 0;
            text += PieceLetters[pc];
        }
        if (empty) text += char('0' + empty);
        if (rank) text += '/';
    }
    text += sideToMove == White ? " w " : " b ";
    std::string rights;
    if (castling & WhiteKingSide) rights += 'K';
    if (castling & WhiteQueenSide) rights += 'Q';
    if (castling & BlackKingSide) rights += 'k';
    if (castling & BlackQueenSide) rights += 'q';
    text += rights.empty() ? "-" : rights;
    text += ' ';
    if (enPassant == SquareNone)
        text += '-';
    else {
        text += char('a' + fileOf(enPassant));
        text += char('1' + rankOf(enPassant));
    }
    // Plies 0 and 1 both give move 1, ply 2 gives move 2.
    text += ' ' + std::to_string(halfmoveClock) + ' ' + std::to_string(1 + ply / 2);
    return text;
}

// The hash depends on the order of the records as well as their bytes; an empty list gives the
// starting constant.
uint64_t checksum(const std::vector<PackedRecord>& records) {
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const PackedRecord& r : records)
        for (uint8_t byte : r.bytes) hash = (hash ^ byte) * 0x100000001b3ULL;
    return hash;
}

bool heldOutGame(uint64_t firstGame, uint64_t gameInShard, double fraction) {
    // The top 53 bits of the hash become a number in [0, 1), so a fraction of 0 holds out nothing
    // and 1 everything. Mixing firstGame first keeps pairs apart that a plain XOR would merge,
    // such as (0, 5) and (4, 1).
    return double(mixBits(mixBits(firstGame) ^ gameInShard) >> 11) * 0x1.0p-53 < fraction;
}

std::string shardFileName(uint64_t firstGame, uint64_t gameCount) {
    char name[64];
    // The widths are minimums: larger numbers print in full, and two 20-digit ones still fit the
    // buffer.
    std::snprintf(name, sizeof name, "shard-%010llu-%06llu.bin", (unsigned long long)firstGame,
                  (unsigned long long)gameCount);
    return name;
}

bool writeShard(const std::string& path, uint64_t firstGame, uint64_t gameCount, uint64_t seed,
                const std::vector<PackedRecord>& records) {
    // Filled by position, so this must follow the field order of ShardHeader.
    ShardHeader h{records.size(), firstGame, gameCount, checksum(records), seed};
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        auto header = encodeHeader(h);
        out.write(reinterpret_cast<const char*>(header.data()), header.size());
        for (const PackedRecord& r : records)
            out.write(reinterpret_cast<const char*>(r.bytes.data()), RecordBytes);
        // Forces buffered bytes out so that a late write error shows in the test below. The
        // enclosing block then closes the stream before the rename.
        out.flush();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code failed;
    std::filesystem::rename(temporary, path, failed);
    return !failed;
}

std::optional<ShardHeader> readShardHeader(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    uint8_t bytes[ShardHeaderBytes];
    if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes)) {
        error = "cannot read a shard header";
        return std::nullopt;
    }
    auto header = decodeHeader(bytes, error);
    if (!header) return std::nullopt;
    std::error_code failed;
    uintmax_t size = std::filesystem::file_size(path, failed);
    // Three records need exactly 64 + 3 * 32 = 160 bytes; a longer file is refused just like a
    // shorter one.
    if (failed || size != ShardHeaderBytes + header->recordCount * RecordBytes) {
        error = "size does not match the record count";
        return std::nullopt;
    }
    return header;
}

std::optional<Shard> readShard(const std::string& path, std::string& error) {
    auto header = readShardHeader(path, error);
    if (!header) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    in.seekg(ShardHeaderBytes);
    Shard shard{*header, std::vector<PackedRecord>(header->recordCount)};
    for (PackedRecord& r : shard.records)
        if (!in.read(reinterpret_cast<char*>(r.bytes.data()), RecordBytes)) {
            error = "truncated";
            return std::nullopt;
        }
    if (checksum(shard.records) != header->checksum) {
        error = "checksum mismatch";
        return std::nullopt;
    }
    return shard;
}

std::optional<std::vector<StoredShard>> storedShards(const std::string& dir, std::string& error) {
    std::vector<StoredShard> shards;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("shard-", 0) != 0) continue;
        // For a name ending in ".bin.tmp" the extension is ".tmp". The prefix test above spares
        // temporary files of other names.
        if (entry.path().extension() == ".tmp") {
            fs::remove(entry.path());
            continue;
        }
        if (entry.path().extension() != ".bin") continue;
        auto header = readShardHeader(entry.path().string(), error);
        if (!header) {
            error = entry.path().string() + ": " + error;
            return std::nullopt;
        }
        shards.push_back({header->firstGame, header->gameCount, header->recordCount});
    }
    // Directory iteration has no set order, and the check below needs ascending first games.
    std::sort(shards.begin(), shards.end(),
              [](const StoredShard& a, const StoredShard& b) { return a.firstGame < b.firstGame; });
    uint64_t next = 0;
    for (const StoredShard& s : shards) {
        // With shards (0, 100 games) and (100, 50 games) next is 150, so one starting at 200 fails
        // and the message names game 150. An empty directory passes with an empty list.
        if (s.firstGame != next) {
            error = dir + ": the shards do not continue each other at game " + std::to_string(next);
            return std::nullopt;
        }
        next += s.gameCount;
    }
    return shards;
}

bool claimDirectory(const std::string& dir, const std::string& manifest, bool haveShards, const std::string& hint,
                    std::string& error) {
    const fs::path path = fs::path(dir) / ManifestName;
    std::ifstream in(path);
    if (!in) {
        if (haveShards) {
            error = dir + " holds shards but no " + ManifestName;
            return false;
        }
        std::ofstream out(path);
        out << manifest;
        if (!out) error = "cannot write " + path.string();
        return bool(out);
    }
    std::stringstream existing;
    existing << in.rdbuf();
    // The whole text is compared, so a manifest differing even in spacing counts as other
    // settings.
    if (existing.str() != manifest) {
        error = dir + " was made with other settings (see " + path.string() + "); " + hint;
        return false;
    }
    return true;
}

std::optional<DataDirectory> openDataDirectory(const std::string& dir, const std::string& manifest,
                                               const std::string& hint, std::string& error) {
    std::error_code failed;
    fs::create_directories(dir, failed);
    // Tests the error code, not the return value, which is also false when the directory already
    // exists.
    if (failed) {
        error = "cannot create " + dir + ": " + failed.message();
        return std::nullopt;
    }
    // Locked before the shards are listed: the listing deletes temporary
    // files, which would be another writer's shards in the making.
    DataDirectory opened;
    const std::string lockPath = (fs::path(dir) / LockName).string();
    const Platform::FileLock::Outcome locked = opened.lock.acquire(lockPath);
    if (locked != Platform::FileLock::Held) {
        error = locked == Platform::FileLock::Busy ? dir + ": another brantoxel-datagen is writing to this directory"
                                                   : "cannot lock " + lockPath;
        return std::nullopt;
    }
    auto shards = storedShards(dir, error);
    // The listing comes first because claimDirectory must know whether shards exist before it may
    // write a new manifest.
    if (!shards || !claimDirectory(dir, manifest, !shards->empty(), hint, error)) return std::nullopt;
    opened.shards = std::move(*shards);
    return opened;
}

} // namespace Brantoxel::Datagen
