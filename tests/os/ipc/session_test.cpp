// The cross-process session against real peer processes (ipc_peer): names held elsewhere, windows found,
// WM_COPYDATA and foreground requests answered on the peer's user-interface thread while its script driver
// waits for standard input, time-outs on a stopped peer, the folder's and the peers' checks.
#include "os/ipc/lock_names.h"
#include "os/ipc/remote_windows.h"
#include "os/ipc/session.h"
#include "os/ipc/wire.h"
#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/user/user.h"
#include "support/stopped_child.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using port::ipc::startSession;
using port::ipc::stopSession;

// A peer process with a pipe to its standard input and one from its standard output.
class Peer {
public:
    explicit Peer(const std::vector<std::string>& args) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        // The peer leads a process group of its own. In the test's group, a peer that a test has stopped
        // would be hung up on (SIGHUP, then SIGCONT, which kills it) as soon as that group lost its last
        // tie to the rest of the session, as when the shell that started the run in the background ends
        // first; its own group stays tied to the session through this process for as long as the test runs.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0)
            pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~Peer() {
        closeInput();
        if (pid > 0) {
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGKILL);
            wait();
        }
        if (output_ >= 0)
            ::close(output_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // The next line the peer printed, without its end; empty once the peer has gone. A peer that prints
    // nothing for a minute fails the test instead of hanging it.
    std::string line() {
        constexpr int kBoundMs = 60'000;
        for (;;) {
            if (std::size_t end = pending_.find('\n'); end != std::string::npos) {
                std::string s = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return s;
            }
            if (output_ < 0)
                break;
            pollfd p{output_, POLLIN, 0};
            const int ready = ::poll(&p, 1, kBoundMs);
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0) {
                ADD_FAILURE() << "the peer printed no line within " << kBoundMs / 1000 << " s";
                break;
            }
            char buf[512];
            const ssize_t n = ready < 0 ? -1 : ::read(output_, buf, sizeof buf);
            if (n <= 0) {
                ::close(output_);
                output_ = -1;
                break;
            }
            pending_.append(buf, static_cast<std::size_t>(n));
        }
        std::string rest;
        rest.swap(pending_);
        return rest;
    }
    // Ends the peer's script: it closes its windows and ends.
    void closeInput() {
        if (input_ >= 0)
            ::close(input_);
        input_ = -1;
    }
    // Stops the peer and returns once it has stopped.
    void stop() { ASSERT_TRUE(tess::test::stopChild(pid)); }
    int wait() {
        int status = 0;
        if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
            pid = -1;
        return status;
    }

    pid_t pid = -1;

private:
    int input_ = -1;
    int output_ = -1;
    std::string pending_;
};

// The peer's account of the bytes it received (see ipc_peer.cpp).
std::string hexOf(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size > 64) {
        std::uint32_t sum = 2166136261u;
        for (std::size_t i = 0; i < size; ++i)
            sum = (sum ^ bytes[i]) * 16777619u;
        return std::to_string(size) + ":" + std::to_string(sum);
    }
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", bytes[i]);
        hex += b;
    }
    return hex.empty() ? "-" : hex;
}

LRESULT sendCopyData(HWND hwnd, ULONG_PTR data, const void* bytes, DWORD size) {
    COPYDATASTRUCT cds{data, size, const_cast<void*>(bytes)};
    return SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

HWND withOwned(HWND hwnd) {
    return reinterpret_cast<HWND>(reinterpret_cast<std::uintptr_t>(hwnd) | 1);
}

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tess-ipc-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base = pattern;
        folder = base + "/session";
        std::string why;
        ASSERT_TRUE(startSession(folder, &why)) << why;
    }
    void TearDown() override {
        stopSession();
        fs::remove_all(base);
    }

    // A peer serving a window of class "ipcpeer-target" and holding `names` ("NAME:mutex", "NAME:event").
    std::unique_ptr<Peer> servingPeer(const std::vector<std::string>& names = {}) {
        std::vector<std::string> args{IPC_PEER_PATH, "serve", folder, "ipcpeer-target"};
        args.insert(args.end(), names.begin(), names.end());
        auto peer = std::make_unique<Peer>(args);
        EXPECT_EQ(peer->line(), "ready");
        return peer;
    }

    std::string base;
    std::string folder;
};

