// Implements runTessarine and TempDir (run_program.h) with fork and exec; the child's output goes to files so
// that a large dump can never block it. Every wait on the child is bounded: a program that hangs fails the
// test (and is killed) instead of hanging the suite.
#include "ui/run_program.h"

#include "support/stopped_child.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ui_test {

namespace {

using Clock = std::chrono::steady_clock;
// How long the test waits for the program's output or its end; far beyond any run that works.
constexpr auto kBound = std::chrono::seconds(120);

// read(2) that waits at most until `deadline`; -1 with errno ETIMEDOUT (and a failure of the test) when
// nothing came in time.
ssize_t readBefore(int fd, char* buf, std::size_t size, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            ADD_FAILURE() << "the program wrote nothing for " << kBound.count() << " s";
            errno = ETIMEDOUT;
            return -1;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready < 0 && errno != EINTR)
            return -1;
        if (ready > 0)
            return ::read(fd, buf, size);
    }
}

std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
} // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tess-ui-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()))
        dir_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!dir_.empty())
        std::filesystem::remove_all(dir_, ec);
}

std::string TempDir::path(const std::string& name) const {
    return dir_ + "/" + name;
}

std::string TempDir::write(const std::string& name, const std::string& text) const {
    std::string p = path(name);
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

namespace {
std::vector<std::string> commandLine(const std::vector<std::string>& args) {
    // Runs without --device make their default device in a data folder of the test's own (removed when the
    // test ends), never in the user's.
    static const TempDir data;
    ::setenv("XDG_DATA_HOME", data.path("").c_str(), 1);
    // The copies of the program meet in a runtime folder: the test's own, not the user's.
    ::setenv("XDG_RUNTIME_DIR", data.path("").c_str(), 1);
    std::vector<std::string> argv{TESSARINE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

[[noreturn]] void execTessarine(std::vector<std::string> argv) {
    std::vector<char*> cargv;
    for (std::string& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    // Never a window: the whole-program tests run headless even on a desktop.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::execv(cargv[0], cargv.data());
    ::_exit(127);
}

int waitFor(pid_t pid) {
    const auto deadline = Clock::now() + kBound;
    int wstatus = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &wstatus, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return -1;
        if (Clock::now() >= deadline) {
            ADD_FAILURE() << "the program did not end within " << kBound.count() << " s; killed";
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}
} // namespace

ProgramRun runTessarineOnTerminal(const std::vector<std::string>& args, const std::string& input) {
    ProgramRun run;
    int master = -1;
    std::vector<std::string> argv = commandLine(args);
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0)
        execTessarine(argv);
    if (pid < 0)
        return run;
    // A terminal in canonical mode takes the input a line at a time; Ctrl-D at the start of a line ends it.
    std::string typed = input + "\x04";
    (void)!::write(master, typed.data(), typed.size());
    char buf[4096];
    const auto deadline = Clock::now() + kBound;
    for (;;) {
        ssize_t n = readBefore(master, buf, sizeof buf, deadline);
        if (n > 0) {
            run.out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        // EIO: the program has closed its side of the terminal.
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    ::close(master);
    run.status = waitFor(pid);
    return run;
}

ProgramRun runTessarine(const std::vector<std::string>& args, const std::string& input) {
    TempDir io;
    const std::string in = io.write("stdin", input);
    const std::string out = io.path("stdout");
    const std::string err = io.path("stderr");

    ProgramRun run;
    std::vector<std::string> argv = commandLine(args);
    pid_t pid = ::fork();
    if (pid == 0) {
        int fi = ::open(in.c_str(), O_RDONLY);
        int fo = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int fe = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fi < 0 || fo < 0 || fe < 0)
            ::_exit(126);
        ::dup2(fi, 0);
        ::dup2(fo, 1);
        ::dup2(fe, 2);
        execTessarine(argv);
    }
    if (pid < 0)
        return run;
    run.status = waitFor(pid);
    run.out = readAll(out);
    run.err = readAll(err);
    return run;
}

RunningProgram::RunningProgram(const std::vector<std::string>& args) {
    static const TempDir io;
    static int count = 0;
    errPath_ = io.path("stderr-" + std::to_string(++count));
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
        return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        ::close(in[0]);
        ::close(in[1]);
        return;
    }
    std::vector<std::string> argv = commandLine(args);
    pid_t pid = ::fork();
    if (pid == 0) {
        // A group of its own, so that a copy that a test stops is not hung up on (SIGHUP) when the test's
        // group loses its last tie to the rest of the session, as when the shell that started the run in
        // the background ends first. Both sides set it, so that it holds whichever runs first.
        ::setpgid(0, 0);
        int fe = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fe < 0)
            ::_exit(126);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(fe, 2);
        execTessarine(argv);
    }
    ::close(in[0]);
    ::close(out[1]);
    if (pid < 0) {
        ::close(in[1]);
        ::close(out[0]);
        return;
    }
    ::setpgid(pid, pid);
    pid_ = pid;
    in_ = in[1];
    out_ = out[0];
}

RunningProgram::~RunningProgram() {
    // A copy that a failed test left stopped could not end.
    resume();
    if (pid_ > 0)
        (void)finish();
}

void RunningProgram::stop() {
    ASSERT_GT(pid_, 0);
    ASSERT_TRUE(tess::test::stopChild(pid_));
}

void RunningProgram::resume() {
    if (pid_ > 0)
        ::kill(pid_, SIGCONT);
}

void RunningProgram::send(const std::string& commands) {
    if (in_ >= 0)
        (void)!::write(in_, commands.data(), commands.size());
}

std::string RunningProgram::readDump() {
    static const std::string kEnd = "\n}\n";
    const auto deadline = Clock::now() + kBound;
    for (;;) {
        std::size_t end = pending_.find(kEnd);
        if (end != std::string::npos) {
            std::string dump = pending_.substr(0, end + kEnd.size());
            pending_.erase(0, end + kEnd.size());
            return dump;
        }
        char buf[4096];
        ssize_t n = out_ >= 0 ? readBefore(out_, buf, sizeof buf, deadline) : 0;
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return {};
        pending_.append(buf, static_cast<std::size_t>(n));
    }
}

ProgramRun RunningProgram::finish() {
    ProgramRun run;
    if (pid_ <= 0)
        return run;
    if (in_ >= 0)
        ::close(in_);
    in_ = -1;
    char buf[4096];
    const auto deadline = Clock::now() + kBound;
    for (;;) {
        ssize_t n = readBefore(out_, buf, sizeof buf, deadline);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        pending_.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out_);
    out_ = -1;
    run.status = waitFor(pid_);
    pid_ = -1;
    run.out = std::move(pending_);
    run.err = readAll(errPath_);
    return run;
}

} // namespace ui_test
