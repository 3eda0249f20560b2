// Implements RemoteWindows (remote_windows.h).
#include "os/ipc/remote_windows.h"

#include "os/kernel/kernel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace port::ipc {

namespace {

// Set per thread by markServingThread, so searches from the process's other threads still reach
// the peers.
thread_local bool t_serving = false;

// The process ids in the socket names "win-<pid>.sock" of the folder, without this process's own.
std::vector<pid_t> peerIds(const std::string& folder) {
    std::vector<pid_t> out;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return out;
    const pid_t self = ::getpid();
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        // "win-" and ".sock" take 9 characters, so a name of 10 has room for a single digit.
        if (name.size() < 10 || name.size() > 24 || name.compare(0, 4, "win-") != 0 ||
            name.compare(name.size() - 5, 5, ".sock") != 0)
            continue;
        // For "win-1234.sock", 13 characters long, this takes 4 characters from position 4:
        // "1234".
        std::string digits = name.substr(4, name.size() - 9);
        // At most ten digits keep stoll from overflowing and throwing. A value such as 9999999999
        // still gets through here and is dropped by the range check below.
        if (digits.empty() || digits.size() > 10 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        long long pid = std::stoll(digits);
        if (pid <= 0 || pid > 0x7FFFFFFF || pid == self)
            continue;
        out.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(dir);
    // readdir gives no fixed order. Sorting makes find() ask the peers by ascending process id, so
    // the same peer wins when several have a match.
    std::sort(out.begin(), out.end());
    return out;
}

// Connects to a Unix socket before the deadline; -1 on failure (errno set).
int connectTo(const std::string& path, wire::Deadline deadline) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    // Non-blocking, so that a full backlog shows up as EAGAIN in the loop below instead of
    // blocking connect past the deadline.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    for (;;) {
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            return fd;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EINPROGRESS)
            break;
        // The listener's backlog is full: it is busy; try again until the deadline.
        if (std::chrono::steady_clock::now() >= deadline) {
            // exchange() tells a busy peer from a dead one by this value.
            errno = ETIMEDOUT;
            break;
        }
        ::usleep(10000);
    }
    // close can overwrite errno, which the caller reads to decide what the failure means.
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
}

} // namespace

// True when the peer answered; otherwise the last error says why not: ERROR_TIMEOUT for a peer (or its
// user-interface thread) that did not answer in time, ERROR_INVALID_WINDOW_HANDLE for a window or process
// that is gone.
bool RemoteWindows::answered(const Outcome& o) {
    // The answer's status is looked at only after a complete exchange; without one there is no
    // reply to judge.
    const bool done = o.io == wire::IoResult::Done;
    if (o.io == wire::IoResult::TimedOut || (done && o.answer.status == wire::Status::Busy)) {
        SetLastError(ERROR_TIMEOUT);
        return false;
    }
    if (!done || o.answer.status != wire::Status::Ok) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

RemoteWindows::RemoteWindows(std::string folder) : folder_(std::move(folder)) {}

// peerIds parses this same pattern, so the two must change together.
std::string RemoteWindows::socketPath(const std::string& folder, pid_t pid) {
    return folder + "/win-" + std::to_string(pid) + ".sock";
}

void RemoteWindows::markServingThread() {
    t_serving = true;
}

void RemoteWindows::removeIfStale(pid_t pid) {
    const std::string path = socketPath(folder_, pid);
    // lstat does not follow links, so a link under this name is left alone.
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0 || !S_ISSOCK(before.st_mode))
        return;
    // Only the socket of a process that no longer exists goes, and only the very file that was looked at.
    if (::kill(pid, 0) == 0 || errno != ESRCH)
        return;
    // A new process may have been given the same id and bound its own socket since the first look.
    // A different inode or device shows that, and the file stays.
    struct stat again {};
    if (::lstat(path.c_str(), &again) == 0 && again.st_ino == before.st_ino && again.st_dev == before.st_dev)
        ::unlink(path.c_str());
}

// Remembers peers that timed out or answered Busy. Later requests to such a process id return
// TimedOut at once, so one hung peer does not cost every search a full wait. Other failures are
// not remembered.
RemoteWindows::Outcome RemoteWindows::request(pid_t pid, wire::Op op,
                                              const std::vector<std::uint8_t>& payload) {
    Outcome out;
    {
        std::lock_guard lock(mutex_);
        if (unresponsive_.count(pid)) {
            out.io = wire::IoResult::TimedOut;
            return out;
        }
    }
    // Runs without the mutex, because it can block until the deadline and handleFor needs the same
    // lock.
    out = exchange(pid, op, payload);
    if (out.io == wire::IoResult::TimedOut ||
        (out.io == wire::IoResult::Done && out.answer.status == wire::Status::Busy)) {
        std::lock_guard lock(mutex_);
        unresponsive_.insert(pid);
    }
    return out;
}

