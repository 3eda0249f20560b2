// The debug output: OutputDebugStringW. Text goes to standard error when the environment variable TESS_DEBUG
// is set, and the last lines are kept in memory in every case so that tests can read what was written.
#pragma once

#include "os/kernel/types.h"

#include <string>
#include <vector>

void OutputDebugStringW(LPCWSTR text);

namespace port::debug {

// The most recent complete lines (without their line breaks), oldest first, followed by the line still being
// written when it is not empty. At most `kKeptLines` complete lines are kept.
constexpr std::size_t kKeptLines = 256;
std::vector<std::u16string> recentLines();
void clearRecentLines();

} // namespace port::debug
