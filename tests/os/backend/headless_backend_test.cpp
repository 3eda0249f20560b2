// The headless backend without a script: a wait moves the virtual clock to the next timer, and a wake from
// another thread ends a wait for input, even a wake that came before the wait.
#include "os/backend/headless/headless_backend.h"
#include "os/kernel/clock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(HeadlessBackend, AWaitWithATimerMovesTheVirtualClockToIt) {
    port::HeadlessBackend b;
    EXPECT_FALSE(b.realClock());
    EXPECT_TRUE(port::clock::isVirtual());
    DWORD before = port::clock::now();
    b.waitForInput(250);
    EXPECT_EQ(port::clock::now() - before, 250u);
}

TEST(HeadlessBackend, AWakeEndsTheWaitWhenItComesBeforeOrDuring) {
    port::HeadlessBackend b;
    const DWORD before = port::clock::now();
    b.wake();
    b.waitForInput(INFINITE); // returns: the wake came first
    std::thread t([&b] { b.wake(); });
    b.waitForInput(INFINITE);
    t.join();
    // Waiting for input is not waiting for a timer: the virtual clock stays where it was.
    EXPECT_EQ(port::clock::now(), before);
}

TEST(HeadlessBackend, WithASourceTheSourceGetsTheTimeout) {
    std::vector<DWORD> calls;
    port::HeadlessBackend b([&calls](DWORD t) { calls.push_back(t); });
    DWORD before = port::clock::now();
    b.waitForInput(40);
    b.waitForInput(INFINITE);
    EXPECT_EQ(calls, (std::vector<DWORD>{40, INFINITE}));
    EXPECT_EQ(port::clock::now(), before) << "only the source moves the clock";
}

} // namespace
