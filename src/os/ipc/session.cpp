// Implements the session (session.h): the meeting folder, its checks, and the seams of the kernel and the
// window system that the session takes over while it runs.
#include "os/ipc/session.h"

#include "os/ipc/listener.h"
#include "os/ipc/lock_names.h"
#include "os/ipc/remote_windows.h"
#include "os/user/user.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace port::ipc {

namespace {

struct Session {
    std::string folder;
    std::shared_ptr<RemoteWindows> remote;
    SessionListener listener;
};

std::mutex g_mutex;
std::unique_ptr<Session> g_session;

// The namespace lives for the whole process: the kernel may be inside claim() on another thread while a
// session stops, and the names claimed keep their own files.
LockFileNames& names() {
    static LockFileNames* n = new LockFileNames();
    return *n;
}

std::uint64_t fnv1a64(const std::string& s) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : s) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    return h;
}

bool setWhy(std::string* why, const std::string& text) {
    if (why)
        *why = text;
    return false;
}

// Makes the folder and its missing parents (0700), then checks the folder itself.
bool prepareFolder(const std::string& folder, std::string* why) {
    if (folder.empty() || folder[0] != '/')
        return setWhy(why, "session folder is not an absolute path: " + folder);
    for (std::size_t i = 1; i <= folder.size(); ++i) {
        if (i != folder.size() && folder[i] != '/')
            continue;
        const std::string part = folder.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return setWhy(why, "cannot make " + part + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0)
        return setWhy(why, "cannot read " + folder + ": " + std::strerror(errno));
    if (S_ISLNK(st.st_mode))
        return setWhy(why, "session folder is a symbolic link: " + folder);
    if (!S_ISDIR(st.st_mode))
        return setWhy(why, "session folder is not a directory: " + folder);
    if (st.st_uid != ::geteuid())
        return setWhy(why, "session folder belongs to another user: " + folder);
    if (st.st_mode & 077)
        return setWhy(why, "session folder is open to other users: " + folder);
    // Whoever may rename entries of the parent could swap the folder for one of their own after these checks
    // (a folder under /tmp made in advance by someone else): the parent must be this user's or the system's,
    // and sticky if others may write to it.
    const std::string parent = folder.substr(0, std::max<std::size_t>(folder.find_last_of('/'), 1));
    struct stat up {};
    if (::stat(parent.c_str(), &up) != 0 || (up.st_uid != ::geteuid() && up.st_uid != 0) ||
        ((up.st_mode & 022) && !(up.st_mode & S_ISVTX)))
        return setWhy(why, "session folder's parent may be changed by other users: " + parent);
    return true;
}

} // namespace

std::string sessionFolder(const std::string& deviceFolder) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(deviceFolder, ec);
    if (ec)
        p = deviceFolder;
    std::filesystem::path canonical = std::filesystem::weakly_canonical(p, ec);
    std::string key = (ec ? p.lexically_normal() : canonical).string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(fnv1a64(key)));
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/tessarine/" + hash;
    return "/tmp/tessarine-" + std::to_string(::geteuid()) + "/" + hash;
}

bool startSession(const std::string& folder, std::string* why) {
    std::lock_guard lock(g_mutex);
    if (g_session)
        return true;
    if (!prepareFolder(folder, why))
        return false;
    const std::string socket = RemoteWindows::socketPath(folder, ::getpid());
    if (socket.size() >= sizeof(sockaddr_un{}.sun_path))
        return setWhy(why, "session folder path too long for a socket: " + folder);
    auto session = std::make_unique<Session>();
    session->folder = folder;
    session->remote = std::make_shared<RemoteWindows>(folder);
    if (!session->listener.start(socket, why))
        return false;
    names().setFolder(folder);
    kernel::NameClaims::use(&names());
    std::shared_ptr<RemoteWindows> remote = session->remote;
    user::setRemoteWindowFinder([remote](LPCWSTR cls, LPCWSTR title) { return remote->find(cls, title); });
    user::setRemoteWindowCalls(user::RemoteWindowCalls{
        [remote](HWND h, UINT msg, WPARAM wp, LPARAM lp, LRESULT* r) {
            return remote->send(h, msg, wp, lp, r);
        },
        [remote](HWND h, bool withOwned, BOOL* r) { return remote->setForeground(h, withOwned, r); }});
    g_session = std::move(session);
    return true;
}

void stopSession() {
    std::unique_ptr<Session> session;
    {
        std::lock_guard lock(g_mutex);
        session = std::move(g_session);
    }
    if (!session)
        return;
    user::setRemoteWindowFinder(nullptr);
    user::setRemoteWindowCalls({});
    kernel::NameClaims::use(nullptr);
    names().setFolder("");
    session->listener.stop();
}

} // namespace port::ipc
