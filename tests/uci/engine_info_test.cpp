/*
 * Checks the engine's identity text and the directories derived from the path it was launched
 * with. The version is computed from a compiler-style date, then reused to build the expected
 * identity lines.
 */
#include <gtest/gtest.h>

#include "core/platform.h"
#include "uci/engine_info.h"

using namespace Brantoxel;

TEST(EngineInfo, VersionFromBuildDate) {
    // __DATE__ pads a one-digit day with a space, yet the version keeps two digits for day, month
    // and year: "Dec  5 2026" gives 051226.
    const std::pair<const char*, const char*> rows[] = {
        {"Apr 28 2021", "280421"}, {"Dec  5 2026", "051226"}, {"Jan  1 2000", "010100"}, {"Sep 30 1999", "300999"},
    };
    for (auto [date, version] : rows) EXPECT_EQ(versionFromDate(date), version) << date;
}

TEST(EngineInfo, BothForms) {
    const std::string version = versionFromDate(__DATE__);
    EXPECT_EQ(engineInfo(false), "Brantoxel " + version + " by the Brantoxel developers (see AUTHORS file)");
    EXPECT_EQ(engineInfo(true), "Brantoxel " + version + "\nid author the Brantoxel developers (see AUTHORS file)");
}

// The program directory is where the network file is looked for next to the
// binary, so a path without a directory must still give the working one.
TEST(EngineInfo, LaunchDirectories) {
    // Launch is global, so it is put back at the end for the tests that follow.
    const LaunchInfo saved = Launch;
    const std::string cwd = Platform::currentDirectory();
    // A leading "." becomes the working directory, but "../" stays relative.
    const std::pair<const char*, std::string> rows[] = {
        {"/usr/local/bin/brantoxel", "/usr/local/bin/"},
        {"./build/brantoxel", cwd + "/build/"},
        {"brantoxel", cwd + "/"},
        {"", cwd + "/"},
        {"C:\\engines\\brantoxel.exe", "C:\\engines\\"},
        {"../brantoxel", "../"},
    };
    for (const auto& [path, directory] : rows) {
        captureLaunchInfo(path);
        EXPECT_EQ(Launch.programPath, path);
        EXPECT_EQ(Launch.workingDirectory, cwd);
        EXPECT_EQ(Launch.programDirectory, directory) << path;
    }
    Launch = saved;
}
