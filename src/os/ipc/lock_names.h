// LockFileNames: the session's namespace of kernel object names. A name is claimed through a lock file in the
// session folder, held with flock(LOCK_EX | LOCK_NB) for as long as the object lives; the holder writes the
// object's kind into it. The operating system drops the lock of a process that dies, so a copy that crashed
// never keeps a name. The file name is an encoding of the object name that only uses letters, digits, '_',
// '-' and '+' (a long name becomes a hash of itself): a name with '/' or ".." stays inside the folder.
#pragma once

#include "os/kernel/object_names.h"

#include <mutex>
#include <string>

namespace port::ipc {

class LockFileNames final : public kernel::NameClaims {
public:
    // The folder in which names are claimed; empty to claim nothing (names stay the process's own).
    void setFolder(const std::string& folder);
    // A lock file that cannot be opened or locked fails the claim (ERROR_ACCESS_DENIED, ERROR_PATH_NOT_FOUND,
    // ERROR_BUSY, ...): a name that could not be checked is never taken as this process's own.
    Result claim(const std::u16string& name, kernel::NamedKind kind, std::shared_ptr<void>& token,
                 DWORD& error) override;

    // The lock file's name for an object name.
    static std::string fileName(const std::u16string& name);

private:
    std::mutex mutex_;
    std::string folder_;
};

} // namespace port::ipc
