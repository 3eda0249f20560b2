// The benchmarks' shared reporter, main, pinning and scratch folder (bench_support.h).
#include "support/bench_support.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace bench {

namespace {

// Only the function and argument parts go into the key, so a case declared with Repetitions(7) is
// still found under its plain name, such as BM_LsLong.
std::string caseName(const benchmark::BenchmarkReporter::Run& run) {
    return run.run_name.args.empty() ? run.run_name.function_name
                                     : run.run_name.function_name + "/" + run.run_name.args;
}

// Compares only the flag's length, so "--benchmark_repetitions=3" matches
// "--benchmark_repetitions" whatever its value.
bool hasFlag(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
            return true;
    return false;
}

} // namespace

MedianReporter::MedianReporter() : ConsoleReporter(::isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        // With repetitions the separate rounds arrive as iteration runs too; they are passed over
        // so that only the median fills the case's entry.
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        if (run.error_occurred || run.iterations <= 0 || !(median || single))
            continue;
        rounds_ = std::max<std::int64_t>(rounds_, run.repetitions);
        Figures& f = figures_[caseName(run)];
        // The adjusted time is in the case's own unit, so it is divided back to seconds: 12.5 ms /
        // 1000 = 0.0125 s. Cases with different units can then be set against each other.
        f.seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto& [name, c] : run.counters)
            f.counters[name] = c.value;
    }
    // The table gets every run handed in; the filter above limits only the figures kept for the
    // summary.
    ConsoleReporter::ReportRuns(runs);
}

double MedianReporter::seconds(const std::string& name) const {
    const auto f = figures_.find(name);
    return f == figures_.end() ? 0 : f->second.seconds;
}

double MedianReporter::counter(const std::string& name, const std::string& counterName) const {
    const auto f = figures_.find(name);
    if (f == figures_.end())
        return 0;
    const auto c = f->second.counters.find(counterName);
    return c == f->second.counters.end() ? 0 : c->second;
}

int runMain(int argc, char** argv, const RunDefaults& defaults,
            const std::function<void(const MedianReporter&)>& summary) {
    // Rounds interleaved with their peers where a program asks for it, so that a burst of load on the machine
    // falls on both sides of a ratio; the command line may ask for others.
    std::vector<char*> args(argv, argv + argc);
    // args will hold pointers into these three strings, so they have to outlive the call to
    // Initialize.
    std::string rounds = "--benchmark_repetitions=" + std::to_string(defaults.rounds);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string aggregates = "--benchmark_display_aggregates_only=true";
    // The other two defaults depend on this one: a repetitions flag on the command line, or
    // defaults.rounds of 0, leaves all three out.
    if (defaults.rounds > 0 && !hasFlag(argc, argv, "--benchmark_repetitions")) {
        args.push_back(rounds.data());
        if (defaults.interleave && !hasFlag(argc, argv, "--benchmark_enable_random_interleaving"))
            args.push_back(interleave.data());
        if (defaults.aggregatesOnly && !hasFlag(argc, argv, "--benchmark_display_aggregates_only"))
            args.push_back(aggregates.data());
    }
    // Counted before the closing null is added, so that the null ends the array as in argv without
    // passing for an argument.
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    // Initialize has taken out the flags it knows and lowered count, so whatever is left after the
    // program's name is unknown.
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Printed only after the run, because the reporter learns the number of rounds from the
    // results.
    printConditions(reporter);
    if (summary)
        summary(reporter);
    benchmark::Shutdown();
    return 0;
}

int pinnedCpu() {
    cpu_set_t set;
    // A mask of several CPUs and a failed call both give -1, so the conditions line then says that
    // the run was not pinned.
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) != 1)
        return -1;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            return cpu;
    return -1;
}

void printConditions(const MedianReporter& reporter) {
    const int cpu = pinnedCpu();
    std::printf("\nBuild: %s. Medians of %lld rounds, ", TESS_BENCH_BUILD,
                static_cast<long long>(reporter.rounds()));
    if (cpu >= 0)
        std::printf("pinned to CPU %d.\n", cpu);
    else
        std::printf("not pinned to one CPU (run under taskset -c N for comparable figures).\n");
}

std::string scratchFolder(const std::string& name) {
    // mkdtemp replaces the six X's in this string itself, so the pattern returned below is the
    // real folder's path. Removing the folder is left to the caller.
    std::string pattern = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        std::fprintf(stderr, "%s: cannot make a folder in %s: %s\n", name.c_str(),
                     std::filesystem::temp_directory_path().c_str(), std::strerror(errno));
        std::exit(1);
    }
    return pattern;
}

} // namespace bench
