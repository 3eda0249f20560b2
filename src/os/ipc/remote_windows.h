// RemoteWindows: the windows of the session's other processes as this process sees them. FindWindowW's
// remote search asks each peer's socket in turn; a window found there gets a handle from a table of its own
// (so it never equals a local window), and SendMessageW (WM_COPYDATA only) and SetForegroundWindow on that
// handle become requests to the peer. Every request has one deadline (wire::kTimeoutMs) for the whole
// exchange; a peer of another user is never talked to, and the socket of a process that is gone is removed.
#pragma once

#include "os/ipc/wire.h"
#include "os/kernel/handle_table.h"
#include "os/user/user.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>

namespace port::ipc {

class RemoteWindows {
public:
    explicit RemoteWindows(std::string folder);

    HWND find(LPCWSTR className, LPCWSTR windowName);
    // False when `hwnd` is not one of this table's handles.
    bool send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
    bool setForeground(HWND hwnd, bool withOwned, BOOL* result);

    // The socket on which process `pid` listens.
    static std::string socketPath(const std::string& folder, pid_t pid);
    // Marks the calling thread as one that answers peers: its searches never go out to other processes.
    static void markServingThread();

private:
    struct Entry {
        pid_t pid;
        std::uint64_t hwnd;
    };
    struct Outcome {
        wire::IoResult io = wire::IoResult::Failed;
        wire::Answer answer{wire::Status::NoWindow, 0};
    };
    static bool answered(const Outcome& o);
    Outcome request(pid_t pid, wire::Op op, const std::vector<std::uint8_t>& payload);
    // One connection: the request and its answer.
    Outcome exchange(pid_t pid, wire::Op op, const std::vector<std::uint8_t>& payload);
    HWND handleFor(pid_t pid, std::uint64_t hwnd);
    void removeIfStale(pid_t pid);

    std::string folder_;
    HandleTable<Entry> table_{handle_tag::remoteWindow};
    std::mutex mutex_;
    std::map<std::pair<pid_t, std::uint64_t>, std::uintptr_t> known_;
    // Peers that once let a request time out: they are not asked again, so that a hung copy costs its
    // callers one time-out rather than one per call (a second copy makes dozens of calls before it gives up).
    std::set<pid_t> unresponsive_;
};

} // namespace port::ipc
