#include <gtest/gtest.h>

#include "uci/startup.h"

int main(int argc, char** argv) {
    Brantoxel::initTables();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
