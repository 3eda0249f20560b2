// What every benchmark program here shares around Google Benchmark: a console reporter that keeps each case's
// median (or its one round), the program's main, the folder for its data, and the line that says how the
// figures were taken (the build, the rounds, the CPU that the run was pinned to).
//
// Cases are named as the library names them without its own suffixes: the function name, then "/" and the
// arguments when there are any ("BM_RedrawMode/mode:0", "BM_Tessarine/96", "parse/S/tessarine").
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

// The console table as the library prints it (in colour only on a terminal, so that it can be kept in a file
// as text), and for each case that did not fail the median of its rounds, or the round itself when it ran
// once: the time per iteration and the user counters (rates such as bytes_per_second).
class MedianReporter : public benchmark::ConsoleReporter {
public:
    MedianReporter();

    void ReportRuns(const std::vector<Run>& runs) override;

    // The real time per iteration in seconds (manual time where the case sets it); 0 when not measured.
    double seconds(const std::string& name) const;
    // A user counter's value; 0 when the case or the counter is not there.
    double counter(const std::string& name, const std::string& counterName) const;
    // The most rounds that any case ran (1 without repetitions).
    std::int64_t rounds() const { return rounds_; }

private:
    struct Figures {
        double seconds = 0;
        std::map<std::string, double> counters;
    };
    std::map<std::string, Figures> figures_;
    std::int64_t rounds_ = 1;
};

// How a program runs its cases when the command line does not say otherwise.
struct RunDefaults {
    int rounds = 0;              // --benchmark_repetitions (0: the library's default of one)
    bool interleave = false;     // with rounds: --benchmark_enable_random_interleaving
    bool aggregatesOnly = false; // with rounds: --benchmark_display_aggregates_only
};

// The whole main: the library started on the command line (with the defaults that it does not override),
// every case run into a MedianReporter, the conditions line after the table, then `summary` with the figures.
// Returns 1 for an argument that the library does not know, else 0.
int runMain(int argc, char** argv, const RunDefaults& defaults,
            const std::function<void(const MedianReporter&)>& summary);

// The CPU that the process is pinned to (taskset -c N), or -1 when it may run on several.
int pinnedCpu();

// "Build: ... Medians of N rounds, pinned to CPU n." (or the advice to pin it), for the line after the table.
void printConditions(const MedianReporter& reporter);

// A new private folder under the system's temporary folder, named after `name`; the program stops with a
// message when none can be made.
std::string scratchFolder(const std::string& name);

} // namespace bench
