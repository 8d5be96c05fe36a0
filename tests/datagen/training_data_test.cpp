// The record and shard format: what goes in comes out, and damaged shards
// are refused.

#include "datagen/training_data.h"

#include <gtest/gtest.h>

#include "support/game.h"
#include "tablebases/table_files.h"

using namespace Brantoxel;
using namespace Brantoxel::Datagen;

TEST(TrainingRecord, RoundTripKeepsPositionScoreResultAndPly) {
    struct Row {
        const char* fen;
        Value score;
        GameResult result;
    };
    // The rows cover what a record could lose: partial castling rights, an en-passant square, a
    // half-move clock of 99, a high move number, and large scores of either sign.
    const Row rows[] = {
        {StartFen, 31, Drawn},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b Kq - 3 17", -1234, BlackWins},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", 32000, WhiteWins},
        {"8/8/8/8/8/2k5/8/4K2R w - - 99 120", -32000, Drawn},
    };
    for (const Row& row : rows) {
        Testing::Game g(row.fen);
        PackedRecord record = packRecord(g.pos, row.score, g.pos.gamePly());
        // Packing takes no result because a game's outcome is not known while its positions are
        // being recorded; it is filled in afterwards.
        setResult(record, row.result);
        auto fields = unpackRecord(record);
        ASSERT_TRUE(fields) << row.fen;
        // Comparing the FEN text covers the board, side to move, castling, en passant and both
        // counters at once.
        EXPECT_EQ(fields->fen(), g.pos.toFen()) << row.fen;
        EXPECT_EQ(fields->score, row.score) << row.fen;
        EXPECT_EQ(fields->result, row.result) << row.fen;
        EXPECT_EQ(fields->ply, g.pos.gamePly()) << row.fen;
        EXPECT_EQ(fields->pieceCount(), popcount(g.pos.pieces())) << row.fen;
    }
}

TEST(TrainingRecord, BytesThatAreNoPositionAreRefused) {
    Testing::Game g;
    const PackedRecord good = packRecord(g.pos, 0, 0);
    struct Row {
        size_t offset;
        uint8_t value;
        const char* what;
    };
    // The offsets are tied to the record layout and must move with it. Piece codes take four bits:
    // 0x07 puts 7 in the low half of byte 8, 0xF0 puts 15 in the high half of byte 23.
    const Row rows[] = {
        {8, 0x07, "piece code 7"},
        {23, 0xF0, "piece code 15"},
        {24, 0x20, "a flag bit beyond castling"},
        {25, 65, "en-passant square past the board"},
        {27, 3, "result 3"},
    };
    for (const Row& row : rows) {
        // Each row starts from a fresh copy with one byte changed, so a refusal can only be due to
        // that byte.
        PackedRecord bad = good;
        bad.bytes[row.offset] = row.value;
        EXPECT_FALSE(unpackRecord(bad)) << row.what;
    }
}

TEST(TrainingShard, WrittenShardReadsBackAndDamageIsCaught) {
    Testing::ScratchDir dir;
    Testing::Game g;
    std::vector<PackedRecord> records;
    for (const char* move : {"e2e4", "e7e5", "g1f3"}) {
        // The position is packed before the move is played, with scores 0, 10 and 20, so that
        // records read back in the wrong order would show.
        records.push_back(packRecord(g.pos, Value(records.size() * 10), g.pos.gamePly()));
        ASSERT_TRUE(g.play(move));
    }
    const std::string path = dir.file(shardFileName(40, 2));
    EXPECT_EQ(shardFileName(40, 2), "shard-0000000040-000002.bin");
    // Three records go with a game count of 2: the header counts games, and one game can give
    // several records.
    ASSERT_TRUE(writeShard(path, 40, 2, 7, records));
    // After a successful write, nothing may remain under the temporary name.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    std::string error;
    auto shard = readShard(path, error);
    ASSERT_TRUE(shard) << error;
    EXPECT_EQ(shard->header.firstGame, 40u);
    EXPECT_EQ(shard->header.gameCount, 2u);
    EXPECT_EQ(shard->header.seed, 7u);
    ASSERT_EQ(shard->records.size(), records.size());
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(shard->records[i].bytes, records[i].bytes);

    // The intact bytes are kept in memory because the loop below overwrites the file for each kind
    // of damage.
    const std::vector<uint8_t> bytes = Testing::readBytes(path);
    struct Damage {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<uint8_t> flipped = bytes, truncated = bytes, renamed = bytes;
    // Lands among the records and leaves the length alone, so the size check passes and only the
    // checksum can notice it.
    flipped[ShardHeaderBytes + 40] ^= 1;
    truncated.pop_back();
    renamed[0] = 'X';
    const Damage damages[] = {
        {"a record byte flipped", flipped, "checksum mismatch"},
        {"the last byte cut off", truncated, "size does not match the record count"},
        {"another magic", renamed, "not a training data shard"},
    };
    for (const Damage& d : damages) {
        Testing::writeBytes(path, d.bytes);
        EXPECT_FALSE(readShard(path, error)) << d.what;
        // The exact text is compared, so each kind of damage must be caught by its own check. The
        // string is reused, and every failed read has to replace the previous message.
        EXPECT_EQ(error, d.error) << d.what;
    }
}
