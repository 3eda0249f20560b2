/*
 * Exercises the kernel calls for threads, events, mutexes, named objects and the tick count,
 * mostly by the result of a wait. Where a second thread is needed, its start routine returns what
 * it saw, and the test reads that as the exit code once a wait on the thread has ended. Zero
 * time-outs turn a wait into a probe of the present state, though a successful probe still takes a
 * mutex or consumes an automatic event. Last-error values are often preset so that a change made
 * by the call shows.
 */
#include "os/kernel/clock.h"
#include "os/kernel/kernel.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Owns one handle and closes it at the end of the scope, in reverse order of declaration. Do not
// copy one: both copies would close the same handle. The conversion operator lets it stand
// wherever a HANDLE is expected.
struct Handle {
    HANDLE h;
    explicit Handle(HANDLE v) : h(v) {}
    ~Handle() {
        if (h)
            CloseHandle(h);
    }
    operator HANDLE() const { return h; }
};

TEST(KernelThreads, ThreadRunsWithItsIdAndEndsWithItsExitCode) {
    struct Data {
        HANDLE go;
        DWORD seenId;
    } data{CreateEventW(nullptr, TRUE, FALSE, nullptr), 0};
    // Takes over closing the event; data.go stays a plain copy for the thread to wait on.
    Handle go(data.go);
    DWORD id = 0;
    Handle t(CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* d = static_cast<Data*>(p);
            d->seenId = GetCurrentThreadId();
            WaitForSingleObject(d->go, INFINITE);
            return 42;
        },
        &data, 0, &id));
    ASSERT_NE(t.h, nullptr);
    EXPECT_NE(id, GetCurrentThreadId());
    // The thread cannot end before go is signalled, so STILL_ACTIVE and the time-out below do not
    // depend on scheduling.
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_TIMEOUT);
    SetEvent(go);
    // Waiting for the thread to end also makes its write to data.seenId visible before the read
    // below.
    EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(t, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_EQ(data.seenId, id);
    // A thread handle stays signalled.
    EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
}

TEST(KernelThreads, LastErrorIsPerThread) {
    SetLastError(1234);
    Handle t(CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD {
            // Read before anything is set here: a new thread starts at 0 and does not inherit the
            // creator's 1234.
            DWORD before = GetLastError();
            SetLastError(77);
            return before;
        },
        nullptr, 0, nullptr));
    // Set again because creating the thread may have changed the value; from here on, only a leak
    // of the other thread's 77 would disturb it.
    SetLastError(1234);
    WaitForSingleObject(t, INFINITE);
    DWORD code = 1;
    GetExitCodeThread(t, &code);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(GetLastError(), 1234u);
}

TEST(KernelEvents, ManualAndAutoReset) {
    Handle manual(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    Handle automatic(CreateEventW(nullptr, FALSE, TRUE, nullptr));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    // The lowest signalled index wins; an automatic event is consumed only by the wait that it satisfies.
    SetEvent(automatic);
    SetEvent(manual);
    HANDLE both[] = {manual, automatic};
    // Both events are signalled, so index 0, the manual one, is reported. The next wait proves
    // that the automatic event was left untouched.
    EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    SetEvent(automatic);
    // Waiting for all consumes the automatic event along with the manual one, which stays
    // signalled. The last wait therefore times out on the automatic event alone.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
}

TEST(KernelEvents, WaitEndsWhenAnotherThreadSignals) {
    Handle e(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Handle t(CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            SetEvent(static_cast<HANDLE>(p));
            return 0;
        },
        e.h, 0, nullptr));
    // Either thread may come first: an automatic event keeps its signal until a wait takes it.
    EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
    // Keeps e open until the other thread has finished with it.
    WaitForSingleObject(t, INFINITE);
}

