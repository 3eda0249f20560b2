// A peer for the session tests, a program of its own so that the tests meet real processes.
//
//   ipc_peer serve FOLDER CLASS [NAME:mutex|NAME:event ...]
//       starts a session on FOLDER, creates the named objects, a top-level window of CLASS and, above it, a
//       second window; prints "ready" and runs its loop with the script driver on standard input (which the
//       test keeps open and idle), until standard input ends. The CLASS window prints each WM_COPYDATA as
//       "copydata <dwData> <hex bytes, or length:checksum past 64 bytes> <ui|worker>" and answers 1000 + the
//       byte count; it prints "activated" when it becomes the active window.
//   ipc_peer foreign-client SOCKET UID
//       connects to SOCKET as user UID (keeping only the right to pass the folder's permissions), sends a
//       search for any window, and prints "answered" or "refused".
//   ipc_peer foreign-listener FOLDER UID
//       listens on FOLDER/win-<pid>.sock as user UID (the socket file given to root) and answers every
//       request as if it had found a window; prints "ready" and ends when standard input ends.
#include "os/automation/script_driver.h"
#include "os/backend/headless/headless_backend.h"
#include "os/backend/screen.h"
#include "os/ipc/session.h"
#include "os/ipc/wire.h"
#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/user/user.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <linux/capability.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

DWORD g_uiThread = 0;
bool g_ready = false;

LRESULT targetProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COPYDATA) {
        const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        const auto* bytes = static_cast<const unsigned char*>(cds->lpData);
        std::string hex;
        if (cds->cbData > 64) {
            // Long data as its length and a checksum: the line stays short enough for the pipe.
            std::uint32_t sum = 2166136261u;
            for (DWORD i = 0; i < cds->cbData; ++i)
                sum = (sum ^ bytes[i]) * 16777619u;
            hex = std::to_string(cds->cbData) + ":" + std::to_string(sum);
        }
        for (DWORD i = 0; cds->cbData <= 64 && i < cds->cbData; ++i) {
            char b[3];
            std::snprintf(b, sizeof b, "%02x", bytes[i]);
            hex += b;
        }
        std::cout << "copydata " << cds->dwData << " " << (hex.empty() ? "-" : hex) << " "
                  << (GetCurrentThreadId() == g_uiThread ? "ui" : "worker") << std::endl;
        return 1000 + static_cast<LRESULT>(cds->cbData);
    }
    if (msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && g_ready)
        std::cout << "activated" << std::endl;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

int serve(int argc, char** argv) {
    if (argc < 4)
        return 64;
    g_uiThread = GetCurrentThreadId();
    auto driver = std::make_shared<port::automation::ScriptDriver>(std::cin, false, std::cout, std::cerr);
    port::Screen::get().setBackend(
        std::make_unique<port::HeadlessBackend>([driver](DWORD timeoutMs) { driver->idle(timeoutMs); }));
    std::string why;
    if (!port::ipc::startSession(argv[2], &why)) {
        std::cout << "refused " << why << std::endl;
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        std::string nameAndKind = argv[i];
        auto colon = nameAndKind.rfind(':');
        std::u16string name = port::fromUtf8(nameAndKind.substr(0, colon));
        HANDLE h = nameAndKind.substr(colon + 1) == "event" ? CreateEventW(nullptr, TRUE, FALSE, name.c_str())
                                                            : CreateMutexW(nullptr, FALSE, name.c_str());
        if (!h || GetLastError() != ERROR_SUCCESS) {
            std::cout << "name taken " << nameAndKind << std::endl;
            return 1;
        }
    }
    std::u16string cls = port::fromUtf8(argv[3]);
    WNDCLASSW wc{};
    wc.lpfnWndProc = targetProc;
    wc.lpszClassName = cls.c_str();
    WNDCLASSW other{};
    other.lpfnWndProc = DefWindowProcW;
    other.lpszClassName = u"ipcpeer-other";
    if (!RegisterClassW(&wc) || !RegisterClassW(&other))
        return 1;
    HWND target =
        CreateWindowW(cls.c_str(), u"target", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND above = CreateWindowW(u"ipcpeer-other", u"other", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
    if (!target || !above || GetForegroundWindow() != above)
        return 1;
    g_ready = true;
    std::cout << "ready" << std::endl;
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    port::ipc::stopSession();
    return 0;
}

// Becomes user `uid` but keeps the rights to pass file permissions and to give files away, so that neither
// the folder's mode nor the socket file's owner stops it and only the credentials check can.
bool becomeForeignUser(uid_t uid) {
    if (::prctl(PR_SET_KEEPCAPS, 1) != 0 || ::setresuid(uid, uid, uid) != 0)
        return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    data[0].permitted = data[0].effective = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_CHOWN);
    return ::syscall(SYS_capset, &header, data) == 0;
}

int unixSocket(const std::string& path, sockaddr_un& addr) {
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

int foreignClient(int argc, char** argv) {
    if (argc < 4 || !becomeForeignUser(static_cast<uid_t>(std::stoul(argv[3]))))
        return 64;
    using namespace port::ipc;
    sockaddr_un addr;
    int fd = unixSocket(argv[2], addr);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return 65;
    wire::Writer w;
    w.text(nullptr);
    w.text(nullptr);
    std::vector<std::uint8_t> message =
        wire::header(wire::Op::Find, static_cast<std::uint32_t>(w.bytes.size()));
    message.insert(message.end(), w.bytes.begin(), w.bytes.end());
    std::uint8_t answer[wire::kAnswerSize];
    const bool answered =
        wire::writeFull(fd, message.data(), message.size(), wire::deadlineFromNow()) ==
            wire::IoResult::Done &&
        wire::readFull(fd, answer, sizeof answer, wire::deadlineFromNow()) == wire::IoResult::Done;
    std::cout << (answered ? "answered" : "refused") << std::endl;
    return 0;
}

int foreignListener(int argc, char** argv) {
    if (argc < 4 || !becomeForeignUser(static_cast<uid_t>(std::stoul(argv[3]))))
        return 64;
    using namespace port::ipc;
    sockaddr_un addr;
    int fd = unixSocket(std::string(argv[2]) + "/win-" + std::to_string(::getpid()) + ".sock", addr);
    // The socket file passes for the test's own (owned by root); only the credentials of the process that
    // listens on it can tell.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0 ||
        ::chown(addr.sun_path, 0, 0) != 0)
        return 65;
    std::cout << "ready" << std::endl;
    for (;;) {
        pollfd fds[2] = {{fd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            break;
        int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0)
            continue;
        std::uint8_t head[wire::kHeaderSize];
        if (wire::readFull(c, head, sizeof head, wire::deadlineFromNow()) == wire::IoResult::Done) {
            if (auto h = wire::parseHeader(head)) {
                std::vector<std::uint8_t> rest(h->length);
                (void)wire::readFull(c, rest.data(), rest.size(), wire::deadlineFromNow());
                auto a = wire::answer(wire::Status::Ok, 0x123400);
                (void)wire::writeFull(c, a.data(), a.size(), wire::deadlineFromNow());
            }
        }
        ::close(c);
    }
    ::unlink(addr.sun_path);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "serve")
        return serve(argc, argv);
    if (mode == "foreign-client")
        return foreignClient(argc, argv);
    if (mode == "foreign-listener")
        return foreignListener(argc, argv);
    return 64;
}
