#pragma once
// Death tests of code that may have started threads run in a fresh copy of
// the test program ("threadsafe"). Under an emulator that copy cannot be
// started (the host does not execute the build's programs), so there the
// child is a plain fork of the test, which these tests' code allows: none of
// them has a thread running when it forks.

#include <gtest/gtest.h>

namespace Brantoxel::Testing {

inline void chooseDeathTestStyle() {
#if defined(BRANTOXEL_EMULATOR)
    GTEST_FLAG_SET(death_test_style, "fast");
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
}

} // namespace Brantoxel::Testing
