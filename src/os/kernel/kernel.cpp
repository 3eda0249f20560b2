// Kernel objects and waits. Every object's signal state lives under one process-wide lock with one condition
// variable: waits are rare and short-lived in this program, and a single lock makes multiple-object waits and
// the window system's queue conditions (wait.h) trivially free of lost wake-ups.
#include "os/kernel/kernel.h"

#include "os/kernel/clock.h"
#include "os/kernel/handle_table.h"
#include "os/kernel/object_names.h"
#include "os/kernel/text.h"
#include "os/kernel/wait.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace port::kernel {

struct KernelObject {
    enum class Kind { Thread, Event, Mutex };
    explicit KernelObject(Kind k) : kind(k) {}
    Kind kind;
    // Everything below is guarded by the kernel lock.
    bool signaled = false;
    bool manualReset = true;
    DWORD exitCode = STILL_ACTIVE;
    DWORD owner = 0; // mutex: owning thread id, 0 when free
    int recursion = 0;
    bool abandoned = false;
    // The object's claim on its name in the cross-process namespace; released with the object.
    std::shared_ptr<void> nameClaim;
};

namespace {

std::mutex g_lock;
std::condition_variable g_changed;
std::atomic<void (*)()> g_signalHook{nullptr};
std::atomic<int> g_liveThreads{0};
std::atomic<DWORD> g_nextThreadId{1};

HandleTable<KernelObject>& handles() {
    static HandleTable<KernelObject> table(handle_tag::kernel);
    return table;
}

// Per-thread state: the id, whether the thread is counted, the exit hooks and the mutexes that it owns.
struct ThreadLocal {
    DWORD id = 0;
    bool counted = false;
    bool portThread = false; // started by CreateThread: its wrapper runs the exit work
    DWORD lastError = 0;
    std::vector<std::function<void()>> exitHooks;
    std::vector<std::weak_ptr<KernelObject>> ownedMutexes;

