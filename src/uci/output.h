#pragma once
// One process-wide lock for standard output: every message is composed first
// and then written and flushed whole while the lock is held, so lines from
// different threads never interleave.

#include <mutex>
#include <string_view>

namespace Brantoxel::Output {

std::mutex& lock();

// Writes the text as it is (callers end it with "\n") and flushes.
void write(std::string_view text);

// Same, for a caller already holding lock().
void writeLocked(std::string_view text);

} // namespace Brantoxel::Output
