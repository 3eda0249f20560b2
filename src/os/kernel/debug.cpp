// The debug output: standard error under TESS_DEBUG, and a short memory of the last lines.
#include "os/kernel/debug.h"

#include "os/kernel/text.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

namespace {

// `lines` holds finished lines, oldest first, and `partial` the text since the last newline;
// `mutex` guards both.
struct DebugOutput {
    std::mutex mutex;
    std::deque<std::u16string> lines;
    std::u16string partial;
};

DebugOutput& output() {
    static DebugOutput o;
    return o;
}

// The environment is read once, at the first call. The variable only has to exist; its value does
// not matter.
bool toStderr() {
    static const bool enabled = std::getenv("TESS_DEBUG") != nullptr;
    return enabled;
}

} // namespace

void OutputDebugStringW(LPCWSTR text) {
    if (!text)
        return;
    std::u16string_view piece(text, port::wideLength(text));
    DebugOutput& o = output();
    std::lock_guard lock(o.mutex);
    if (toStderr()) {
        std::string utf8 = port::toUtf8(piece);
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
        std::fflush(stderr);
    }
    // A line may arrive over several calls: "ab" and then "c\n" store one line, "abc", without its
    // newline.
    for (WCHAR c : piece) {
        if (c == u'\n') {
            o.lines.push_back(std::move(o.partial));
            // A moved-from string has unspecified content, so it is emptied explicitly.
            o.partial.clear();
            // Lines are added one at a time, so dropping one is enough to keep the limit.
            if (o.lines.size() > port::debug::kKeptLines)
                o.lines.pop_front();
        } else {
            o.partial.push_back(c);
        }
    }
}

namespace port::debug {

// Returns copies made under the lock; an unfinished line comes last.
std::vector<std::u16string> recentLines() {
    DebugOutput& o = output();
    std::lock_guard lock(o.mutex);
    std::vector<std::u16string> out(o.lines.begin(), o.lines.end());
    if (!o.partial.empty())
        out.push_back(o.partial);
    return out;
}

void clearRecentLines() {
    DebugOutput& o = output();
    std::lock_guard lock(o.mutex);
    o.lines.clear();
    o.partial.clear();
}

} // namespace port::debug
