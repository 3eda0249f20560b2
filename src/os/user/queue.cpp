// Thread queues and message delivery: PostMessageW, PostThreadMessageW, SendMessageW (synchronous and
// re-entrant; across threads delivered when the receiver pumps, while the waiting sender keeps handling what
// is sent to it), PeekMessageW, GetMessageW, WaitMessage, TranslateMessage, DispatchMessageW,
// PostQuitMessage, MsgWaitForMultipleObjectsEx, MsgWaitForMultipleObjects, GetQueueStatus, InSendMessage,
// ReplyMessage, and the input thread's idle wait (see user.h). Messages that carry pointers the receiver
// reads later (WM_COPYDATA, WM_SETTEXT, WM_GETTEXT) can only be sent, never posted (ERROR_MESSAGE_SYNC_ONLY),
// as on the platform.
#include "os/backend/screen.h"
#include "os/kernel/clock.h"
#include "os/kernel/kernel.h"
#include "os/kernel/wait.h"
#include "os/user/input.h"
#include "os/user/window_system.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace port::user {

namespace {

constexpr DWORD ERROR_MESSAGE_SYNC_ONLY = 1159;

// Guards the map, not the queues in it. Each queue has its own mutex, and the shared pointers keep
// a queue usable for a sender after its thread has left the map.
std::mutex g_queuesMutex;
std::map<DWORD, std::shared_ptr<ThreadQueue>>& queues() {
    static std::map<DWORD, std::shared_ptr<ThreadQueue>> q;
    return q;
}
// Zero means that no thread has the role.
std::atomic<DWORD> g_inputThread{0};
// Each thread's own queue, so currentQueue takes the map's lock just once per thread.
thread_local std::shared_ptr<ThreadQueue> t_queue;

// Ends a wait inside the backend; there may be no backend, and then there is nothing to wake.
void wakeBackend() {
    if (Backend* b = Screen::get().backend())
        b->wake();
}

// Removes the thread's top-level windows with everything below them, without sending messages,
// because the thread that would handle them is ending. Victims are listed first, since the loop
// edits the desktop's child list.
void destroyWindowsOfThread(DWORD thread) {
    auto lock = lockTree();
    std::vector<Window*> victims;
    for (Window* t : desktop()->children)
        if (t->thread == thread)
            victims.push_back(t);
    for (Window* t : victims) {
        // Position and visibility are read before the unlinking, as both depend on the chain of
        // parents.
        RECT r = windowRectOnScreen(t);
        bool shown = visibleChain(t);
        std::vector<Window*> all{t};
        forEachBelow(t, [&](Window* c) { all.push_back(c); });
        auto& s = desktop()->children;
        s.erase(std::remove(s.begin(), s.end(), t), s.end());
        t->parent = nullptr;
        for (Window* w : all) {
            forgetWindow(w->hwnd);
            if (w->cls)
                --w->cls->windows;
            // Windows that survive must not keep a pointer to an owner that is about to be freed.
            for (auto& [h, other] : windowTable().all())
                if (other->owner == w)
                    other->owner = nullptr;
        }
        // The tree pointers inside the removed subtree stay consistent until the table lets the objects go.
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            removeFromTable((*it)->hwnd);
        if (shown)
            exposeScreen(r, [](Window*) { return true; });
    }
}

// The order matters. Clearing alive first turns new senders away, then waiting senders are
// released, then the windows go, and the queue leaves the map last. The final notification makes
// waiters test done and alive again.
void threadEnded(const std::shared_ptr<ThreadQueue>& q) {
    q->alive.store(false);
    {
        std::lock_guard lock(q->mutex);
        for (auto& m : q->sent)
            m->done.store(true);
        q->sent.clear();
    }
    destroyWindowsOfThread(q->thread);
    {
        std::lock_guard lock(g_queuesMutex);
        queues().erase(q->thread);
    }
    DWORD expected = q->thread;
    // Gives up the input role only if this thread holds it, so that another thread can claim it.
    g_inputThread.compare_exchange_strong(expected, 0);
    kernel::notifyWaiters();
}

// Both ends are inclusive, and 0 with 0 means no filter. For example, 0x0100 to 0x0108 accepts
// WM_CHAR, 0x0102.
bool rangeOk(UINT msg, UINT min, UINT max) {
    return (min == 0 && max == 0) || (msg >= min && msg <= max);
}

// No filter accepts everything, HWND_THREADMSG accepts only messages without a window, and a
// window accepts itself and its descendants.
bool hwndOk(HWND msgHwnd, HWND filter) {
    if (!filter)
        return true;
    if (filter == HWND_THREADMSG)
        return msgHwnd == nullptr;
    return msgHwnd == filter || (msgHwnd && IsChild(filter, msgHwnd));
}

// Moves are tested first because WM_MOUSEMOVE lies inside the mouse range. What is not a mouse
// message counts as a key.
UINT inputBit(UINT msg) {
    if (msg == WM_MOUSEMOVE)
        return QS_MOUSEMOVE;
    if (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST)
        return QS_MOUSEBUTTON;
    return QS_KEY;
}

// The wake bits that a GetMessageW filter can be satisfied by.
UINT maskForFilter(UINT min, UINT max) {
    if (min == 0 && max == 0)
        return QS_ALLINPUT;
    // Posted and sent messages wake every filter: the number of a posted one is not known from the
    // bits, and sent ones must be handled whatever the filter is.
    UINT mask = QS_POSTMESSAGE | QS_ALLPOSTMESSAGE | QS_SENDMESSAGE;
    // Two inclusive ranges overlap when each starts no later than the other ends. A filter of
    // 0x0100 to 0x0102 meets the key range but not the mouse range, which starts at 0x0200.
    auto overlaps = [&](UINT a, UINT b) { return min <= b && max >= a; };
    if (overlaps(WM_KEYFIRST, WM_KEYLAST))
        mask |= QS_KEY;
    if (overlaps(WM_MOUSEFIRST, WM_MOUSELAST))
        mask |= QS_MOUSE;
    if (overlaps(WM_PAINT, WM_PAINT))
        mask |= QS_PAINT;
    if (overlaps(WM_TIMER, WM_TIMER))
        mask |= QS_TIMER;
    return mask;
}

// The tick count wraps, so times are compared by the sign of their difference. With due at
// 0xFFFFFFF0 and now at 5, the difference is 21 and the timer is due, although now is the smaller
// number. timersSet is tested because nextDue keeps its old value when no timers remain.
bool timerDue(const ThreadQueue& q) {
    return q.timersSet.load() && static_cast<std::int32_t>(clock::now() - q.nextDue.load()) >= 0;
}

// The earliest due time among the timers that a retrieval with `filter` could take.
struct TimerView {
    bool any = false;
    DWORD due = 0;
};

// Copies the result out under the queue's mutex, so the wait can test it later without taking that
// mutex.
TimerView timersFor(ThreadQueue& q, HWND filter) {
    TimerView v;
    std::lock_guard lock(q.mutex);
    for (const Timer& t : q.timers) {
        if (!hwndOk(t.hwnd, filter))
            continue;
        if (!v.any || static_cast<std::int32_t>(t.due - v.due) < 0)
            v.due = t.due;
        v.any = true;
    }
    return v;
}

// INFINITE when no timer qualifies and 0 when one is overdue, so the result can go straight into a
// minimum of waiting times.
DWORD msUntil(const TimerView& v) {
    if (!v.any)
        return INFINITE;
    auto d = static_cast<std::int32_t>(v.due - clock::now());
    return d <= 0 ? 0 : static_cast<DWORD>(d);
}

// Runs under the kernel's lock (wait.h): reads only the queue's published atomics and the caller's copy of
// its timers.
bool queueReady(const ThreadQueue& q, UINT mask, bool inputAvailable, const TimerView& timers) {
    // Normally only what arrived since the last look counts; with inputAvailable, anything still
    // queued does.
    UINT have = inputAvailable ? q.bits.load() : q.changed.load();
    // Sent messages count even if already looked at, because their senders are blocked until they
    // are handled.
    have |= q.bits.load() & QS_SENDMESSAGE;
    if (timers.any && static_cast<std::int32_t>(clock::now() - timers.due) >= 0)
        have |= QS_TIMER;
    return (have & mask) != 0;
}

// The caller is taken off the count if it is in it. At zero, no other counted thread is left to
// post or signal anything.
bool othersGone() {
    return kernel::liveThreads() - (kernel::isCountedThread() ? 1 : 0) <= 0;
}

DWORD waitCode(kernel::WaitOutcome out) {
    return out.result == kernel::WaitResult::Abandoned ? WAIT_ABANDONED_0 + out.index
                                                       : WAIT_OBJECT_0 + out.index;
}

// The one wait of the window system: ends on a handle, on the queue (per `mask`), on the time-out, or when it
// can never end. See user.h for what the input thread does meanwhile.
DWORD waitForQueue(DWORD count, const HANDLE* handles, DWORD timeoutMs, UINT mask, bool inputAvailable,
                   HWND filter = nullptr) {
    // Each pass tests the handles, then the queue, then the time-out, and then sleeps in one of
    // three ways: in the backend, by moving a virtual clock, or in the kernel. Waking up proves
    // nothing by itself, so the next pass tests again.
    auto q = currentQueue();
    const bool input = isInputThread();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (count > 0) {
            // A poll with zero time-out. It comes before the queue test, so a signalled handle
            // wins over a waiting message.
            auto out = kernel::wait(count, handles, false, 0, nullptr);
            if (out.result == kernel::WaitResult::Failed)
                return WAIT_FAILED;
            if (out.result == kernel::WaitResult::Object || out.result == kernel::WaitResult::Abandoned)
                return waitCode(out);
        }
        // Only timers that the caller's retrieval can take count, so a filtered wait does not spin on others.
        const TimerView timers = (mask & QS_TIMER) ? timersFor(*q, filter) : TimerView{};
        if (queueReady(*q, mask, inputAvailable, timers)) {
            // Only the bits asked for are used up; other news stays for a later wait with another
            // mask. The result is one past the last handle: with two handles, WAIT_OBJECT_0 + 2.
            q->changed.fetch_and(~mask);
            return WAIT_OBJECT_0 + count;
        }
        DWORD remaining = INFINITE;
        if (timeoutMs != INFINITE) {
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
            // Worked out from the start on every pass, so repeated wake-ups do not stretch the
            // wait: 500 ms with 120 elapsed leaves 380. This uses the steady clock, even when
            // timers run on a virtual one.
            remaining = elapsed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - elapsed);
        }
        if (remaining == 0)
            return WAIT_TIMEOUT;
        const DWORD untilTimer = msUntil(timers);
        Backend* backend = nullptr;
        if (input) {
            Screen& screen = Screen::get();
            // What has been drawn is put on the screen before the thread goes to sleep.
            screen.flush();
            backend = screen.backend();
        }
        // With handles present, the backend is used only if it runs in real time. A signalled
        // handle can end its wait through the hook that currentQueue installs.
        if (backend && (count == 0 || backend->realClock())) {
            backend->waitForInput(std::min(untilTimer, remaining));
            continue;
        }
        // Nothing else can happen before the next timer, so the virtual clock jumps straight to it
        // instead of sleeping.
        if (!backend && count == 0 && clock::isVirtual() && untilTimer != INFINITE) {
            clock::advance(untilTimer);
            continue;
        }
        DWORD realWait = remaining;
        // Timers shorten the sleep only on a real clock; sleeping does not bring a virtual one
        // closer to the due time.
        if (!clock::isVirtual())
            realWait = std::min(realWait, untilTimer);
        bool gone = false;
        // Besides readiness, the condition ends the wait when no other thread is left, since an
        // endless wait could then never finish.
        auto out = kernel::wait(count, handles, false, realWait, [&] {
            if (queueReady(*q, mask, inputAvailable, timers))
                return true;
            gone = othersGone();
            return gone;
        });
        if (out.result == kernel::WaitResult::Failed)
            return WAIT_FAILED;
        if (out.result == kernel::WaitResult::Object || out.result == kernel::WaitResult::Abandoned)
            return waitCode(out);
        // The queue is tested once more, as something may have arrived together with the last
        // thread's end. A wait with a limit reports a plain time-out; one without fails with
        // ERROR_TIMEOUT, which GetMessageW passes on as -1.
        if (gone && !queueReady(*q, mask, inputAvailable, timers)) {
            if (timeoutMs != INFINITE)
                return WAIT_TIMEOUT;
            SetLastError(ERROR_TIMEOUT);
            return WAIT_FAILED;
        }
    }
}

