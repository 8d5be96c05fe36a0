/*
 * Builds the engine's tables and installs error reporting before any test runs.
 */
#include <gtest/gtest.h>

#include "uci/loaders.h"
#include "eval/init.h"

int main(int argc, char** argv) {
    Brantoxel::initTables();
    Brantoxel::installErrorReporting();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
