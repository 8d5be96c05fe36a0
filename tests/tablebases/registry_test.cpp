// Finding and registering tables under the search path.

#include "tablebases/registry.h"
#include "uci/loaders.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "position/position.h"
#include "tablebases/probe.h"
#include "support/death_tests.h"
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
    loadTablebasesReported(path);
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

// Keys that share home slots, inserted so that an entry must give way: every
// key stays findable, a second insertion of a key replaces the first, and a
// key never inserted is not found past the run.
TEST(Registry, CollidingKeysStayFindable) {
    auto hash = std::make_unique<TablebaseRegistry>();
    std::vector<WdlTable> wdl(4);
    std::vector<DtzTable> dtz(4);
    const Key homeFive = 5, homeSix = 6;
    const Key keys[4] = {homeSix | 1 << 12, homeFive | 1 << 12, homeFive | 2 << 12, homeSix | 2 << 12};
    for (int i = 0; i < 4; ++i) hash->add(keys[i], &wdl[i], &dtz[i]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(hash->findWdl(keys[i]), &wdl[i]) << i;
        EXPECT_EQ(hash->findDtz(keys[i]), &dtz[i]) << i;
    }
    EXPECT_EQ(hash->findWdl(homeFive | 3 << 12), nullptr);
    EXPECT_EQ(hash->findWdl(homeSix | 3 << 12), nullptr);

    // The first key was pushed along by the third; entering it again still
    // lands on it.
    hash->add(keys[0], &wdl[3], nullptr);
    EXPECT_EQ(hash->findWdl(keys[0]), &wdl[3]);
    EXPECT_EQ(hash->findDtz(keys[0]), nullptr);
    EXPECT_EQ(hash->findWdl(keys[3]), &wdl[3]);
    EXPECT_EQ(hash->findDtz(keys[3]), &dtz[3]);
}

TEST(RegistryDeathTest, FullHashIsFatal) {
    Testing::chooseDeathTestStyle();
    auto hash = std::make_unique<TablebaseRegistry>();
    WdlTable wdl;
    // Every key at home slot 0: all slots fill; one more has nowhere to go.
    for (Key i = 1; i <= TablebaseRegistry::SlotCount; ++i) hash->add(i << 12, &wdl, nullptr);
    EXPECT_EQ(hash->findWdl(Key(TablebaseRegistry::SlotCount) << 12), &wdl);
    EXPECT_EXIT(hash->add(Key(TablebaseRegistry::SlotCount + 1) << 12, &wdl, nullptr), testing::ExitedWithCode(1),
                "TB hash table size too low!");
}
