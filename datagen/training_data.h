#pragma once
// The training data format: one 32-byte record per position, gathered into
// shard files of whole games.
//
// Record, little-endian:
//   0  u64  occupancy, bit s for square s (a1 = 0 ... h8 = 63)
//   8  16B  piece codes, one nibble per occupied square in ascending order
//           (the k-th occupied square in the low nibble of byte 8 + k/2 when
//           k is even, the high nibble when odd); codes are Piece values:
//           1..6 white P N B R Q K, 9..14 black; unused nibbles are 0
//   24 u8   bit 0 side to move (1 Black), bits 1..4 castling rights in the
//           order White king side, White queen side, Black king side, Black
//           queen side
//   25 u8   en-passant square, 64 when none
//   26 u8   fifty-move counter, capped at 255
//   27 u8   game result for White: 0 loss, 1 draw, 2 win
//   28 i16  search score for the side to move, in Value units
//   30 u16  game ply of the position
// A position holds at most 32 pieces, so the nibbles always fit. Chess960
// castling keeps only which rights remain, not the rooks' files: enough for
// training, which ignores castling.
//
// Shard: a 64-byte header, then the records.
//   0  "BXTRAIN1"   8  u32 version (1)   12 u32 record size (32)
//   16 u64 records  24 u64 first game    32 u64 game count
//   40 u64 FNV-1a 64 checksum of the record bytes   48 u64 run seed
//   56 u64 reserved (0)
// A shard is written under a temporary name and renamed once complete, so a
// file with the final name is always whole; readers still check the size and
// the checksum.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/platform.h"
#include "core/score.h"
#include "core/types.h"

namespace Brantoxel {
class Position;
}

namespace Brantoxel::Datagen {

constexpr size_t RecordBytes = 32;
constexpr size_t ShardHeaderBytes = 64;
constexpr uint32_t FormatVersion = 1;

enum GameResult : uint8_t { BlackWins = 0, Drawn = 1, WhiteWins = 2 };

struct PackedRecord {
    std::array<uint8_t, RecordBytes> bytes{};
};

// The position as stored; the result is set once the game is over.
PackedRecord packRecord(const Position& pos, Value score, int ply);
void setResult(PackedRecord& record, GameResult result);

// A record read back.
struct RecordFields {
    Piece board[SquareCount] = {};  // [square]
    Color sideToMove = White;
    int castling = 0;  // CastlingRight bits
    Square enPassant = SquareNone;
    int halfmoveClock = 0;
    GameResult result = Drawn;
    Value score = 0;
    int ply = 0;

    int pieceCount() const;
    // Placement, side, castling (as KQkq letters), en passant, clock and a
    // move number derived from the ply.
    std::string fen() const;
};

// Null when the bytes cannot be a position (bad piece code, more than 32
// pieces, bad square or result).
std::optional<RecordFields> unpackRecord(const PackedRecord& record);

uint64_t checksum(const std::vector<PackedRecord>& records);

// The game ply stored in a record. Games are told apart inside a shard by
// it: it grows along a game and falls back when the next one starts.
inline int recordPly(const PackedRecord& r) { return r.bytes[30] | r.bytes[31] << 8; }

// The search score stored in a record, side to move's view.
inline int recordScore(const PackedRecord& r) { return int16_t(r.bytes[28] | r.bytes[29] << 8); }

// Whether game `gameInShard` (counted from 0 by recordPly) of the shard whose
// first game is `firstGame` is held out when a share `fraction` of the games
// is: a hash of the two, so the split is the same on every run over the same
// files, for the trainer and for whatever is measured against it.
bool heldOutGame(uint64_t firstGame, uint64_t gameInShard, double fraction);

struct ShardHeader {
    uint64_t recordCount = 0;
    uint64_t firstGame = 0;
    uint64_t gameCount = 0;
    uint64_t checksum = 0;
    uint64_t seed = 0;
};

// "shard-<first game, 10 digits>-<game count, 6 digits>.bin"
std::string shardFileName(uint64_t firstGame, uint64_t gameCount);

// Writes the shard under "<path>.tmp", flushes it and renames it to `path`;
// false (and no file under `path`) when anything fails.
bool writeShard(const std::string& path, uint64_t firstGame, uint64_t gameCount, uint64_t seed,
                const std::vector<PackedRecord>& records);

struct Shard {
    ShardHeader header;
    std::vector<PackedRecord> records;
};

// Reads and checks a whole shard; on failure returns null and says why.
std::optional<Shard> readShard(const std::string& path, std::string& error);

// Checks the header against the file size only (cheap, for resuming).
std::optional<ShardHeader> readShardHeader(const std::string& path, std::string& error);

struct StoredShard {
    uint64_t firstGame, gameCount, records;
};

// The shards of a data directory, by first game; they must continue each
// other from game 0. Temporary files of an interrupted write are dropped.
std::optional<std::vector<StoredShard>> storedShards(const std::string& dir, std::string& error);

// The manifest a data directory's writer leaves in it ("run.txt"): the text
// that says how its shards were made.
constexpr const char* ManifestName = "run.txt";

// Makes the directory the writer's: writes `manifest` on the first use and
// compares it on every later one. False with a reason (ending in `hint`)
// when the directory was made otherwise, or holds shards and no manifest.
bool claimDirectory(const std::string& dir, const std::string& manifest, bool haveShards, const std::string& hint,
                    std::string& error);

// The file a data directory's writer holds locked while it writes
// ("writer.lock"): two writers would both continue from the same game, and
// the second's start would delete the first's shard in the making. It stays
// behind, empty, once the writer ends; readers take only shard-*.bin and the
// manifest.
constexpr const char* LockName = "writer.lock";

// A data directory ready to take more shards, this process's alone for as
// long as the value lives: its shards so far, and the lock that keeps any
// other writer out.
struct DataDirectory {
    std::vector<StoredShard> shards;
    Platform::FileLock lock;
};

// Creates the directory when missing, locks it and claims it for
// `manifest`. Null with the reason otherwise, having touched nothing in it
// when another writer holds it.
std::optional<DataDirectory> openDataDirectory(const std::string& dir, const std::string& manifest,
                                               const std::string& hint, std::string& error);

} // namespace Brantoxel::Datagen