bool takeTimer(ThreadQueue& q, HWND filter, bool remove, MSG* out);

// One attempt at retrieval, in falling priority: sent messages are run, then posted messages,
// input, quit, painting and timers are looked for. It does not wait.
bool peekOnce(MSG* out, HWND filter, UINT min, UINT max, UINT flags) {
    auto q = currentQueue();
    handleIncomingSends(q);
    // Cleared before the lists are searched. A message that arrives during the search sets its bit
    // again, so the following wait returns at once instead of missing it.
    q->changed.store(0);
    const bool remove = (flags & PM_REMOVE) != 0;
    auto matches = [&](const MSG& m) { return rangeOk(m.message, min, max) && hwndOk(m.hwnd, filter); };
    bool found = false;
    bool pressTaken = false;
    {
        std::lock_guard lock(q->mutex);
        // The posted list is searched in full before input, so a posted message overtakes an older
        // key or press.
        for (auto* list : {&q->posted, &q->input}) {
            auto it = std::find_if(list->begin(), list->end(), matches);
            if (it != list->end()) {
                *out = *it;
                found = true;
                if (remove) {
                    // Only a press from the input list activates; one that the program posted
                    // itself does not.
                    pressTaken = list == &q->input &&
                                 (out->message == WM_LBUTTONDOWN || out->message == WM_LBUTTONDBLCLK);
                    list->erase(it);
                    q->publish();
                }
                break;
            }
        }
    }
    if (found) {
        // As on the platform, a press activates its top-level window when the press is taken from the queue,
        // so that the activation runs in the program's own loop.
        if (pressTaken)
            activateForPress(out->hwnd);
        return true;
    }
    {
        std::lock_guard lock(q->mutex);
        // Quit is a flag looked at after both lists, so messages already posted are delivered
        // first. The window filter does not hide it.
        if (q->quit && rangeOk(WM_QUIT, min, max)) {
            *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0, clock::now(), POINT{0, 0}};
            if (remove) {
                q->quit = false;
                q->publish();
            }
            return true;
        }
    }
    if (rangeOk(WM_PAINT, min, max) && filter != HWND_THREADMSG) {
        // PM_REMOVE makes no difference here: the window's own painting state decides whether
        // WM_PAINT comes again.
        if (HWND h = nextPaintWindow(filter)) {
            *out = MSG{h, WM_PAINT, 0, 0, clock::now(), input::stylusPosition()};
            return true;
        }
    }
    // Timers come last, so a steady flow of other messages or unfinished painting holds them back.
    if (rangeOk(WM_TIMER, min, max))
        return takeTimer(*q, filter, remove, out);
    return false;
}

