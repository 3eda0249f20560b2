// The namespace of named kernel objects (events and mutexes). Within the process this is a table of weak
// references: a name lives as long as some handle keeps its object open. The cross-process form (a second
// copy of the program finding the first one's mutex) replaces `ObjectNames::local()` with a namespace shared
// between processes; the kernel only ever talks to the interface below.
#pragma once

#include <memory>
#include <string>

namespace port::kernel {

struct KernelObject;

class ObjectNames {
public:
    virtual ~ObjectNames() = default;
    // The live object holding `name`, or null. Called with the kernel's lock held.
    virtual std::shared_ptr<KernelObject> find(const std::u16string& name) = 0;
    // Records `object` under `name` (which find() just reported free).
    virtual void insert(const std::u16string& name, const std::shared_ptr<KernelObject>& object) = 0;

    // The in-process namespace.
    static ObjectNames& local();
    // The namespace that CreateEventW and CreateMutexW use: local() unless another was installed. `names`
    // must outlive every later call; null goes back to local().
    static ObjectNames& current();
    static void use(ObjectNames* names);
};

} // namespace port::kernel
