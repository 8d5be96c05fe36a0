// Mapping table files on first use: the size and magic checks, missing
// distance files, and concurrent first probes.

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "tablebases/probe.h"
#include "tablebases/registry.h"
#include "support/death_tests.h"
#include "tablebases/table_files.h"

using namespace Brantoxel;
using namespace Brantoxel::Tablebases;

namespace {

// White has nothing to capture here, so a probe's result rests on the KRvK table alone.
const char* KrkFen = "8/8/8/8/8/2k5/8/4K2R w - - 0 1";

// A directory with KRvK's WDL file replaced by `bytes`.
void loadWithKrk(const Testing::ScratchDir& dir, const std::vector<uint8_t>& bytes) {
    // The file must be in place before the directory is loaded, though its contents are not
    // checked until the first probe.
    Testing::writeBytes(dir.file("KRvK.rtbw"), bytes);
    testing::internal::CaptureStdout();
    loadTablebases(dir.path());
    testing::internal::GetCapturedStdout();
}

} // namespace

TEST(MappingDeathTest, SizeNotSixteenPastWholeBlocksIsFatal) {
    Testing::chooseDeathTestStyle();
    Testing::ScratchDir dir;
    std::vector<uint8_t> bytes = Testing::readBytes(Testing::TableDir + "/KRvK.rtbw");
    // 81 is 64 + 17, one byte more than the accepted remainder of 16.
    bytes.resize(81);
    loadWithKrk(dir, bytes);
    // The probe belongs inside the death statement because it triggers the mapping: the exit then
    // ends the child process, not the test run.
    EXPECT_EXIT(
        {
            Testing::ProbePosition p(KrkFen);
            ProbeOutcome outcome;
            queryWdl(p.pos, outcome);
        },
        testing::ExitedWithCode(1), "Corrupt tablebase file .*/KRvK\\.rtbw");
}

TEST(Mapping, EightyBytesPassTheSizeTestButNotTheParser) {
    Testing::ScratchDir dir;
    std::vector<uint8_t> bytes = Testing::readBytes(Testing::TableDir + "/KRvK.rtbw");
    // 80 is 64 + 16, so the size test passes, and the magic at the front is intact; the header is
    // what gets cut short.
    bytes.resize(80);
    loadWithKrk(dir, bytes);
    Testing::ProbePosition p(KrkFen);
    ProbeOutcome outcome;
    testing::internal::CaptureStderr();
    queryWdl(p.pos, outcome);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Corrupted table in file " + dir.file("KRvK.rtbw") + "\n");
    EXPECT_EQ(outcome, ProbeFailed);

    // Tried once per registry life: no second message.
    testing::internal::CaptureStderr();
    queryWdl(p.pos, outcome);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(outcome, ProbeFailed);
}

TEST(Mapping, MissingDistanceFileFailsOnlyDistanceProbes) {
    Testing::ScratchDir dir;
    loadWithKrk(dir, Testing::readBytes(Testing::TableDir + "/KRvK.rtbw"));
    Testing::ProbePosition p(KrkFen);
    ProbeOutcome outcome;
    EXPECT_EQ(queryWdl(p.pos, outcome), Win);
    EXPECT_EQ(outcome, ProbeOk);
    // A failed distance probe returns 0, the same number as a draw, so only the outcome tells them
    // apart.
    EXPECT_EQ(queryDtz(p.pos, outcome), 0);
    EXPECT_EQ(outcome, ProbeFailed);
}

TEST(Mapping, ThreadsProbingAtOnceMapEachTableOnce) {
    loadTablebases(Testing::TableDir);
    auto vectors = Testing::readTableVectors(Testing::TableDir + "/vectors.tsv");
    // Each thread adds only to its own slot, so the counts need no lock; they are read after the
    // joins.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            // A context per thread keeps the positions apart, leaving the tables as what the
            // threads contend for.
            auto owner = std::make_unique<PositionContext>();
            // Two threads share every vector, so first probes of a table race.
            for (size_t i = size_t(t % 2); i < vectors.size(); i += 2) {
                Testing::ProbePosition p(vectors[i].fen, *owner);
                ProbeOutcome outcome;
                mismatches[t] += queryWdl(p.pos, outcome) != vectors[i].wdl;
            }
        });
    for (auto& th : threads) th.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}
