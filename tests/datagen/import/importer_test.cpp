// PGN files into shards: the records of the fixture's games field by field,
// the games skipped and why, compressed files and tar bundles, and a second
// import over the same files.

#include "datagen/import/importer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tablebases/table_files.h"

using namespace Brantoxel;
using namespace Brantoxel::Datagen;

namespace {

const std::string Fixtures = std::string(BRANTOXEL_TEST_DATA) + "/pgn/";

ImportSummary importInto(const std::string& dir, const std::vector<std::string>& inputs, uint64_t perShard = 1000) {
    std::string error;
    std::optional<ImportSummary> summary = runImport({dir, perShard}, inputs, error);
    EXPECT_TRUE(summary) << error;
    return summary.value_or(ImportSummary{});
}

std::vector<RecordFields> recordsOf(const std::string& dir) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".bin") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    std::vector<RecordFields> out;
    for (const std::string& file : files) {
        std::string error;
        std::optional<Shard> shard = readShard(file, error);
        EXPECT_TRUE(shard) << error;
        if (shard)
            for (const PackedRecord& r : shard->records) out.push_back(unpackRecord(r).value());
    }
    return out;
}

uint64_t skipped(const ImportSummary& s, SkipReason r) { return s.skipped[size_t(r)]; }

} // namespace

TEST(Importer, RecordsOfTheFixtureAndTheGamesItSkips) {
    Testing::ScratchDir dir;
    const ImportSummary s = importInto(dir.path(), {Fixtures + "import.pgn"});
    EXPECT_EQ(s.gamesRead, 10u);
    EXPECT_EQ(s.imported, 4u);
    for (SkipReason r : {SkipReason::Unparsable, SkipReason::BadSetUp, SkipReason::Variant, SkipReason::IllegalMove,
                         SkipReason::NoResult, SkipReason::NoScores})
        EXPECT_EQ(skipped(s, r), 1u) << skipReasonText(r);
    EXPECT_TRUE(s.unreadable.empty());

    // Game 1: the book move and the two captures are left out; game 2
    // starts from its FEN; game 3 is Chess960 with castling kept; in game 4
    // the mate scores are left out.
    struct Expected {
        const char* fen;
        int score;
        GameResult result;
    };
    const Expected expected[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 64, WhiteWins},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", -53, WhiteWins},
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", 74, WhiteWins},
        {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 85, WhiteWins},
        {"r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3", -81, WhiteWins},
        {"r1bqkbnr/1pp2ppp/p1p5/4p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 5", 33, WhiteWins},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", -43, BlackWins},
        {"rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", 66, BlackWins},
        {"rnbqkbnr/pp1ppppp/8/2p5/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", -60, BlackWins},
        {"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRKRN w KQkq - 0 1", 22, Drawn},
        {"bqnbrkrn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRRKN b kq - 1 1", -12, Drawn},
        {"bqnbrrkn/pppppppp/8/8/8/8/PPPPPPPP/BQNBRRKN w - - 2 2", 43, Drawn},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 43, WhiteWins},
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", -43, WhiteWins},
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", 22, WhiteWins},
    };
    const std::vector<RecordFields> records = recordsOf(dir.path());
    ASSERT_EQ(records.size(), std::size(expected));
    EXPECT_EQ(s.positions, records.size());
    for (size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].fen(), expected[i].fen) << i;
        EXPECT_EQ(records[i].score, expected[i].score) << i;
        EXPECT_EQ(records[i].result, expected[i].result) << i;
    }
}

TEST(Importer, ReadsCompressedFilesTarBundlesAndDirectories) {
    Testing::ScratchDir dir;
    // bundle.tar: games 1-2 of the fixture bz2-compressed and game 3 plain,
    // beside a member that is no PGN; single.pgn.bz2: game 4;
    // broken.pgn.bz2: cut short, so none of its games count.
    const ImportSummary s = importInto(dir.path(), {Fixtures});
    EXPECT_EQ(s.imported, 4u);
    EXPECT_EQ(s.positions, 15u);
    ASSERT_EQ(s.unreadable.size(), 1u);
    EXPECT_NE(s.unreadable[0].find("broken.pgn.bz2"), std::string::npos) << s.unreadable[0];
    // The fixture's games come twice: in import.pgn and in the bundles.
    EXPECT_EQ(skipped(s, SkipReason::Duplicate), 4u);

    Testing::ScratchDir bundleOnly;
    const ImportSummary b = importInto(bundleOnly.path(), {Fixtures + "bundle.tar", Fixtures + "single.pgn.bz2"});
    EXPECT_EQ(b.gamesRead, 4u);
    EXPECT_EQ(b.imported, 4u);
    EXPECT_EQ(recordsOf(bundleOnly.path()).size(), 15u);
}

TEST(Importer, ASecondImportAddsNothingAndShardsContinue) {
    Testing::ScratchDir dir;
    importInto(dir.path(), {Fixtures + "bundle.tar"}, 2);
    const ImportSummary again = importInto(dir.path(), {Fixtures + "import.pgn"}, 2);
    EXPECT_EQ(again.imported, 1u);  // only game 4 is new
    EXPECT_EQ(skipped(again, SkipReason::Duplicate), 3u);
    EXPECT_EQ(recordsOf(dir.path()).size(), 15u);
    std::string error;
    std::optional<std::vector<StoredShard>> shards = storedShards(dir.path(), error);
    ASSERT_TRUE(shards) << error;
    EXPECT_EQ(shards->size(), 3u);  // games 0-1, 2, 3

    // A list of identities whose shard never got written is dropped, and
    // its games come in again.
    std::filesystem::remove(std::filesystem::path(dir.path()) / shardFileName(3, 1));
    EXPECT_EQ(importInto(dir.path(), {Fixtures + "import.pgn"}, 2).imported, 1u);
}

TEST(Importer, RefusesADirectoryOfSelfPlayData) {
    Testing::ScratchDir dir;
    {
        std::ofstream manifest(std::filesystem::path(dir.path()) / "run.txt");
        manifest << "format 1\nseed 1\n";
    }
    std::string error;
    EXPECT_FALSE(runImport({dir.path(), 1000}, {Fixtures + "import.pgn"}, error));
    EXPECT_NE(error.find("directory of its own"), std::string::npos) << error;
}