// Timers (timers.cpp keeps the table; the choice of the due one is here, with the other retrieval rules).
bool takeTimer(ThreadQueue& q, HWND filter, bool remove, MSG* out) {
    const DWORD now = clock::now();
    std::lock_guard lock(q.mutex);
    Timer* best = nullptr;
    for (Timer& t : q.timers) {
        if (static_cast<std::int32_t>(now - t.due) < 0 || !hwndOk(t.hwnd, filter))
            continue;
        // Among the due timers the earliest wins, which keeps a short-period timer from starving
        // the others.
        if (!best || static_cast<std::int32_t>(t.due - best->due) < 0)
            best = &t;
    }
    if (!best)
        return false;
    *out = MSG{
        best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), now, input::stylusPosition()};
    if (remove) {
        // Counted from now and not from the old due time, so missed periods merge. A 100 ms timer
        // due at 1000 and taken at 1350 gives one message and is next due at 1450. When only
        // peeked at, it stays due.
        best->due = now + best->elapse;
        q.publishTimers();
    }
    return true;
}

// The bits are published under the mutex together with the message, and the signal follows after
// release, so a woken thread finds the message and is not held up by this lock.
bool postTo(const std::shared_ptr<ThreadQueue>& q, const MSG& m) {
    {
        std::lock_guard lock(q->mutex);
        q->posted.push_back(m);
        q->publish();
    }
    q->signal(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
    return true;
}

bool syncOnly(UINT msg) {
    return msg == WM_COPYDATA || msg == WM_SETTEXT || msg == WM_GETTEXT;
}

} // namespace

