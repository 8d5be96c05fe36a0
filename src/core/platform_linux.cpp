// What sets Linux apart from the other systems on the POSIX side
// (platform_posix.cpp): a process reading its own standard input, and no
// fixed ceiling on its memory.

#include "core/platform.h"

#include <iostream>

namespace Brantoxel::Platform {

const char* const SystemName = "Linux";

bool readInputLine(std::string& line) { return bool(std::getline(std::cin, line)); }

size_t memoryCeiling() { return 0; }

} // namespace Brantoxel::Platform
