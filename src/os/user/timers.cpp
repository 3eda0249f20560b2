// Timers: SetTimer (window timers replaced by id, thread timers given a fresh id unless the id names one of
// the thread's timers, an optional TIMERPROC) and KillTimer. Timers live in the owning thread's queue and
// become WM_TIMER when due on the port clock (queue.cpp). A period of 0 counts as 1 ms so that a due timer
// can never keep a queue busy forever.
#include "os/kernel/clock.h"
#include "os/kernel/kernel.h"
#include "os/user/window_system.h"

#include <algorithm>

namespace port::user {

void killTimersOf(HWND hwnd) {
    auto q = queueOfWindow(hwnd);
    if (!q)
        return;
    std::lock_guard lock(q->mutex);
    q->timers.erase(
        std::remove_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
        q->timers.end());
    q->publishTimers();
}

} // namespace port::user

using namespace port;
using namespace port::user;

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    auto q = currentQueue();
    if (hwnd) {
        auto w = lookup(hwnd);
        if (!w)
            return 0;
        if (w->thread != GetCurrentThreadId()) {
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
    }
    // A window timer's identifier is the one returned: zero, which cannot be returned because it means
    // failure, stands for 1, so that WM_TIMER carries 1 and KillTimer(hwnd, 1) stops it.
    if (hwnd && id == 0)
        id = 1;
    const DWORD due = port::clock::now() + std::max<UINT>(elapse, 1);
    UINT_PTR result;
    {
        std::lock_guard lock(q->mutex);
        auto it = std::find_if(q->timers.begin(), q->timers.end(),
                               [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
        if (it != q->timers.end() && (hwnd || id != 0)) {
            it->elapse = std::max<UINT>(elapse, 1);
            it->due = due;
            it->proc = proc;
            result = id;
        } else {
            UINT_PTR newId = id;
            if (!hwnd) {
                // A thread timer's id is chosen here; it never collides with another of the thread's timers.
                do
                    newId = q->nextThreadTimer++;
                while (newId == 0 || std::any_of(q->timers.begin(), q->timers.end(),
                                                 [&](const Timer& t) { return !t.hwnd && t.id == newId; }));
            }
            q->timers.push_back(Timer{hwnd, newId, std::max<UINT>(elapse, 1), due, proc});
            result = newId;
        }
        q->publishTimers();
    }
    // Waiters recompute how long they may sleep.
    q->signal(0);
    return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
    std::shared_ptr<ThreadQueue> q;
    if (hwnd) {
        auto w = lookup(hwnd);
        if (!w)
            return FALSE;
        q = queueOf(w->thread);
    } else {
        q = currentQueue();
    }
    if (!q)
        return FALSE;
    std::lock_guard lock(q->mutex);
    auto it = std::find_if(q->timers.begin(), q->timers.end(),
                           [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == q->timers.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    q->timers.erase(it);
    q->publishTimers();
    return TRUE;
}
