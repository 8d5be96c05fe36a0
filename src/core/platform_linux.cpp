// What sets Linux apart from the other systems on the POSIX side
// (platform_posix.cpp): a process reading its own standard input, no fixed
// ceiling on its memory, and one monotonic clock for all its threads.

#include "core/platform.h"

#include <chrono>
#include <iostream>

namespace Brantoxel::Platform {

const char* const SystemName = "Linux";

bool readInputLine(std::string& line) { return bool(std::getline(std::cin, line)); }

size_t memoryCeiling() { return 0; }

int64_t nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace Brantoxel::Platform