TEST_F(SessionTest, NamesHeldByAPeerAnswerWithTheirKind) {
    struct Case {
        std::string name;
        bool mutex;
    };
    const std::vector<Case> cases = {
        {"tessarine", true},
        {"tess-signal", false},
        {"../../escape", true},
        {"a/b\\c..", false},
        {std::string(230, 'x') + "\xc3\xa9", true}, // longer than a file name once encoded
    };
    std::vector<std::string> heldNames;
    for (const Case& c : cases)
        heldNames.push_back(c.name + (c.mutex ? ":mutex" : ":event"));
    auto peer = servingPeer(heldNames);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u16string name = port::fromUtf8(c.name);
        HANDLE same = c.mutex ? CreateMutexW(nullptr, FALSE, name.c_str())
                              : CreateEventW(nullptr, TRUE, FALSE, name.c_str());
        EXPECT_NE(same, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        EXPECT_TRUE(CloseHandle(same));
        HANDLE other = c.mutex ? CreateEventW(nullptr, TRUE, FALSE, name.c_str())
                               : CreateMutexW(nullptr, FALSE, name.c_str());
        EXPECT_EQ(other, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    }
    // Every claim stayed a file of the session folder itself.
    std::vector<std::string> inBase;
    for (const auto& e : fs::directory_iterator(base))
        inBase.push_back(e.path().filename().string());
    EXPECT_EQ(inBase, std::vector<std::string>{"session"});
    int locks = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n.rfind("obj-", 0) == 0 || n.rfind("win-", 0) == 0) << n;
        locks += n.rfind("obj-", 0) == 0;
    }
    EXPECT_EQ(locks, static_cast<int>(cases.size()));
}

TEST_F(SessionTest, NamesComeFreeWhenThePeerEndsOrIsKilled) {
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "ended");
        auto peer = servingPeer({"tess-free:mutex"});
        HANDLE h = CreateMutexW(nullptr, FALSE, u"tess-free");
        EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
        EXPECT_TRUE(CloseHandle(h));
        if (killed)
            ::kill(peer->pid, SIGKILL);
        else
            peer->closeInput();
        peer->wait();
        h = CreateMutexW(nullptr, TRUE, u"tess-free");
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
        // Now this process holds it, and another copy is told so.
        Peer second({IPC_PEER_PATH, "serve", folder, "ipcpeer-target", "tess-free:mutex"});
        EXPECT_EQ(second.line(), "name taken tess-free:mutex");
        EXPECT_TRUE(ReleaseMutex(h));
        EXPECT_TRUE(CloseHandle(h));
    }
}

