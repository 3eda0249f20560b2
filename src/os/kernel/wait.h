// The kernel's waiting machinery as the window system uses it: one wait that ends on kernel handles or on a
// condition of the caller's (a message queue), the notification that makes waiters look again, hooks run when
// a thread ends, and the count of threads that could still signal or post something.
#pragma once

#include "os/kernel/types.h"

#include <functional>

namespace port::kernel {

enum class WaitResult {
    Object,    // handle `index` was signalled (and acquired)
    Abandoned, // handle `index` is a mutex whose owner ended without releasing it
    Extra,     // the caller's condition became true
    Timeout,
    Failed, // bad arguments or handles; the last error says which
};

struct WaitOutcome {
    WaitResult result = WaitResult::Failed;
    DWORD index = 0;
};

// Waits until one of the handles (or all, with `waitAll`) is signalled, `extra` returns true, or `timeoutMs`
// of real time passed. `extra` runs under the kernel's lock: it must only read state that its writers publish
// before calling notifyWaiters(), and must not call back into the port.
WaitOutcome wait(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs,
                 const std::function<bool()>& extra);

// Makes every waiter re-evaluate its condition. Call after publishing the state that `extra` reads.
void notifyWaiters();

// Called (from the signalling thread) whenever a kernel object becomes signalled or a thread ends, so that a
// backend blocked in its own input wait can be woken. One hook per process; the window system installs it.
void setSignalHook(void (*hook)());

// Runs `fn` on the calling thread when it ends (for threads of CreateThread before their handle is signalled,
// for other threads when their thread-local storage goes), latest registration first.
void atThreadExit(std::function<void()> fn);

// Threads that use the port and are alive: those started with CreateThread (counted from the moment of
// creation) and any other thread that asked for its id. A thread that waits for something that only another
// thread can bring uses this to tell that nothing can come any more.
int liveThreads();
// True when the calling thread is counted by liveThreads().
bool isCountedThread();

} // namespace port::kernel
