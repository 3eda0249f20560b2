// The port clock: virtual by default, real on request; switching keeps the current value so that tick counts
// never jump backwards.
#include "os/kernel/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace port::clock {

namespace {
std::atomic<bool> g_virtual{true};
// Virtual ticks, and the offset that maps real milliseconds onto ticks when the clock is real.
std::atomic<DWORD> g_virtualNow{0};
std::atomic<DWORD> g_realOffset{0};

DWORD realMs() {
    using namespace std::chrono;
    static const auto start = steady_clock::now();
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}
} // namespace

DWORD now() {
    return g_virtual.load() ? g_virtualNow.load() : static_cast<DWORD>(realMs() + g_realOffset.load());
}

void setVirtual(bool isVirtual) {
    if (isVirtual == g_virtual.load())
        return;
    DWORD current = now();
    if (isVirtual)
        g_virtualNow.store(current);
    else
        g_realOffset.store(static_cast<DWORD>(current - realMs()));
    g_virtual.store(isVirtual);
}

bool isVirtual() {
    return g_virtual.load();
}

void advance(DWORD ms) {
    if (g_virtual.load())
        g_virtualNow.fetch_add(ms);
}

void pause(DWORD ms) {
    if (g_virtual.load())
        g_virtualNow.fetch_add(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace port::clock
