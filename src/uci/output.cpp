/*
 * Sends text to standard output under a mutex created on first use. The mutex is not recursive, so
 * a thread already holding it must call `writeLocked`, not `write`.
 */
#include "uci/output.h"

#include <iostream>

namespace Brantoxel::Output {

std::mutex& lock() {
    static std::mutex outputMutex;
    return outputMutex;
}

void writeLocked(std::string_view text) {
    std::cout << text;
    std::cout.flush();
}

void write(std::string_view text) {
    std::lock_guard<std::mutex> guard(lock());
    writeLocked(text);
}

} // namespace Brantoxel::Output