// Rebuilds the bits from the lists' contents, so the caller must hold the queue's mutex and call
// this after every change to them.
void ThreadQueue::publish() {
    UINT b = 0;
    if (!posted.empty() || quit)
        b |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
    for (const MSG& m : input)
        b |= inputBit(m.message);
    if (!sent.empty())
        b |= QS_SENDMESSAGE;
    // QS_PAINT is set by other threads without the queue's mutex (painting state lives under the tree lock),
    // so every writer of `bits` changes it by an atomic read-modify-write: this one keeps whatever paint bit
    // it finds at the moment of the exchange.
    UINT old = bits.load();
    while (!bits.compare_exchange_weak(old, (old & QS_PAINT) | b)) {
    }
}

// Call with the queue's mutex held after any change to the timers. It gives readers without the
// mutex the earliest due time.
void ThreadQueue::publishTimers() {
    timersSet.store(!timers.empty());
    if (timers.empty())
        return;
    DWORD best = timers.front().due;
    for (const Timer& t : timers)
        if (static_cast<std::int32_t>(t.due - best) < 0)
            best = t.due;
    nextDue.store(best);
}

// The bits are set before anyone is woken; in the other order a waiter could test too early and go
// back to sleep. The last call covers the input thread, which may be asleep in the backend.
void ThreadQueue::signal(UINT newBits) {
    changed.fetch_or(newBits);
    kernel::notifyWaiters();
    wakeThread(thread);
}