RemoteWindows::Outcome RemoteWindows::exchange(pid_t pid, wire::Op op,
                                               const std::vector<std::uint8_t>& payload) {
    Outcome out;
    // Connecting, writing and reading share this one deadline, so the steps cannot add up to
    // several time-outs.
    const wire::Deadline deadline = wire::deadlineFromNow();
    const std::string path = socketPath(folder_, pid);
    struct stat st {};
    // Checks the owner of the file before connecting; peerIsSameUser below checks the process at
    // the other end.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != ::geteuid())
        return out;
    int fd = connectTo(path, deadline);
    if (fd < 0) {
        // A refused connection usually means a socket file whose process has ended. removeIfStale
        // confirms that the process is gone before it deletes anything.
        if (errno == ECONNREFUSED || errno == ENOENT)
            removeIfStale(pid);
        else if (errno == ETIMEDOUT)
            out.io = wire::IoResult::TimedOut;
        return out;
    }
    if (!wire::peerIsSameUser(fd)) {
        ::close(fd);
        return out;
    }
    std::vector<std::uint8_t> message = wire::header(op, static_cast<std::uint32_t>(payload.size()));
    message.insert(message.end(), payload.begin(), payload.end());
    // Once this fails, the read is skipped and the write's result is what the caller sees.
    out.io = wire::writeFull(fd, message.data(), message.size(), deadline);
    std::uint8_t bytes[wire::kAnswerSize];
    if (out.io == wire::IoResult::Done)
        out.io = wire::readFull(fd, bytes, sizeof bytes, deadline);
    ::close(fd);
    if (out.io != wire::IoResult::Done)
        return out;
    // Bytes that arrived in full but do not parse count as a failed exchange, so Done implies a
    // usable answer.
    if (auto a = wire::parseAnswer(bytes))
        out.answer = *a;
    else
        out.io = wire::IoResult::Failed;
    return out;
}

// Gives the same local handle each time the same remote window is found, so callers can compare
// handles. The process id is part of the key because two processes can use the same number: (100,
// 0x10) and (200, 0x10) are different windows.
HWND RemoteWindows::handleFor(pid_t pid, std::uint64_t hwnd) {
    std::lock_guard lock(mutex_);
    auto key = std::make_pair(pid, hwnd);
    // A remembered handle counts only while the table still holds it; otherwise a new one is made
    // and replaces it in known_.
    if (auto it = known_.find(key); it != known_.end() && table_.contains(it->second))
        return HandleTable<Entry>::as<HWND>(it->second);
    std::uintptr_t value = table_.add(std::make_shared<Entry>(Entry{pid, hwnd}));
    known_[key] = value;
    return HandleTable<Entry>::as<HWND>(value);
}

HWND RemoteWindows::find(LPCWSTR className, LPCWSTR windowName) {
    // A peer answers from its own windows only; and an atom names a class of this process alone.
    if (t_serving || (className && IS_INTRESOURCE(className)))
        return nullptr;
    wire::Writer w;
    w.text(className);
    w.text(windowName);
    // A search too large for one request reports no match without asking any peer.
    if (w.bytes.size() > wire::kMaxPayload)
        return nullptr;
    for (pid_t pid : peerIds(folder_)) {
        Outcome o = request(pid, wire::Op::Find, w.bytes);
        // A peer that fails, times out or has no match does not end the search; the next one is
        // asked.
        if (o.io == wire::IoResult::Done && o.answer.status == wire::Status::Ok && o.answer.value != 0)
            return handleFor(pid, static_cast<std::uint64_t>(o.answer.value));
    }
    return nullptr;
}

// The return value says whether the handle belongs to a remote window, not whether the message
// arrived. Once the handle is known the result is true, and a failure shows as a *result of 0 with
// the last error set.
bool RemoteWindows::send(HWND hwnd, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
    auto entry = table_.get(HandleTable<Entry>::value(hwnd));
    if (!entry)
        return false;
    *result = 0;
    // Only WM_COPYDATA says what its pointer holds; nothing else can cross, and no pointer ever does (the
    // sender's own window in wParam means nothing to the peer, which gets 0).
    if (msg != WM_COPYDATA) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return true;
    }
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // The size limit is the one the peer's copyData applies. Checked here, an oversized block gets
    // a clear error instead of a connection closed without an answer.
    if (!cds || cds->cbData > wire::kMaxCopyData || (cds->cbData > 0 && !cds->lpData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return true;
    }
    wire::Writer w;
    // The order and widths must match what copyData in the listener reads: window, dwData, size,
    // then the bytes.
    w.u64(entry->hwnd);
    w.u64(static_cast<std::uint64_t>(cds->dwData));
    w.u32(cds->cbData);
    w.raw(cds->lpData, cds->cbData);
    Outcome o = request(entry->pid, wire::Op::CopyData, w.bytes);
    if (answered(o))
        *result = static_cast<LRESULT>(o.answer.value);
    return true;
}

// Follows the same convention as send(): false only for a handle that is not in the table.
bool RemoteWindows::setForeground(HWND hwnd, bool withOwned, BOOL* result) {
    auto entry = table_.get(HandleTable<Entry>::value(hwnd));
    if (!entry)
        return false;
    *result = FALSE;
    wire::Writer w;
    w.u64(entry->hwnd);
    // The listener's foreground() rejects any value other than 0 or 1.
    w.u8(withOwned ? 1 : 0);
    Outcome o = request(entry->pid, wire::Op::Foreground, w.bytes);
    // Reduces whatever non-zero value the peer returned to TRUE.
    if (answered(o))
        *result = o.answer.value != 0 ? TRUE : FALSE;
    return true;
}

} // namespace port::ipc
