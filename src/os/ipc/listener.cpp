// Implements SessionListener (listener.h).
#include "os/ipc/listener.h"

#include "os/backend/screen.h"
#include "os/ipc/remote_windows.h"
#include "os/ipc/wire.h"
#include "os/kernel/kernel.h"
#include "os/user/user.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace port::ipc {

namespace {

// A window that the peers may address: a live top-level window of this process.
bool isOwnTopLevel(HWND hwnd) {
    if (!hwnd || !IsWindow(hwnd))
        return false;
    // IsWindow alone would also accept a child window, so the handle must turn up among the
    // desktop's direct children. A child's handle runs off the end of this walk and is refused.
    for (HWND w = GetWindow(GetDesktopWindow(), GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
        if (w == hwnd)
            return true;
    return false;
}

// The result is just a number sent by the peer. copyData and foreground pass it through
// isOwnTopLevel before they use it as a window.
HWND toHwnd(std::uint64_t v) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(v));
}

// Runs `call` on the window's thread; the answer to send back.
std::vector<std::uint8_t> onWindowThread(HWND hwnd, const std::shared_ptr<std::atomic<bool>>& gone,
                                         std::function<LRESULT()> call) {
    const DWORD thread = GetWindowThreadProcessId(hwnd, nullptr);
    LRESULT r = 0;
    if (!thread)
        return wire::answer(wire::Status::NoWindow, 0);
    // A false return means the call did not complete in time. IsWindow then separates a window
    // that still exists but is slow (Busy) from one that went away during the wait (NoWindow).
    if (!port::user::callOnThread(thread, std::move(call), wire::kTimeoutMs, &r))
        return wire::answer(IsWindow(hwnd) ? wire::Status::Busy : wire::Status::NoWindow, 0);
    // The call ran but found its window destroyed. Its result of 0 could equally be a genuine
    // reply, so the flag carries the difference.
    if (gone->load())
        return wire::answer(wire::Status::NoWindow, 0);
    return wire::answer(wire::Status::Ok, static_cast<std::int64_t>(r));
}

// An empty vector marks a malformed request, here and in the two handlers below. A search without
// a match is still an Ok answer, with the value 0.
std::vector<std::uint8_t> find(wire::Reader& in) {
    bool hasClass = false, hasTitle = false;
    std::u16string cls, title;
    if (!in.text(hasClass, cls) || !in.text(hasTitle, title) || !in.atEnd())
        return {};
    // An absent text becomes null, which matches any class or title, while a text that is present
    // but empty is passed on as an empty string.
    HWND h = FindWindowW(hasClass ? cls.c_str() : nullptr, hasTitle ? title.c_str() : nullptr);
    return wire::answer(wire::Status::Ok, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(h)));
}

std::vector<std::uint8_t> copyData(wire::Reader& in) {
    auto hwnd = in.u64();
    auto dwData = in.u64();
    auto size = in.u32();
    // Shared with the closure below, which borrows nothing from this stack frame and so does not
    // depend on how long onWindowThread waits.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    // The size is compared with the limit before raw() reads that many bytes, and atEnd() refuses
    // trailing data.
    if (!hwnd || !dwData || !size || *size > wire::kMaxCopyData || !in.raw(*size, *bytes) || !in.atEnd())
        return {};
    HWND h = toHwnd(*hwnd);
    if (!isOwnTopLevel(h))
        return wire::answer(wire::Status::NoWindow, 0);
    auto gone = std::make_shared<std::atomic<bool>>(false);
    const ULONG_PTR data = static_cast<ULONG_PTR>(*dwData);
    return onWindowThread(h, gone, [h, data, bytes, gone]() -> LRESULT {
        // Checked again on the window's own thread, because the window can be destroyed between
        // isOwnTopLevel and this call.
        if (!IsWindow(h)) {
            gone->store(true);
            return 0;
        }
        COPYDATASTRUCT cds{data, static_cast<DWORD>(bytes->size()), bytes->empty() ? nullptr : bytes->data()};
        return SendMessageW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    });
}

