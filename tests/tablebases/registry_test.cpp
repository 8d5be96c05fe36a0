// Finding and registering tables under the search path.

#include "tablebases/registry.h"

#include <gtest/gtest.h>

#include "position/position.h"
#include "tablebases/probe.h"
#include "tablebases/table_files.h"

using namespace Brantoxel;
using namespace Brantoxel::Tablebases;

namespace {

Key materialKeyOf(const char* code, Color strong) {
    PlyState record;
    Position pos;
    return pos.setFromEndgameCode(code, strong, &record).materialKey();
}

std::string loadAndCapture(const std::string& path) {
    testing::internal::CaptureStdout();
    loadTablebases(path);
    return testing::internal::GetCapturedStdout();
}

void copyTable(const Testing::ScratchDir& dir, const std::string& name) {
    Testing::writeBytes(dir.file(name), Testing::readBytes(Testing::TableDir + "/" + name));
}

} // namespace

TEST(Registry, EmptyPathRegistersNothingAndSaysNothing) {
    for (const char* path : {"", "<empty>"}) {
        loadAndCapture(Testing::TableDir);
        EXPECT_EQ(loadAndCapture(path), "") << path;
        EXPECT_EQ(largestTableSize(), 0);
        EXPECT_EQ(registry.findWdl(materialKeyOf("KRvK", White)), nullptr);
    }
}

TEST(Registry, CountsWinDrawLossFilesOnly) {
    Testing::ScratchDir dir;
    copyTable(dir, "KRvK.rtbw");
    copyTable(dir, "KRvK.rtbz");
    copyTable(dir, "KQvKR.rtbz");  // a distance file alone registers nothing
    EXPECT_EQ(loadAndCapture(dir.path()), "info string Found 1 tablebases\n");
    EXPECT_EQ(largestTableSize(), 3);
    EXPECT_EQ(registry.findWdl(materialKeyOf("KQvKR", White)), nullptr);

    EXPECT_EQ(loadAndCapture(Testing::TableDir), "info string Found 36 tablebases\n");
    EXPECT_EQ(largestTableSize(), 5);
}

TEST(Registry, BothColouringsFindTheSameTable) {
    loadAndCapture(Testing::TableDir);
    for (const char* code : {"KQvKR", "KBNvKN", "KPvKP", "KRvKR"}) {
        WdlTable* asWhite = registry.findWdl(materialKeyOf(code, White));
        ASSERT_NE(asWhite, nullptr) << code;
        EXPECT_EQ(registry.findWdl(materialKeyOf(code, Black)), asWhite) << code;
        EXPECT_NE(registry.findDtz(asWhite->key), nullptr) << code;
    }
    // Identical sides give one key, entered twice into one slot.
    WdlTable* same = registry.findWdl(materialKeyOf("KRvKR", White));
    EXPECT_EQ(same->key, same->key2);
}

TEST(Registry, FirstDirectoryOfThePathWins) {
    Testing::ScratchDir damaged, good;
    std::vector<uint8_t> bytes = Testing::readBytes(Testing::TableDir + "/KRvK.rtbw");
    bytes[0] ^= 1;
    Testing::writeBytes(damaged.file("KRvK.rtbw"), bytes);
    copyTable(good, "KRvK.rtbw");
    copyTable(good, "KQvK.rtbw");  // only in the second directory

    auto probe = [](const char* fen) {
        Testing::ProbePosition p(fen);
        ProbeOutcome outcome;
        queryWdl(p.pos, outcome);
        return outcome;
    };
    EXPECT_EQ(loadAndCapture(damaged.path() + ":" + good.path()), "info string Found 2 tablebases\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(probe("8/8/8/8/8/2k5/8/4K2R w - - 0 1"), ProbeFailed);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(damaged.file("KRvK.rtbw")), std::string::npos);
    EXPECT_EQ(probe("8/8/8/8/8/2k5/8/4K2Q w - - 0 1"), ProbeOk);

    loadAndCapture(good.path() + ":" + damaged.path());
    EXPECT_EQ(probe("8/8/8/8/8/2k5/8/4K2R w - - 0 1"), ProbeOk);
}
