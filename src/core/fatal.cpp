#include "core/fatal.h"

#include <atomic>
#include <cstdlib>
#include <iostream>

namespace Brantoxel {

void fatalError(std::string_view message) {
    std::cerr << message << std::endl;
    fatalExit();
}

void fatalExit() { std::exit(1); }

namespace {
std::atomic<WarningSink> warningSink{nullptr};
}

void setWarningSink(WarningSink sink) { warningSink.store(sink); }

void warn(std::string_view message) {
    if (WarningSink sink = warningSink.load()) sink(message);
}

} // namespace Brantoxel