// Creates the thread's queue at first use and registers its clean-up. The exit handler holds a
// shared pointer, so the queue still exists when threadEnded runs.
std::shared_ptr<ThreadQueue> currentQueue() {
    if (t_queue)
        return t_queue;
    auto q = std::make_shared<ThreadQueue>();
    q->thread = GetCurrentThreadId();
    {
        std::lock_guard lock(g_queuesMutex);
        queues()[q->thread] = q;
    }
    kernel::setSignalHook(&wakeBackend);
    kernel::atThreadExit([q] { threadEnded(q); });
    t_queue = q;
    return q;
}

// The calling thread gets a queue if it has none. For another thread the result is null until that
// thread has made one itself, and again after it has ended.
std::shared_ptr<ThreadQueue> queueOf(DWORD thread) {
    if (thread == GetCurrentThreadId())
        return currentQueue();
    std::lock_guard lock(g_queuesMutex);
    auto it = queues().find(thread);
    return it == queues().end() ? nullptr : it->second;
}

// The exchange from zero succeeds for the first claimant only; later callers leave the role where
// it is.
void claimInputThread() {
    currentQueue();
    DWORD expected = 0;
    g_inputThread.compare_exchange_strong(expected, GetCurrentThreadId());
}

bool isInputThread() {
    return g_inputThread.load() == GetCurrentThreadId();
}
DWORD inputThread() {
    return g_inputThread.load();
}

// Just the input thread sleeps in the backend. Others wait in the kernel, where notifyWaiters
// reaches them.
void wakeThread(DWORD thread) {
    if (thread == g_inputThread.load() && thread != GetCurrentThreadId())
        wakeBackend();
}

// The procedure is read under the tree lock but called without it, because it may send, paint or
// block. The shared pointer keeps the window object alive even if the procedure destroys the
// window.
LRESULT callProc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc;
    {
        auto lock = lockTree();
        proc = w->proc;
    }
    return proc ? proc(w->hwnd, msg, wParam, lParam) : DefWindowProcW(w->hwnd, msg, wParam, lParam);
}

// Runs waiting sends one by one, oldest first, and returns whether there were any. The mutex is
// free during each call, so the procedure can send or post and other threads can add more.
bool handleIncomingSends(const std::shared_ptr<ThreadQueue>& q) {
    bool any = false;
    for (;;) {
        std::shared_ptr<SentMessage> m;
        {
            std::lock_guard lock(q->mutex);
            if (q->sent.empty())
                break;
            m = q->sent.front();
            q->sent.pop_front();
            q->publish();
        }
        any = true;
        // The stack of sends in progress, innermost last, which InSendMessage and ReplyMessage
        // read. It nests when a procedure sends to another thread and takes sends while waiting.
        q->receiving.push_back(m);
        LRESULT r = 0;
        if (m->call) {
            // Whoever sets the claim first wins. If callOnThread has already given up, the call is
            // skipped.
            if (!m->claimed.exchange(true)) {
                r = m->call();
                m->ran.store(true);
            }
        } else if (auto w = lookupQuiet(m->hwnd)) {
            r = callProc(w, m->msg, m->wParam, m->lParam);
        }
        q->receiving.pop_back();
        // If ReplyMessage has answered, the sender already has its result and the later one is
        // dropped. The result is written before done is set, because the sender reads it as soon
        // as it sees done.
        if (!m->done.load()) {
            m->result = r;
            m->done.store(true);
        }
        kernel::notifyWaiters();
    }
    return any;
}

// A window of this thread is called directly. For another thread the message is queued there and
// this thread waits for the answer. The result is 0 when the window cannot be reached or its
// thread ends first.
LRESULT sendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        // Works on a snapshot of handles, each tested again because an earlier receiver may have
        // destroyed it.
        for (HWND t : topLevelWindows())
            if (IsWindow(t))
                sendMessage(t, msg, wParam, lParam);
        return 0;
    }
    auto w = lookupQuiet(hwnd);
    if (!w) {
        // A window of another process is reached through the session that found it.
        LRESULT remoteResult = 0;
        if (auto remote = remoteWindowCalls().send;
            remote && remote(hwnd, msg, wParam, lParam, &remoteResult))
            return remoteResult;
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (w.get() == desktop())
        return 0;
    if (w->thread == GetCurrentThreadId())
        return callProc(w, msg, wParam, lParam);
    auto target = queueOf(w->thread);
    if (!target || !target->alive.load())
        return 0;
    auto m = std::make_shared<SentMessage>();
    m->hwnd = hwnd;
    m->msg = msg;
    m->wParam = wParam;
    m->lParam = lParam;
    {
        std::lock_guard lock(target->mutex);
        target->sent.push_back(m);
        target->publish();
    }
    target->signal(QS_SENDMESSAGE);
    auto me = currentQueue();
    for (;;) {
        if (m->done.load())
            return m->result;
        // Handling its own incoming sends while waiting keeps two threads that send to each other
        // from blocking forever.
        handleIncomingSends(me);
        if (m->done.load())
            return m->result;
        if (!target->alive.load())
            return 0;
        // The condition repeats the reasons for going round the loop: an answer, a new send to
        // this thread, or the end of the receiver.
        kernel::wait(0, nullptr, false, INFINITE, [&] {
            return m->done.load() || (me->bits.load() & QS_SENDMESSAGE) || !target->alive.load();
        });
    }
}

