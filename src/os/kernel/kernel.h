// The kernel calls that the program makes: threads, events, mutexes, waits, handles, the tick count, Sleep
// and the per-thread last error.
//
// Implemented: CreateThread, GetCurrentThreadId, GetExitCodeThread, CreateEventW, SetEvent, ResetEvent,
// CreateMutexW, ReleaseMutex, WaitForSingleObject, WaitForMultipleObjects, CloseHandle, Sleep, GetTickCount,
// GetLastError, SetLastError. Named events and mutexes live in one namespace per process, which a
// cross-process session (os/ipc) extends to the other copies of the program; a name held by an object of the
// other kind fails with ERROR_INVALID_HANDLE.
//
// Time-outs. Kernel objects are signalled by threads that run in real time (workers), so every finite
// time-out of a wait (WaitForSingleObject, WaitForMultipleObjects, MsgWaitForMultipleObjectsEx) and Sleep are
// measured on the real monotonic clock, on every thread and whether the port clock is virtual or not. They
// never read or move the virtual clock: a virtual clock that nothing advances during a wait would make the
// wait hang, and one that the wait advanced would make tests depend on real time. GetTickCount and the window
// timers read the port clock (os/kernel/clock.h); a wait of the user-interface thread therefore never hangs a
// script: an INFINITE wait ends when the worker that it waits for ends, a finite one after that much real
// time.
#pragma once

#include "os/kernel/types.h"

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_ABANDONED = 0x80;
constexpr DWORD WAIT_ABANDONED_0 = 0x80;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
constexpr DWORD STILL_ACTIVE = 259;
constexpr DWORD CREATE_SUSPENDED = 0x4;
constexpr DWORD ERROR_NOT_OWNER = 288;

// Starts `start(parameter)` on a new thread at once; `threadId` receives the id that the thread sees from
// GetCurrentThreadId. The handle is signalled when the thread ends. Suspended creation is not offered
// (ERROR_INVALID_PARAMETER).
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, DWORD stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
DWORD GetCurrentThreadId();
// STILL_ACTIVE while the thread runs, then the value that its start routine returned.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// A named object of the same kind opens the existing one (last error ERROR_ALREADY_EXISTS; the other
// arguments are then ignored); success otherwise sets the last error to 0, so that callers can test it.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCWSTR name);
// Fails with ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

// A mutex whose owner ended without releasing it is acquired with WAIT_ABANDONED (+ index).
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);

// Real time on every thread (see above); Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD milliseconds);
// The port clock (os/kernel/clock.h).
DWORD GetTickCount();

DWORD GetLastError();
void SetLastError(DWORD error);
