// The seam through which named kernel objects (events and mutexes) reach beyond the process. Within the
// process the kernel keeps its own table of names (a name lives as long as some handle keeps its object
// open). When a cross-process namespace is installed, every object that this process makes under a new name
// also claims the name there; the claim's token lives exactly as long as the object, so the name is given up
// when the object's last handle closes.
#pragma once

#include "os/kernel/types.h"

#include <memory>
#include <string>

namespace port::kernel {

enum class NamedKind { Event, Mutex };

class NameClaims {
public:
    enum class Result {
        Claimed,       // the name is this process's now (or the namespace cannot tell: it stays local)
        HeldSameKind,  // another process holds it with an object of the same kind
        HeldOtherKind, // another process holds it with an object of the other kind
        Failed,        // the namespace could not be asked: the object is not made, with `error` as last error
    };

    virtual ~NameClaims() = default;
    // Called with the kernel's lock held, when this process makes a new object under `name`: must not call
    // back into the kernel. On Claimed, `token` (which may stay null) is kept alive by the new object; on
    // Failed, `error` is the platform error code that the creating call reports.
    virtual Result claim(const std::u16string& name, NamedKind kind, std::shared_ptr<void>& token,
                         DWORD& error) = 0;

    // The installed namespace, or null (names are then the process's own). `claims` must outlive every later
    // CreateEventW and CreateMutexW; null goes back to process-only names.
    static NameClaims* current();
    static void use(NameClaims* claims);
};

} // namespace port::kernel
