// Implements the pending open-file answer (file_answer.h).
#include "os/shell/file_answer.h"

#include <mutex>

namespace port::shell {

namespace {
std::mutex g_mutex;
std::optional<FileAnswer> g_answer;
} // namespace

void setFileAnswer(FileAnswer answer) {
    std::lock_guard lock(g_mutex);
    g_answer = std::move(answer);
}

std::optional<FileAnswer> takeFileAnswer() {
    std::lock_guard lock(g_mutex);
    std::optional<FileAnswer> answer = std::move(g_answer);
    // Moving from an optional leaves it engaged with a moved-from value; without the reset the
    // next dialog would take that remainder as an answer.
    g_answer.reset();
    return answer;
}

} // namespace port::shell
