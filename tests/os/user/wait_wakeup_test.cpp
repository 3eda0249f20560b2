// The window thread's dispatching wait on a backend that waits for input itself (a window on the desktop):
// the end of a worker and a message from another thread must each end the backend's wait through its wake-up
// at once, never through the time-out that the wait was given.
#include "os/backend/screen.h"
#include "os/kernel/kernel.h"
#include "os/user/user.h"
#include "os/user/window_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A backend on the real clock whose wait for input ends on wake() or on its time-out, and says which.
struct WakingBackend : port::Backend {
    struct Log {
        std::mutex mutex;
        std::condition_variable changed;
        bool woken = false;
        int waits = 0;
        int wakeUps = 0;
        int timeouts = 0;
    };
    explicit WakingBackend(Log& l) : log(l) {}
    Log& log;

    void present(const RECT&) override {}
    void waitForInput(DWORD timeoutMs) override {
        std::unique_lock lock(log.mutex);
        ++log.waits;
        log.changed.notify_all();
        const auto limit =
            timeoutMs == INFINITE ? std::chrono::hours(1) : std::chrono::milliseconds(timeoutMs);
        if (log.changed.wait_for(lock, limit, [&] { return log.woken; }))
            ++log.wakeUps;
        else
            ++log.timeouts;
        log.woken = false;
    }
    void wake() override {
        std::lock_guard lock(log.mutex);
        log.woken = true;
        log.changed.notify_all();
    }
    bool realClock() const override { return true; }
};

struct WaitWakeUp : ::testing::Test {
    WakingBackend::Log log;
    void SetUp() override {
        port::user::claimInputThread();
        ASSERT_TRUE(port::user::isInputThread());
        port::Screen::get().setBackend(std::make_unique<WakingBackend>(log));
    }
    void TearDown() override { port::Screen::get().setBackend(nullptr); }

    // Blocks until the window thread has entered the backend's wait.
    void untilWaiting() {
        std::unique_lock lock(log.mutex);
        log.changed.wait(lock, [&] { return log.waits > 0; });
    }
};

// The wait is given a long time-out: it must end for the reason that came first, and the backend's wait must
// have ended by its wake-up.
constexpr DWORD kLongWait = 600000;

TEST_F(WaitWakeUp, AWorkerThatEndsEndsTheBackendsWaitAtOnce) {
    struct Start {
        WaitWakeUp* test;
    } start{this};
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            static_cast<Start*>(p)->test->untilWaiting();
            return 7;
        },
        &start, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &worker, kLongWait, QS_ALLINPUT, MWMO_INPUTAVAILABLE),
              WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(worker, &code));
    EXPECT_EQ(code, 7u);
    CloseHandle(worker);
    std::lock_guard lock(log.mutex);
    EXPECT_GE(log.waits, 1);
    EXPECT_GE(log.wakeUps, 1);
    EXPECT_EQ(log.timeouts, 0);
}

TEST_F(WaitWakeUp, AMessagePostedMeanwhileEndsTheBackendsWaitAtOnce) {
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const DWORD self = GetCurrentThreadId();
    std::thread poster([&] {
        untilWaiting();
        PostThreadMessageW(self, WM_USER + 5, 0, 0);
    });
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &never, kLongWait, QS_ALLINPUT, MWMO_INPUTAVAILABLE),
              WAIT_OBJECT_0 + 1);
    poster.join();
    MSG m{};
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 5));
    CloseHandle(never);
    std::lock_guard lock(log.mutex);
    EXPECT_GE(log.wakeUps, 1);
    EXPECT_EQ(log.timeouts, 0);
}

} // namespace