// Runs a function on another thread through its sent list. True means that the function ran, and
// only then is result written. A thread without a queue gives false at once.
bool callOnThread(DWORD thread, std::function<LRESULT()> call, DWORD timeoutMs, LRESULT* result) {
    if (!call)
        return false;
    if (thread == GetCurrentThreadId()) {
        LRESULT r = call();
        if (result)
            *result = r;
        return true;
    }
    std::shared_ptr<ThreadQueue> target;
    {
        std::lock_guard lock(g_queuesMutex);
        auto it = queues().find(thread);
        if (it != queues().end())
            target = it->second;
    }
    if (!target || !target->alive.load())
        return false;
    auto m = std::make_shared<SentMessage>();
    m->call = std::move(call);
    {
        std::lock_guard lock(target->mutex);
        target->sent.push_back(m);
        target->publish();
    }
    target->signal(QS_SENDMESSAGE);
    // The caller does not take sent messages meanwhile: it is a worker that owns no windows.
    auto finished = [&] { return m->done.load() || !target->alive.load(); };
    kernel::wait(0, nullptr, false, timeoutMs, finished);
    // Giving up is an exchange with the receiver's claim: a call that has not started never will, and one
    // that the receiver already holds runs to its end, so its result is reported and not mistaken for a hang.
    if (!m->done.load() && !m->claimed.exchange(true))
        return false;
    // Reached when the call is finished or already claimed. The second wait has no limit, so a
    // call that started in time may take longer than timeoutMs.
    kernel::wait(0, nullptr, false, INFINITE, finished);
    // done alone is not enough, since threadEnded sets it on calls that were never run.
    if (m->done.load() && m->ran.load()) {
        if (result)
            *result = m->result;
        return true;
    }
    return false;
}

std::shared_ptr<ThreadQueue> queueOfWindow(HWND hwnd) {
    auto w = lookupQuiet(hwnd);
    return w ? queueOf(w->thread) : nullptr;
}

// Returns handles and not pointers, so the caller can go on after the lock is released while
// windows come and go.
std::vector<HWND> childWindows(const Window* w) {
    auto lock = lockTree();
    std::vector<HWND> out;
    for (const Window* c : w->children)
        out.push_back(c->hwnd);
    return out;
}

std::vector<HWND> topLevelWindows() {
    return childWindows(desktop());
}

// Works only while the handle is still in the window table, because the queue is found through the
// window. Sends in progress are left alone.
void dropMessagesFor(HWND hwnd) {
    auto q = queueOfWindow(hwnd);
    if (!q)
        return;
    std::lock_guard lock(q->mutex);
    for (auto* list : {&q->posted, &q->input})
        list->erase(std::remove_if(list->begin(), list->end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                    list->end());
    q->publish();
}

// Adds real input for the window's thread. Only the last entry is merged: move, move, press
// becomes the newest move and the press, while a move after the press starts a new entry, so the
// order around a press is kept.
void postInput(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, POINT screenPoint) {
    auto q = queueOfWindow(hwnd);
    if (!q)
        return;
    {
        std::lock_guard lock(q->mutex);
        MSG m{hwnd, msg, wParam, lParam, clock::now(), screenPoint};
        // Consecutive stylus moves to one window coalesce into the latest.
        if (msg == WM_MOUSEMOVE && !q->input.empty() && q->input.back().message == WM_MOUSEMOVE &&
            q->input.back().hwnd == hwnd)
            q->input.back() = m;
        else
            q->input.push_back(m);
        q->publish();
    }
    q->signal(inputBit(msg));
}

} // namespace port::user