    // Runs the exit hooks and abandons the owned mutexes; `finish` runs under the kernel lock, together with
    // the thread leaving the count, so that waiters see both at once.
    void runExit(const std::function<void()>& finish = nullptr);
    ~ThreadLocal() {
        if (!portThread)
            runExit();
    }
};

thread_local ThreadLocal t_thread;

DWORD currentId() {
    if (t_thread.id == 0) {
        t_thread.id = g_nextThreadId.fetch_add(1);
        if (!t_thread.counted) {
            t_thread.counted = true;
            g_liveThreads.fetch_add(1);
        }
    }
    return t_thread.id;
}

void callSignalHook() {
    if (auto hook = g_signalHook.load())
        hook();
}

void ThreadLocal::runExit(const std::function<void()>& finish) {
    while (!exitHooks.empty()) {
        auto fn = std::move(exitHooks.back());
        exitHooks.pop_back();
        fn();
    }
    {
        std::lock_guard lock(g_lock);
        for (auto& weak : ownedMutexes)
            if (auto m = weak.lock(); m && m->owner == id && id != 0) {
                m->owner = 0;
                m->recursion = 0;
                m->abandoned = true;
            }
        ownedMutexes.clear();
        if (finish)
            finish();
        if (counted) {
            counted = false;
            g_liveThreads.fetch_sub(1);
        }
    }
    g_changed.notify_all();
    callSignalHook();
}

bool ready(const KernelObject& o, DWORD self) {
    switch (o.kind) {
    case KernelObject::Kind::Mutex:
        return o.owner == 0 || o.owner == self;
    default:
        return o.signaled;
    }
}

// Takes what a satisfied wait takes; true when the object was an abandoned mutex.
bool acquire(const std::shared_ptr<KernelObject>& o, DWORD self) {
    switch (o->kind) {
    case KernelObject::Kind::Mutex: {
        bool wasAbandoned = o->abandoned;
        o->abandoned = false;
        if (o->owner != self)
            t_thread.ownedMutexes.push_back(o);
        o->owner = self;
        ++o->recursion;
        return wasAbandoned;
    }
    case KernelObject::Kind::Event:
        if (!o->manualReset)
            o->signaled = false;
        return false;
    case KernelObject::Kind::Thread:
        return false;
    }
    return false;
}

std::shared_ptr<KernelObject> lookup(HANDLE h) {
    auto o = handles().get(reinterpret_cast<std::uintptr_t>(h));
    if (!o)
        SetLastError(ERROR_INVALID_HANDLE);
    return o;
}

std::shared_ptr<KernelObject> lookup(HANDLE h, KernelObject::Kind kind) {
    auto o = handles().get(reinterpret_cast<std::uintptr_t>(h));
    if (!o || o->kind != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return o;
}

HANDLE toHandle(std::uintptr_t v) {
    return reinterpret_cast<HANDLE>(v);
}

// The process's own names: weak references, so that a name lives as long as some handle keeps its object
// open.
class LocalNames {
public:
    std::shared_ptr<KernelObject> find(const std::u16string& name) {
        auto it = names_.find(name);
        if (it == names_.end())
            return nullptr;
        auto o = it->second.lock();
        if (!o)
            names_.erase(it);
        return o;
    }
    void insert(const std::u16string& name, const std::shared_ptr<KernelObject>& object) {
        names_[name] = object;
    }

private:
    std::map<std::u16string, std::weak_ptr<KernelObject>> names_;
};

LocalNames& localNames() {
    static LocalNames names;
    return names;
}

std::atomic<NameClaims*> g_claims{nullptr};

// Creates an unnamed object, or opens or creates a named one. `init` sets up a new object under the lock. A
// name that another process holds gives a local object with ERROR_ALREADY_EXISTS (same kind) or fails with
// ERROR_INVALID_HANDLE (other kind), as the platform's one namespace would.
template <class Init> HANDLE createNamed(KernelObject::Kind kind, LPCWSTR name, Init init) {
    std::shared_ptr<KernelObject> object;
    bool existed = false;
    {
        std::lock_guard lock(g_lock);
        std::u16string key = name ? std::u16string(name) : std::u16string();
        if (!key.empty()) {
            if (key.size() > 260) {
                SetLastError(ERROR_INVALID_NAME);
                return nullptr;
            }
            object = localNames().find(key);
            if (object && object->kind != kind) {
                SetLastError(ERROR_INVALID_HANDLE);
                return nullptr;
            }
            existed = object != nullptr;
        }
        if (!object) {
            std::shared_ptr<void> token;
            if (NameClaims* claims = key.empty() ? nullptr : g_claims.load()) {
                auto named = kind == KernelObject::Kind::Mutex ? NamedKind::Mutex : NamedKind::Event;
                DWORD claimError = ERROR_SUCCESS;
                switch (claims->claim(key, named, token, claimError)) {
                case NameClaims::Result::Failed:
                    SetLastError(claimError);
                    return nullptr;
                case NameClaims::Result::Claimed:
                    break;
                case NameClaims::Result::HeldSameKind:
                    existed = true;
                    break;
                case NameClaims::Result::HeldOtherKind:
                    SetLastError(ERROR_INVALID_HANDLE);
                    return nullptr;
                }
            }
            object = std::make_shared<KernelObject>(kind);
            object->nameClaim = std::move(token);
            // The other process's object is not reachable from here: like an opened object, the stand-in
            // ignores the creation arguments (a mutex is not owned, an event not set).
            if (!existed)
                init(*object);
            if (!key.empty())
                localNames().insert(key, object);
        }
    }
    HANDLE h = toHandle(handles().add(object));
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

} // namespace

NameClaims* NameClaims::current() {
    return g_claims.load();
}

void NameClaims::use(NameClaims* claims) {
    g_claims.store(claims);
}

WaitOutcome wait(DWORD count, const HANDLE* list, bool waitAll, DWORD timeoutMs,
                 const std::function<bool()>& extra) {
    if (count > MAXIMUM_WAIT_OBJECTS || (count == 0 && !extra) || (count > 0 && !list)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    std::vector<std::shared_ptr<KernelObject>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto o = lookup(list[i]);
        if (!o)
            return {};
        objects.push_back(std::move(o));
    }
    const DWORD self = currentId();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(g_lock);
    for (;;) {
        if (waitAll && count > 0) {
            bool all = true;
            for (auto& o : objects)
                all = all && ready(*o, self);
            if (all) {
                WaitOutcome out{WaitResult::Object, 0};
                for (DWORD i = 0; i < count; ++i)
                    if (acquire(objects[i], self) && out.result == WaitResult::Object)
                        out = {WaitResult::Abandoned, i};
                return out;
            }
        } else {
            for (DWORD i = 0; i < count; ++i)
                if (ready(*objects[i], self))
                    return {acquire(objects[i], self) ? WaitResult::Abandoned : WaitResult::Object, i};
        }
        if (extra && extra())
            return {WaitResult::Extra, 0};
        if (timeoutMs == 0)
            return {WaitResult::Timeout, 0};
        if (timeoutMs == INFINITE)
            g_changed.wait(lock);
        else if (g_changed.wait_until(lock, deadline) == std::cv_status::timeout &&
                 std::chrono::steady_clock::now() >= deadline)
            timeoutMs = 0; // one last look before reporting the time-out
    }
}

void notifyWaiters() {
    { std::lock_guard lock(g_lock); }
    g_changed.notify_all();
}

void setSignalHook(void (*hook)()) {
    g_signalHook.store(hook);
}

void atThreadExit(std::function<void()> fn) {
    currentId();
    t_thread.exitHooks.push_back(std::move(fn));
}

int liveThreads() {
    return g_liveThreads.load();
}
bool isCountedThread() {
    return t_thread.counted;
}

} // namespace port::kernel

using namespace port::kernel;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, DWORD, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags,
                    LPDWORD threadId) {
    if (!start || (flags & CREATE_SUSPENDED)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto object = std::make_shared<KernelObject>(KernelObject::Kind::Thread);
    const DWORD id = g_nextThreadId.fetch_add(1);
    // Counted from now on, so that a thread that waits for this one's post does not conclude that nobody is
    // left before the new thread has even started.
    g_liveThreads.fetch_add(1);
    try {
        std::thread([object, id, start, parameter] {
            t_thread.id = id;
            t_thread.counted = true;
            t_thread.portThread = true;
            DWORD code = 0;
            try {
                code = start(parameter);
            } catch (...) {
                // An exception must not cross the thread's start routine; the thread ends with a failure
                // code.
                code = static_cast<DWORD>(E_FAIL);
            }
            // The handle is signalled in the same step in which the thread leaves the count of live threads.
            t_thread.runExit([&] {
                object->exitCode = code;
                object->signaled = true;
            });
        }).detach();
    } catch (...) {
        g_liveThreads.fetch_sub(1);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (threadId)
        *threadId = id;
    SetLastError(ERROR_SUCCESS);
    return reinterpret_cast<HANDLE>(handles().add(object));
}

DWORD GetCurrentThreadId() {
    return currentId();
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
    auto o = lookup(thread, KernelObject::Kind::Thread);
    if (!o || !exitCode) {
        if (o)
            SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(g_lock);
    *exitCode = o->exitCode;
    return TRUE;
}

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
    return createNamed(KernelObject::Kind::Event, name, [&](KernelObject& o) {
        o.manualReset = manualReset != FALSE;
        o.signaled = initialState != FALSE;
    });
}

namespace {
BOOL setEventState(HANDLE event, bool state) {
    auto o = lookup(event, KernelObject::Kind::Event);
    if (!o)
        return FALSE;
    {
        std::lock_guard lock(g_lock);
        o->signaled = state;
    }
    if (state) {
        g_changed.notify_all();
        callSignalHook();
    }
    return TRUE;
}
} // namespace

BOOL SetEvent(HANDLE event) {
    return setEventState(event, true);
}
BOOL ResetEvent(HANDLE event) {
    return setEventState(event, false);
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
    const DWORD self = currentId();
    HANDLE h = createNamed(KernelObject::Kind::Mutex, name, [&](KernelObject& o) {
        if (initialOwner) {
            o.owner = self;
            o.recursion = 1;
        }
    });
    if (h && initialOwner && GetLastError() == ERROR_SUCCESS) {
        DWORD error = GetLastError();
        t_thread.ownedMutexes.push_back(handles().get(reinterpret_cast<std::uintptr_t>(h)));
        SetLastError(error);
    }
    return h;
}

BOOL ReleaseMutex(HANDLE mutex) {
    auto o = lookup(mutex, KernelObject::Kind::Mutex);
    if (!o)
        return FALSE;
    {
        std::lock_guard lock(g_lock);
        if (o->owner != currentId()) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        if (--o->recursion == 0)
            o->owner = 0;
    }
    g_changed.notify_all();
    callSignalHook();
    return TRUE;
}

namespace {
DWORD toWaitCode(WaitOutcome out) {
    switch (out.result) {
    case WaitResult::Object:
        return WAIT_OBJECT_0 + out.index;
    case WaitResult::Abandoned:
        return WAIT_ABANDONED_0 + out.index;
    case WaitResult::Timeout:
        return WAIT_TIMEOUT;
    default:
        return WAIT_FAILED;
    }
}
} // namespace

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    return toWaitCode(wait(1, &handle, false, milliseconds, nullptr));
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* list, BOOL waitAll, DWORD milliseconds) {
    return toWaitCode(wait(count, list, waitAll != FALSE, milliseconds, nullptr));
}

BOOL CloseHandle(HANDLE handle) {
    if (!handles().remove(reinterpret_cast<std::uintptr_t>(handle))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0)
        std::this_thread::yield();
    else if (milliseconds == INFINITE)
        for (;;)
            std::this_thread::sleep_for(std::chrono::hours(24));
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetTickCount() {
    return port::clock::now();
}

DWORD GetLastError() {
    return t_thread.lastError;
}
void SetLastError(DWORD error) {
    t_thread.lastError = error;
}
