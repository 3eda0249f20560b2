// Stopping a child process from a test, and knowing that it has stopped before the test goes on.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

#include <sys/types.h>
#include <sys/wait.h>

namespace tess::test {

// Sends SIGSTOP to child `pid` and returns once the child has stopped: the signal only asks for it, and each
// of the child's threads stops when it next runs. The child should lead a process group of its own, so that
// nothing hangs up on it (SIGHUP) while it is stopped when the test's group loses its ties to the session.
inline ::testing::AssertionResult stopChild(pid_t pid) {
    if (::kill(pid, SIGSTOP) != 0)
        return ::testing::AssertionFailure() << "cannot stop " << pid << ": errno " << errno;
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid, &status, WUNTRACED)) < 0 && errno == EINTR) {
    }
    if (got != pid || !WIFSTOPPED(status))
        return ::testing::AssertionFailure() << "child " << pid << " did not stop (status " << status << ")";
    return ::testing::AssertionSuccess();
}

} // namespace tess::test