using namespace port;
using namespace port::user;

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (syncOnly(msg)) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    if (!hwnd)
        return PostThreadMessageW(GetCurrentThreadId(), msg, wParam, lParam);
    if (hwnd == HWND_BROADCAST) {
        // Failures for single windows are ignored, and a broadcast reports success.
        for (HWND t : topLevelWindows())
            PostMessageW(t, msg, wParam, lParam);
        return TRUE;
    }
    auto w = lookupChangeable(hwnd);
    if (!w)
        return FALSE;
    auto q = queueOf(w->thread);
    if (!q) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return postTo(q, MSG{hwnd, msg, wParam, lParam, port::clock::now(), port::input::stylusPosition()});
}

// Another thread can be reached only once it has a queue, which it gets at its first use of the
// message functions. A thread posting to itself gets one here.
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (syncOnly(msg)) {
        SetLastError(ERROR_MESSAGE_SYNC_ONLY);
        return FALSE;
    }
    auto q = queueOf(threadId);
    if (!q || !q->alive.load()) {
        SetLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return postTo(q, MSG{nullptr, msg, wParam, lParam, port::clock::now(), port::input::stylusPosition()});
}

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return sendMessage(hwnd, msg, wParam, lParam);
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (hwnd && hwnd != HWND_THREADMSG && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (peekOnce(msg, hwnd, filterMin, filterMax, removeFlags))
        return TRUE;
    // A program that polls instead of waiting does not reach waitForQueue, so its drawing is shown
    // here, when it finds nothing to do.
    if (isInputThread())
        Screen::get().flush();
    return FALSE;
}

// Despite BOOL there are three answers: 1 for a message, 0 for WM_QUIT and -1 for an error. A loop
// must test for more than 0, or an error would keep it running.
BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    if (!msg) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    if (hwnd && hwnd != HWND_THREADMSG && !IsWindow(hwnd)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    claimInputThread();
    const UINT mask = maskForFilter(filterMin, filterMax);
    for (;;) {
        if (peekOnce(msg, hwnd, filterMin, filterMax, PM_REMOVE))
            return msg->message == WM_QUIT ? 0 : 1;
        // Waits for new arrivals only. Queued messages that the filter has just refused would
        // otherwise end each wait at once and make the loop spin.
        if (waitForQueue(0, nullptr, INFINITE, mask, false, hwnd) == WAIT_FAILED)
            return -1;
    }
}

BOOL WaitMessage() {
    auto q = currentQueue();
    // Something is already queued that was never looked at: there is nothing to wait for.
    if (q->changed.load() & QS_ALLINPUT)
        return TRUE;
    return waitForQueue(0, nullptr, INFINITE, QS_ALLINPUT, false) != WAIT_FAILED;
}

