// Start-up of the tessarine executable, side by side with a program that only starts the headless port
// (bench_headless_only). Each run spawns the program with an empty script, so it goes from exec to the first
// painted screen, then closes and exits; the time is from posix_spawn to the end of waitpid. The cases:
//
//   BM_HeadlessOnly         the peer: screen, headless backend, script driver, message loop
//   BM_Tessarine            tessarine on a device folder made before timing
//   BM_TessarineFirstStart  tessarine on a fresh device folder every run, so it also makes and seeds the
//   device
//
// each at 96 dpi (240 x 320) and at 192 dpi (480 x 640). After the table the program prints each tessarine
// case's ratio to the peer at the same density and the difference in milliseconds (target: the home screen
// costs no more than 50 ms over the peer). Everything the children write goes under one folder in $TMPDIR
// (/tmp), removed at the end; XDG_DATA_HOME and XDG_RUNTIME_DIR point into it, so nothing of the user's is
// touched.
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr double kTargetMs = 50.0;

// The temporary tree shared by every case: the empty script, the children's data and runtime folders, and
// their device folders.
class Scratch {
public:
    Scratch() {
        root_ = bench::scratchFolder("tess-bench-startup");
        script_ = root_ + "/empty.script";
        std::ofstream(script_).flush();
        const std::string data = root_ + "/data";
        const std::string runtime = root_ + "/runtime";
        std::filesystem::create_directory(data);
        std::filesystem::create_directory(runtime);
        // The runtime folder must be private to its user, like the real one.
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);

        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("XDG_DATA_HOME=", 0) != 0 && entry.rfind("XDG_RUNTIME_DIR=", 0) != 0)
                env_.push_back(entry);
        }
        env_.push_back("XDG_DATA_HOME=" + data);
        env_.push_back("XDG_RUNTIME_DIR=" + runtime);
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    const std::string& root() const { return root_; }
    const std::string& script() const { return script_; }

    // Runs the program with `args` (argv[0] is the program's path) and waits for it. Standard input and
    // output are /dev/null; errors stay on the benchmark's standard error. Returns the exit status, or -1
    // when the program could not be started or did not exit normally.
    int run(const std::vector<std::string>& args) const {
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (const std::string& e : env_)
            envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            std::fprintf(stderr, "bench_startup: cannot start %s: %s\n", argv[0], std::strerror(spawned));
            return -1;
        }
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0)
            if (errno != EINTR)
                return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::string root_;
    std::string script_;
    std::vector<std::string> env_;
};

std::unique_ptr<Scratch>& scratchSlot() {
    static std::unique_ptr<Scratch> slot;
    return slot;
}

Scratch& scratch() {
    std::unique_ptr<Scratch>& slot = scratchSlot();
    if (!slot)
        slot = std::make_unique<Scratch>();
    return *slot;
}

struct ScreenSize {
    std::string width;
    std::string height;
    std::string dpi;
};

// 96 dpi is the 240 x 320 device, 192 dpi its VGA form at 480 x 640.
ScreenSize screenFor(benchmark::State& state) {
    if (state.range(0) == 192)
        return {"480", "640", "192"};
    return {"240", "320", "96"};
}

std::vector<std::string> peerArgs(const ScreenSize& s) {
    return {TESS_BENCH_HEADLESS_ONLY, scratch().script(), s.width, s.height, s.dpi};
}

std::vector<std::string> tessarineArgs(const ScreenSize& s, const std::string& device) {
    return {TESS_BENCH_TESSARINE,
            "--script",
            scratch().script(),
            "--screen",
            s.width + "x" + s.height,
            "--dpi",
            s.dpi,
            "--device",
            device};
}

// One timed run; false (and the case skipped with the reason) when the program failed.
bool timedRun(benchmark::State& state, const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    const int status = scratch().run(args);
    const auto end = std::chrono::steady_clock::now();
    if (status != 0) {
        state.SkipWithError(("exit status " + std::to_string(status) + " from " + args[0]).c_str());
        return false;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    return true;
}

// One untimed run before each case, so that every case starts with the program's pages in the cache.
bool warmUp(benchmark::State& state, const std::vector<std::string>& args) {
    const int status = scratch().run(args);
    if (status != 0) {
        state.SkipWithError(("exit status " + std::to_string(status) + " from " + args[0]).c_str());
        return false;
    }
    return true;
}

// A warm-up run, then the timed runs of the same command.
void runCase(benchmark::State& state, const std::vector<std::string>& args) {
    if (!warmUp(state, args))
        return;
    for (auto _ : state)
        if (!timedRun(state, args))
            break;
}

void BM_HeadlessOnly(benchmark::State& state) {
    runCase(state, peerArgs(screenFor(state)));
}

void BM_Tessarine(benchmark::State& state) {
    const ScreenSize s = screenFor(state);
    // The warm-up run also makes and seeds this density's device folder, outside the timing.
    runCase(state, tessarineArgs(s, scratch().root() + "/device-" + s.dpi));
}

void BM_TessarineFirstStart(benchmark::State& state) {
    const ScreenSize s = screenFor(state);
    const std::string device = scratch().root() + "/first-" + s.dpi;
    std::error_code ignored;
    std::filesystem::remove_all(device, ignored);
    if (!warmUp(state, tessarineArgs(s, device)))
        return;
    const std::vector<std::string> args = tessarineArgs(s, device);
    for (auto _ : state) {
        // The folder of the previous run goes outside the timing, so that every timed run makes a new one.
        std::filesystem::remove_all(device, ignored);
        if (!timedRun(state, args))
            break;
    }
    std::filesystem::remove_all(device, ignored);
}

void configure(benchmark::internal::Benchmark* b) {
    b->Arg(96)->Arg(192)->UseManualTime()->Repetitions(5)->DisplayAggregatesOnly(true)->Unit(
        benchmark::kMillisecond);
}

BENCHMARK(BM_HeadlessOnly)->Apply(configure);
BENCHMARK(BM_Tessarine)->Apply(configure);
BENCHMARK(BM_TessarineFirstStart)->Apply(configure);

// Prints the case's ratio to the peer at the same density and how many milliseconds it adds.
void printRatio(const bench::MedianReporter& reporter, const std::string& label, const std::string& ours,
                const std::string& peer, bool target) {
    const double o = reporter.seconds(ours), p = reporter.seconds(peer);
    if (o <= 0 || p <= 0) {
        std::printf("%-34s (not measured)\n", label.c_str());
        return;
    }
    const double overMs = (o - p) * 1000.0;
    std::printf("%-34s %6.2fx  %+7.1f ms  (%.1f ms against %.1f ms)", label.c_str(), o / p, overMs,
                o * 1000.0, p * 1000.0);
    if (target)
        std::printf("  target <= %.0f ms over: %s", kTargetMs, overMs <= kTargetMs ? "met" : "MISSED");
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    return bench::runMain(argc, argv, {5, true, true}, [](const bench::MedianReporter& reporter) {
        std::printf("\nMedian time per start, as a ratio to the headless-only program at the same screen:\n");
        for (const std::string dpi : {"96", "192"}) {
            const std::string peer = "BM_HeadlessOnly/" + dpi;
            printRatio(reporter, "tessarine, " + dpi + " dpi:", "BM_Tessarine/" + dpi, peer, true);
            printRatio(reporter, "tessarine first start, " + dpi + " dpi:", "BM_TessarineFirstStart/" + dpi,
                       peer, false);
        }
        scratchSlot().reset();
    });
}
