// Implements LockFileNames (lock_names.h).
#include "os/ipc/lock_names.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace port::ipc {

namespace {

// A claimed name: the locked file, given up when the object that holds this token dies. The file is removed
// while still locked, so that a process that opened it meanwhile finds its lock on a file that is no longer
// the name's and starts over.
struct HeldLock {
    HeldLock(int f, std::string p) : fd(f), path(std::move(p)) {}
    ~HeldLock() {
        ::unlink(path.c_str());
        ::close(fd);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    int fd;
    std::string path;
};

const char* kindText(kernel::NamedKind kind) {
    return kind == kernel::NamedKind::Mutex ? "mutex\n" : "event\n";
}

// The kind that the holder wrote, waiting briefly for a holder that has locked the file but not written yet.
// An unreadable kind counts as the same kind: the name is taken either way.
kernel::NameClaims::Result heldAs(int fd, kernel::NamedKind kind) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        char buf[16];
        ssize_t n = ::pread(fd, buf, sizeof buf, 0);
        if (n > 0) {
            std::string text(buf, static_cast<std::size_t>(n));
            if (text == "mutex\n" || text == "event\n")
                return text == kindText(kind) ? kernel::NameClaims::Result::HeldSameKind
                                              : kernel::NameClaims::Result::HeldOtherKind;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return kernel::NameClaims::Result::HeldSameKind;
}

// The platform error for a lock file that cannot be opened or locked.
DWORD errorOf(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
    case ELOOP: // a link in place of the lock file: never followed
        return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_OPEN_FAILED;
    }
}

bool sameFile(int fd, const std::string& path) {
    struct stat a {
    }, b{};
    return ::fstat(fd, &a) == 0 && ::lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

} // namespace

void LockFileNames::setFolder(const std::string& folder) {
    std::lock_guard lock(mutex_);
    folder_ = folder;
}

std::string LockFileNames::fileName(const std::u16string& name) {
    std::string encoded;
    for (char16_t c : name) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
            c == u'-') {
            encoded += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "+%04x", static_cast<unsigned>(c));
            encoded += hex;
        }
    }
    if (encoded.size() <= 200)
        return "obj-" + encoded + ".lock";
    // Too long for a file name: a 128-bit FNV-1a hash of the code units stands for it.
    __extension__ using Hash = unsigned __int128;
    const Hash prime = (static_cast<Hash>(0x0000000001000000ULL) << 64) | 0x000000000000013BULL;
    Hash h = (static_cast<Hash>(0x6c62272e07bb0142ULL) << 64) | 0x62b821756295c58dULL;
    for (char16_t c : name) {
        h ^= static_cast<std::uint8_t>(c & 0xFF);
        h *= prime;
        h ^= static_cast<std::uint8_t>(c >> 8);
        h *= prime;
    }
    char hex[40];
    std::snprintf(hex, sizeof hex, "%016llx%016llx", static_cast<unsigned long long>(h >> 64),
                  static_cast<unsigned long long>(h));
    return std::string("obj-h") + hex + ".lock";
}

kernel::NameClaims::Result LockFileNames::claim(const std::u16string& name, kernel::NamedKind kind,
                                                std::shared_ptr<void>& token, DWORD& error) {
    std::string folder;
    {
        std::lock_guard lock(mutex_);
        folder = folder_;
    }
    if (folder.empty())
        return Result::Claimed;
    const std::string path = folder + "/" + fileName(name);
    // A few rounds, for a holder that gives the name up between our open and our lock.
    for (int round = 0; round < 4; ++round) {
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            // Another copy may hold the name behind a file that we cannot open: claiming it would let both
            // believe they are first.
            error = errorOf(errno);
            return Result::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            if (!sameFile(fd, path)) {
                ::close(fd);
                continue;
            }
            const char* text = kindText(kind);
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text, 6, 0) != 6) {
                // The lock alone still holds the name; the kind is then read as the same.
            }
            token = std::make_shared<HeldLock>(fd, path);
            return Result::Claimed;
        }
        const int lockError = errno;
        Result held = Result::Failed;
        if (lockError == EWOULDBLOCK)
            held = heldAs(fd, kind);
        else
            error = errorOf(lockError);
        ::close(fd);
        return held;
    }
    // Every round met a holder that was giving the name up: the name's state is still unknown.
    error = ERROR_BUSY;
    return Result::Failed;
}

} // namespace port::ipc