TEST(KernelHandles, StaleForeignAndWrongKindHandlesFailCleanly) {
    // A raw handle rather than the owning type, since it is closed by hand and its stale value is
    // used again below.
    HANDLE e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_TRUE(CloseHandle(e));
    struct Case {
        const char* what;
        HANDLE h;
    };
    const Case cases[] = {
        {"closed", e},
        {"null", nullptr},
        {"invalid value", INVALID_HANDLE_VALUE},
        {"made up", reinterpret_cast<HANDLE>(0x12345678)},
    };
    for (const Case& c : cases) {
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(c.h, 0), WAIT_FAILED) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << c.what;
        SetLastError(0);
        EXPECT_FALSE(SetEvent(c.h)) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << c.what;
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(c.h)) << c.what;
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE) << c.what;
    }
    // A mutex is not an event, and the other way round.
    Handle m(CreateMutexW(nullptr, FALSE, nullptr));
    Handle ev(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    SetLastError(0);
    EXPECT_FALSE(SetEvent(m));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_FALSE(ReleaseMutex(ev));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    DWORD code;
    EXPECT_FALSE(GetExitCodeThread(ev, &code));
    // A wait on a list with one bad handle fails as a whole.
    HANDLE mixed[] = {ev, e};
    // ev is valid but not signalled, so WAIT_FAILED rather than WAIT_TIMEOUT shows that the closed
    // handle was noticed. An empty list is refused too, with a different error.
    EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(WaitForMultipleObjects(0, mixed, FALSE, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(KernelNames, NamedObjectsShareOrRefuseTheirName) {
    // A non-zero start value shows that creating a new named object resets the last error to
    // ERROR_SUCCESS.
    SetLastError(99);
    Handle first(CreateMutexW(nullptr, FALSE, u"tessarine-test-mutex"));
    ASSERT_NE(first.h, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    Handle second(CreateMutexW(nullptr, TRUE, u"tessarine-test-mutex"));
    ASSERT_NE(second.h, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Two handles with different values refer to one object, and each needs its own close.
    EXPECT_NE(second.h, first.h);
    // Opening an existing mutex does not take it, although the second call asked to own it.
    Handle probe(CreateThread(
        nullptr, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(p), 0); }, first.h,
        0, nullptr));
    WaitForSingleObject(probe, INFINITE);
    DWORD code = 1;
    GetExitCodeThread(probe, &code);
    // The probe's exit code is its wait result. Had the second create taken the mutex for this
    // thread, the probe would have returned WAIT_TIMEOUT instead.
    EXPECT_EQ(code, WAIT_OBJECT_0);

    // A name held by another kind of object fails, with no handle.
    SetLastError(0);
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, u"tessarine-test-mutex"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    Handle event(CreateEventW(nullptr, TRUE, FALSE, u"tessarine-test-event"));
    EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"tessarine-test-event"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // Names compare with case: another spelling is another object.
    Handle other(CreateMutexW(nullptr, FALSE, u"Tessarine-Test-Mutex"));
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);

    // Opening a named event shares its state.
    Handle again(CreateEventW(nullptr, FALSE, FALSE, u"tessarine-test-event"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    SetEvent(again);
    // The signal was set through the other handle, so seeing it here proves that both refer to one
    // event.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
}

TEST(KernelNames, NameIsFreedWithItsLastHandle) {
    HANDLE a = CreateEventW(nullptr, TRUE, FALSE, u"tessarine-short-lived");
    CloseHandle(a);
    // Asks for another kind of object under the same name, which would be refused if the closed
    // event still held it.
    Handle b(CreateMutexW(nullptr, FALSE, u"tessarine-short-lived"));
    EXPECT_NE(b.h, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
}

TEST(KernelMutex, OwnershipRecursionAndAbandonment) {
    Handle m(CreateMutexW(nullptr, TRUE, nullptr));
    // Owned twice by this thread: released twice before another thread gets it.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    // Never releases what it takes: when the wait succeeds, the thread ends as the owner. The
    // abandonment check below relies on this.
    auto tryTake = [](LPVOID p) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(p), 0); };
    // Runs fn on a new thread with the mutex as its argument and hands back the exit code, so that
    // ownership is tried from outside this thread.
    auto otherThreadResult = [&](LPTHREAD_START_ROUTINE fn) {
        Handle t(CreateThread(nullptr, 0, fn, m.h, 0, nullptr));
        WaitForSingleObject(t, INFINITE);
        DWORD code = 0;
        GetExitCodeThread(t, &code);
        return code;
    };
    // Creation and the wait above make a count of two. This release leaves one, so the other
    // thread times out; the next leaves none, and a third fails because this thread no longer owns
    // the mutex.
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(otherThreadResult(tryTake), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(ReleaseMutex(m));
    EXPECT_EQ(GetLastError(), ERROR_NOT_OWNER);

    // A thread that ends holding the mutex abandons it: the next owner hears of it once.
    EXPECT_EQ(otherThreadResult(tryTake), WAIT_OBJECT_0);
    // WAIT_ABANDONED still grants ownership, which is why the release after it succeeds. The
    // following wait reports plain WAIT_OBJECT_0.
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ReleaseMutex(m);
}

TEST(KernelTime, TickCountIsThePortClock) {
    // The exact differences below hold only if ticks move by advance() and not with real time.
    ASSERT_TRUE(port::clock::isVirtual());
    DWORD before = GetTickCount();
    port::clock::advance(250);
    // Unsigned subtraction gives 250 even if the count wraps past its 32-bit limit in between.
    EXPECT_EQ(GetTickCount() - before, 250u);
    // Waits are timed in real time, so a short time-out ends without anyone moving the virtual clock.
    Handle e(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EXPECT_EQ(WaitForSingleObject(e, 5), WAIT_TIMEOUT);
    // Still 250 after a real wait of 5 ms: waiting does not move the virtual clock either.
    EXPECT_EQ(GetTickCount() - before, 250u);
}

} // namespace
