// callOnThread, the window system's hand-over on which the session's listener relies: the call runs on the
// target thread when it takes sent messages, and a call given up on never runs later.
#include "os/kernel/kernel.h"
#include "os/user/user.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

struct Target {
    HANDLE queueMade = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE mayPump = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> id{0};
    ~Target() {
        CloseHandle(queueMade);
        CloseHandle(mayPump);
    }
};

// Makes its queue, waits until it may pump, then takes sent messages until its quit message.
DWORD pumpingThread(LPVOID p) {
    auto* t = static_cast<Target*>(p);
    MSG msg{};
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
    t->id = GetCurrentThreadId();
    SetEvent(t->queueMade);
    WaitForSingleObject(t->mayPump, INFINITE);
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    }
    return 0;
}

TEST(CallOnThread, RunsOnTheTargetThreadOrNeverOnceGivenUp) {
    Target target;
    HANDLE thread = CreateThread(nullptr, 0, pumpingThread, &target, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_EQ(WaitForSingleObject(target.queueMade, INFINITE), WAIT_OBJECT_0);

    // The target does not pump yet: the caller gives up, and the call stays undone when it pumps later.
    std::atomic<bool> lateRan{false};
    LRESULT r = 0;
    EXPECT_FALSE(port::user::callOnThread(
        target.id, [&] { return lateRan = true, LRESULT{1}; }, 20, &r));
    SetEvent(target.mayPump);

    std::atomic<DWORD> ranOn{0};
    EXPECT_TRUE(port::user::callOnThread(
        target.id, [&] { return ranOn = GetCurrentThreadId(), LRESULT{77}; }, INFINITE, &r));
    EXPECT_EQ(r, 77);
    EXPECT_EQ(ranOn.load(), target.id.load());
    EXPECT_FALSE(lateRan.load());

    // On the calling thread itself the call runs at once; a thread without a queue takes none.
    EXPECT_TRUE(port::user::callOnThread(
        GetCurrentThreadId(), [] { return LRESULT{5}; }, 0, &r));
    EXPECT_EQ(r, 5);
    EXPECT_FALSE(port::user::callOnThread(
        0xFFFFFF, [] { return LRESULT{5}; }, 0, &r));

    // The receiver claims the call, and the caller's wait ends while the call still runs: giving up then
    // must not win, so the caller waits for the call and reports its result instead of a hang.
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> runs{0};
    bool slowOk = false;
    LRESULT slowResult = 0;
    std::thread caller([&] {
        slowOk = port::user::callOnThread(
            target.id,
            [&] {
                ++runs;
                SetEvent(started);
                WaitForSingleObject(release, INFINITE);
                return LRESULT{42};
            },
            20, &slowResult);
    });
    ASSERT_EQ(WaitForSingleObject(started, INFINITE), WAIT_OBJECT_0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // well past the caller's 20 ms
    SetEvent(release);
    caller.join();
    EXPECT_TRUE(slowOk);
    EXPECT_EQ(slowResult, 42);
    EXPECT_EQ(runs.load(), 1);
    CloseHandle(started);
    CloseHandle(release);

    PostThreadMessageW(target.id, WM_QUIT, 0, 0);
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_FALSE(port::user::callOnThread(
        target.id, [] { return LRESULT{5}; }, 0, &r)); // ended
}

} // namespace
