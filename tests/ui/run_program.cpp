// Implements runTessarine and TempDir (run_program.h) with fork and exec; the child's output goes to files so
// that a large dump can never block it.
#include "ui/run_program.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pty.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace ui_test {

namespace {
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
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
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
    for (;;) {
        ssize_t n = ::read(master, buf, sizeof buf);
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

} // namespace ui_test