std::vector<std::uint8_t> foreground(wire::Reader& in) {
    auto hwnd = in.u64();
    auto withOwned = in.u8();
    if (!hwnd || !withOwned || *withOwned > 1 || !in.atEnd())
        return {};
    HWND h = toHwnd(*hwnd);
    if (!isOwnTopLevel(h))
        return wire::answer(wire::Status::NoWindow, 0);
    auto gone = std::make_shared<std::atomic<bool>>(false);
    const bool owned = *withOwned == 1;
    return onWindowThread(h, gone, [h, owned, gone]() -> LRESULT {
        if (!IsWindow(h)) {
            gone->store(true);
            return FALSE;
        }
        // The request for owned windows travels in the lowest bit of the handle: 0x20010 becomes
        // 0x20011. The checks above need the plain value.
        HWND target = owned ? reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(h) | 1) : h;
        BOOL done = SetForegroundWindow(target);
        if (done)
            if (Backend* backend = Screen::get().backend())
                backend->bringToFront();
        return done;
    });
}

} // namespace

SessionListener::~SessionListener() {
    stop();
}

bool SessionListener::start(const std::string& socketPath, std::string* why) {
    // The message is built before stop() runs, since the close and unlink calls there can change
    // errno. stop() copes with a half-finished start: descriptors still at -1 and an empty path_
    // are skipped.
    auto fail = [&](const std::string& what) {
        if (why)
            *why = what + ": " + std::strerror(errno);
        stop();
        return false;
    };
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path needs room for its terminating zero, so a length equal to the array is already too
    // long. Nothing is open yet, and errno says nothing about this case, hence no fail().
    if (socketPath.size() >= sizeof addr.sun_path) {
        if (why)
            *why = "socket path too long: " + socketPath;
        return false;
    }
    std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
    if (::pipe2(stopPipe_, O_CLOEXEC) != 0)
        return fail("cannot make a pipe");
    socket_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket_ < 0)
        return fail("cannot make a socket");
    // A socket of this process id left by a process that is gone.
    ::unlink(socketPath.c_str());
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return fail("cannot bind " + socketPath);
    // Set only once bind has succeeded, so that stop() after a failed bind has no file to remove.
    path_ = socketPath;
    ::chmod(socketPath.c_str(), 0600);
    if (::listen(socket_, 16) != 0)
        return fail("cannot listen on " + socketPath);
    // Started last, because run() reads socket_ and stopPipe_ without a lock.
    thread_ = std::thread([this] { run(); });
    return true;
}

// The order matters: wake the thread, join it, then close the descriptors it polls. A second call
// finds everything reset and does nothing.
void SessionListener::stop() {
    if (thread_.joinable()) {
        char c = 0;
        while (::write(stopPipe_[1], &c, 1) < 0 && errno == EINTR) {
        }
        // This waits out a request in progress, which may itself be waiting in onWindowThread.
        thread_.join();
    }
    if (socket_ >= 0)
        ::close(socket_);
    socket_ = -1;
    for (int& fd : stopPipe_) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    if (!path_.empty())
        ::unlink(path_.c_str());
    path_.clear();
}

void SessionListener::run() {
    // From here on RemoteWindows::find returns null on this thread, so a peer's search is not
    // passed on to further peers.
    RemoteWindows::markServingThread();
    // Counted among the threads that can still send to the user-interface thread.
    (void)GetCurrentThreadId();
    for (;;) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the socket, so waiting connections cannot delay a stop.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        // Non-blocking, so a client that vanished after poll cannot hang the accept.
        int fd = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        serve(fd);
        ::close(fd);
    }
}

void SessionListener::serve(int fd) {
    if (!wire::peerIsSameUser(fd))
        return;
    // One deadline covers header and payload together, so a peer that trickles bytes cannot hold
    // up the others waiting in the backlog. The answer gets a fresh one, as the handler may have
    // used this one up.
    const wire::Deadline deadline = wire::deadlineFromNow();
    std::uint8_t head[wire::kHeaderSize];
    if (wire::readFull(fd, head, sizeof head, deadline) != wire::IoResult::Done)
        return;
    auto h = wire::parseHeader(head);
    if (!h)
        return;
    std::vector<std::uint8_t> payload(h->length);
    if (h->length > 0 && wire::readFull(fd, payload.data(), payload.size(), deadline) != wire::IoResult::Done)
        return;
    wire::Reader in(payload.data(), payload.size());
    std::vector<std::uint8_t> out;
    switch (h->op) {
    case wire::Op::Find:
        out = find(in);
        break;
    case wire::Op::CopyData:
        out = copyData(in);
        break;
    case wire::Op::Foreground:
        out = foreground(in);
        break;
    }
    // A malformed request gets no answer: the connection just closes.
    if (!out.empty())
        (void)wire::writeFull(fd, out.data(), out.size(), wire::deadlineFromNow());
}

} // namespace port::ipc