// Sets a flag instead of queuing a message, so a second call before retrieval just replaces the
// exit code.
void PostQuitMessage(int exitCode) {
    auto q = currentQueue();
    {
        std::lock_guard lock(q->mutex);
        q->quit = true;
        q->quitCode = exitCode;
        q->publish();
    }
    q->signal(QS_POSTMESSAGE | QS_ALLPOSTMESSAGE);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags) {
    // The queue takes one place of its own in the result range, so the number of handles must stay
    // below the maximum.
    if ((flags & ~(MWMO_INPUTAVAILABLE | MWMO_ALERTABLE)) || count >= MAXIMUM_WAIT_OBJECTS ||
        (count > 0 && !handles)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return waitForQueue(count, handles, milliseconds, wakeMask, (flags & MWMO_INPUTAVAILABLE) != 0);
}

// A nonzero waitAll is passed on as MWMO_WAITALL, which is not among the accepted flags, so the
// call fails with ERROR_INVALID_PARAMETER.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask) {
    return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

DWORD GetQueueStatus(UINT flags) {
    auto q = currentQueue();
    UINT now = q->bits.load();
    if (timerDue(*q))
        now |= QS_TIMER;
    // The exchange clears all news, also the kinds not in flags, so a following wait for new
    // arrivals does not see them. The low word tells what is queued now, the high word what came
    // since the last look.
    UINT fresh = q->changed.exchange(0);
    return MAKELONG(static_cast<WORD>(now & flags), static_cast<WORD>(fresh & flags));
}

// True for sends from other threads and for functions run by callOnThread. A send within one
// thread is a plain call and does not count.
BOOL InSendMessage() {
    return !currentQueue()->receiving.empty();
}

// Lets the waiting sender go on before the procedure returns. A second reply to the same message
// returns FALSE, and so does a call outside a send.
BOOL ReplyMessage(LRESULT result) {
    auto q = currentQueue();
    if (q->receiving.empty())
        return FALSE;
    auto& m = q->receiving.back();
    if (m->done.load())
        return FALSE;
    m->result = result;
    m->done.store(true);
    port::kernel::notifyWaiters();
    return TRUE;
}

// Returns TRUE for any of the four key messages, whether or not a character results. WM_KEYDOWN
// alone can produce one.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg)
        return FALSE;
    if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP && msg->message != WM_SYSKEYDOWN &&
        msg->message != WM_SYSKEYUP)
        return FALSE;
    if (msg->message != WM_KEYDOWN)
        return TRUE;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const UINT vk = static_cast<UINT>(msg->wParam);
    WCHAR c = 0;
    if (vk >= 'A' && vk <= 'Z') {
        // Control wins over Shift. For the C key, Control gives 67 - 65 + 1 = 3, Shift leaves 67,
        // and the plain key gives 67 + 32 = 99, a small c.
        c = control ? static_cast<WCHAR>(vk - 'A' + 1) : static_cast<WCHAR>(shift ? vk : vk + ('a' - 'A'));
    } else if (control) {
        // Control with anything but a letter makes a character only for the keys that have one.
        if (vk == VK_RETURN)
            c = u'\n';
        else if (vk == VK_BACK)
            c = 0x7F;
        else if (vk == VK_ESCAPE)
            c = 0x1B;
    } else if (vk >= '0' && vk <= '9') {
        static const char16_t shifted[] = u")!@#$%^&*(";
        // The string is indexed by the digit: Shift with 2 takes index 2, the @ sign, and Shift
        // with 0 takes the closing bracket at index 0.
        c = shift ? shifted[vk - '0'] : static_cast<WCHAR>(vk);
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        c = static_cast<WCHAR>(u'0' + (vk - VK_NUMPAD0));
    } else {
        struct KeyChar {
            UINT vk;
            char16_t plain;
            char16_t shifted;
        };
        static const KeyChar table[] = {
            {VK_SPACE, u' ', u' '},     {VK_RETURN, u'\r', u'\r'},  {VK_TAB, u'\t', u'\t'},
            {VK_BACK, 0x08, 0x08},      {VK_ESCAPE, 0x1B, 0x1B},    {VK_MULTIPLY, u'*', u'*'},
            {VK_ADD, u'+', u'+'},       {VK_SUBTRACT, u'-', u'-'},  {VK_DECIMAL, u'.', u'.'},
            {VK_DIVIDE, u'/', u'/'},    {VK_OEM_1, u';', u':'},     {VK_OEM_PLUS, u'=', u'+'},
            {VK_OEM_COMMA, u',', u'<'}, {VK_OEM_MINUS, u'-', u'_'}, {VK_OEM_PERIOD, u'.', u'>'},
            {VK_OEM_2, u'/', u'?'},     {VK_OEM_3, u'`', u'~'},     {VK_OEM_4, u'[', u'{'},
            {VK_OEM_5, u'\\', u'|'},    {VK_OEM_6, u']', u'}'},     {VK_OEM_7, u'\'', u'"'},
        };
        // A key missing from the table leaves c at zero, and then no WM_CHAR is posted.
        for (const KeyChar& k : table)
            if (k.vk == vk)
                c = shift ? k.shifted : k.plain;
    }
    if (c) {
        auto q = currentQueue();
        // Goes to the posted list, which is searched before input, so the character is retrieved
        // before the next key. It keeps the key's lParam and position.
        postTo(q, MSG{msg->hwnd, WM_CHAR, c, msg->lParam, port::clock::now(), msg->pt});
    }
    return TRUE;
}

// Hands a message to its timer procedure or its window. A message without a window has no receiver
// here and gives 0, so a loop must handle thread messages itself.
LRESULT DispatchMessageW(const MSG* msg) {
    if (!msg)
        return 0;
    if (msg->message == WM_TIMER && msg->lParam) {
        // Only a procedure that SetTimer registered is called: a posted WM_TIMER cannot run arbitrary code.
        auto q = currentQueue();
        TIMERPROC proc = nullptr;
        {
            // The procedure is looked up under the mutex and called after release, since it may
            // change the timers. A timer removed after its message was retrieved is no longer
            // found, and nothing is called.
            std::lock_guard lock(q->mutex);
            for (const Timer& t : q->timers)
                if (t.hwnd == msg->hwnd && t.id == msg->wParam &&
                    reinterpret_cast<LPARAM>(t.proc) == msg->lParam)
                    proc = t.proc;
        }
        if (proc)
            proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    auto w = lookup(msg->hwnd);
    if (!w)
        return 0;
    // A procedure runs on the thread that owns its window, so a message for another thread's
    // window is refused.
    if (w->thread != GetCurrentThreadId()) {
        SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
        return 0;
    }
    return callProc(w, msg->message, msg->wParam, msg->lParam);
}