// A lock file that cannot be opened says nothing about who holds the name: making the object fails with the
// reason, and the name is not taken as this process's own.
TEST_F(SessionTest, ALockFileThatCannotBeOpenedFailsTheCall) {
    struct Case {
        const char16_t* name;
        void (*block)(const std::string& lockFile);
        DWORD error;
    };
    const Case cases[] = {
        {u"tess-linked", [](const std::string& f) { fs::create_symlink("/dev/null", f); },
         ERROR_ACCESS_DENIED},
        {u"tess-folder", [](const std::string& f) { fs::create_directory(f); }, ERROR_OPEN_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(port::toUtf8(c.name));
        c.block(folder + "/" + port::ipc::LockFileNames::fileName(c.name));
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(CreateMutexW(nullptr, FALSE, c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, c.name), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
}

TEST_F(SessionTest, FindWindowReachesThePeersTopLevelWindows) {
    auto peer = servingPeer();
    HWND remote = FindWindowW(u"ipcpeer-target", nullptr);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(FindWindowW(u"IPCPEER-TARGET", u"target"), remote);
    EXPECT_FALSE(IsWindow(remote));
    EXPECT_FALSE(PostMessageW(remote, WM_NULL, 0, 0));
    EXPECT_EQ(FindWindowW(u"ipcpeer-missing", nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindWindowW(u"ipcpeer-target", u"another title"), nullptr);
}

TEST_F(SessionTest, CopyDataRunsOnThePeersUiThreadAndReturnsItsResult) {
    auto peer = servingPeer();
    HWND remote = FindWindowW(u"ipcpeer-target", nullptr);
    ASSERT_NE(remote, nullptr);
    const std::u16string commandLine = u"--open \\My Documents\\a.xml";
    const char binary[] = {'h', 'e', 'l', 'l', 'o', '\0', 'w', 'o', 'r', 'l', 'd'};
    const std::vector<std::uint8_t> mib(port::ipc::wire::kMaxCopyData, 0xA5);
    struct Case {
        ULONG_PTR data;
        const void* bytes;
        DWORD size;
    };
    const Case cases[] = {
        {0, commandLine.c_str(), static_cast<DWORD>((commandLine.size() + 1) * 2)}, // the terminator too
        {42, binary, sizeof binary},
        {7, nullptr, 0},
        {~ULONG_PTR{0}, mib.data(), static_cast<DWORD>(mib.size())},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sendCopyData(remote, c.data, c.bytes, c.size), 1000 + static_cast<LRESULT>(c.size));
        EXPECT_EQ(peer->line(), "copydata " + std::to_string(c.data) + " " + hexOf(c.bytes, c.size) + " ui");
    }
    // Nothing else crosses: other messages and oversized data answer 0 and reach nobody, which the next
    // line that the peer prints shows.
    EXPECT_EQ(SendMessageW(remote, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(u"x")), 0);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    std::vector<std::uint8_t> tooMuch(port::ipc::wire::kMaxCopyData + 1);
    EXPECT_EQ(sendCopyData(remote, 1, tooMuch.data(), static_cast<DWORD>(tooMuch.size())), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SendMessageW(remote, WM_COPYDATA, 0, 0), 0);
    EXPECT_EQ(sendCopyData(remote, 5, "z", 1), 1001);
    EXPECT_EQ(peer->line(), "copydata 5 7a ui");
}

TEST_F(SessionTest, ForegroundRequestActivatesThePeersWindow) {
    auto peer = servingPeer();
    HWND remote = FindWindowW(u"ipcpeer-target", nullptr);
    ASSERT_NE(remote, nullptr);
    EXPECT_TRUE(SetForegroundWindow(withOwned(remote)));
    EXPECT_EQ(peer->line(), "activated");
}

TEST_F(SessionTest, APeerThatIsGoneLeavesNoWindowAndNoSocket) {
    auto peer = servingPeer();
    HWND remote = FindWindowW(u"ipcpeer-target", nullptr);
    ASSERT_NE(remote, nullptr);
    const std::string socket = port::ipc::RemoteWindows::socketPath(folder, peer->pid);
    ASSERT_TRUE(fs::exists(socket));
    ::kill(peer->pid, SIGKILL);
    peer->wait();
    EXPECT_EQ(sendCopyData(remote, 1, "a", 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_FALSE(SetForegroundWindow(remote));
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_EQ(FindWindowW(u"ipcpeer-target", nullptr), nullptr);
}

TEST_F(SessionTest, AStoppedPeerTimesOutOnceAndIsNotAskedAgain) {
    auto peer = servingPeer();
    HWND remote = FindWindowW(u"ipcpeer-target", nullptr);
    ASSERT_NE(remote, nullptr);
    ASSERT_NO_FATAL_FAILURE(peer->stop());
    EXPECT_EQ(sendCopyData(remote, 1, "a", 1), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_FALSE(SetForegroundWindow(withOwned(remote)));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    // Even once it runs again, a copy that hung is left out: its callers (a second copy trying 25 times) pay
    // for one time-out, not for one per call.
    ::kill(peer->pid, SIGCONT);
    EXPECT_EQ(FindWindowW(u"ipcpeer-target", nullptr), nullptr);
    EXPECT_FALSE(SetForegroundWindow(withOwned(remote)));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
}

TEST_F(SessionTest, MalformedRequestsCloseTheConnectionAndThePeerGoesOn) {
    using namespace port::ipc::wire;
    auto peer = servingPeer();
    auto with = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<std::uint8_t> badMagic = header(Op::Find, 0);
    badMagic[0] ^= 0xFF;
    std::vector<std::uint8_t> badVersion = header(Op::Find, 0);
    badVersion[4] = 9;
    std::vector<std::uint8_t> badOp = header(Op::Find, 0);
    badOp[5] = 77;
    Writer hugeText;
    hugeText.u8(1);
    hugeText.u32(0xFFFFFFFF);
    Writer shortCopy;
    shortCopy.u64(1);
    shortCopy.u64(2);
    shortCopy.u32(100); // announces more bytes than follow
    shortCopy.raw("abc", 3);
    const std::vector<std::vector<std::uint8_t>> requests = {
        {},
        {0x54, 0x49},
        badMagic,
        badVersion,
        badOp,
        header(Op::CopyData, kMaxPayload + 1),
        header(Op::Find, 8), // and then nothing
        with(header(Op::Find, static_cast<std::uint32_t>(hugeText.bytes.size())), hugeText.bytes),
        with(header(Op::CopyData, static_cast<std::uint32_t>(shortCopy.bytes.size())), shortCopy.bytes),
        with(header(Op::Foreground, 9), std::vector<std::uint8_t>(9, 0xFF)),
    };
    const std::string path = port::ipc::RemoteWindows::socketPath(folder, peer->pid);
    for (std::size_t i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(i);
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        if (!requests[i].empty()) {
            ASSERT_EQ(::send(fd, requests[i].data(), requests[i].size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(requests[i].size()));
        }
        ::shutdown(fd, SHUT_WR);
        char answer[kAnswerSize];
        EXPECT_EQ(::recv(fd, answer, sizeof answer, MSG_WAITALL), 0); // closed, no answer
        ::close(fd);
    }
    HWND remote = FindWindowW(u"ipcpeer-target", nullptr);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(sendCopyData(remote, 3, "ok", 2), 1002);
    EXPECT_EQ(peer->line(), "copydata 3 6f6b ui");
}

TEST_F(SessionTest, AClientOfAnotherUserIsRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    const std::string socket = port::ipc::RemoteWindows::socketPath(folder, ::getpid());
    // The same client as root is answered: only its user makes the difference.
    for (auto [uid, expected] : {std::pair{"0", "answered"}, std::pair{"65534", "refused"}}) {
        Peer client({IPC_PEER_PATH, "foreign-client", socket, uid});
        EXPECT_EQ(client.line(), expected) << "uid " << uid;
    }
}

TEST_F(SessionTest, AListenerOfAnotherUserIsNeverAsked) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a listener as another user";
    Peer foreign({IPC_PEER_PATH, "foreign-listener", folder, "65534"});
    ASSERT_EQ(foreign.line(), "ready");
    EXPECT_EQ(FindWindowW(u"anything", nullptr), nullptr);
    // Its process is alive: its socket stays.
    EXPECT_TRUE(fs::exists(port::ipc::RemoteWindows::socketPath(folder, foreign.pid)));
}

TEST(SessionFolder, KeyedByTheDeviceFoldersAbsolutePath) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/4242", 1);
    const std::string a = port::ipc::sessionFolder("/srv/device");
    EXPECT_EQ(a.rfind("/run/user/4242/tessarine/", 0), 0u) << a;
    EXPECT_EQ(a.size(), std::string("/run/user/4242/tessarine/").size() + 16);
    EXPECT_EQ(port::ipc::sessionFolder("/srv/device/"), a);
    EXPECT_EQ(port::ipc::sessionFolder("/srv/./other/../device"), a);
    EXPECT_NE(port::ipc::sessionFolder("/srv/device2"), a);
    ::unsetenv("XDG_RUNTIME_DIR");
    const std::string b = port::ipc::sessionFolder("/srv/device");
    EXPECT_EQ(b, "/tmp/tessarine-" + std::to_string(::geteuid()) + "/" + a.substr(a.size() - 16));
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", keep.c_str(), 1);
}

TEST(SessionStart, MakesItsFoldersPrivateAndRefusesUnsafeOnes) {
    char pattern[] = "/tmp/tess-ipc-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string base = pattern;
    std::string why;
    ASSERT_TRUE(startSession(base + "/x/y", &why)) << why;
    EXPECT_TRUE(startSession(base + "/elsewhere", &why)); // a second call does nothing
    EXPECT_FALSE(fs::exists(base + "/elsewhere"));
    stopSession();
    stopSession();
    for (const char* made : {"/x", "/x/y"}) {
        struct stat st {};
        ASSERT_EQ(::stat((base + made).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }

    fs::create_directory(base + "/open");
    fs::permissions(base + "/open", fs::perms(0750));
    fs::create_symlink(base + "/x/y", base + "/link");
    std::FILE* f = std::fopen((base + "/file").c_str(), "w");
    std::fclose(f);
    std::vector<std::string> refused = {base + "/open", base + "/link", base + "/file", "relative/folder",
                                        base + "/" + std::string(100, 'n')};
    if (::geteuid() == 0) {
        fs::create_directory(base + "/theirs");
        fs::permissions(base + "/theirs", fs::perms(0700));
        ASSERT_EQ(::chown((base + "/theirs").c_str(), 65534, 65534), 0);
        refused.push_back(base + "/theirs");
        // Inside a folder of someone else's, our own private folder could be swapped under us.
        fs::create_directories(base + "/shared/mine");
        fs::permissions(base + "/shared/mine", fs::perms(0700));
        ASSERT_EQ(::chown((base + "/shared").c_str(), 65534, 65534), 0);
        refused.push_back(base + "/shared/mine");
    }
    for (const std::string& folder : refused) {
        why.clear();
        EXPECT_FALSE(startSession(folder, &why)) << folder;
        EXPECT_FALSE(why.empty()) << folder;
        EXPECT_EQ(why.find('\n'), std::string::npos);
    }
    fs::remove_all(base);
}

} // namespace
