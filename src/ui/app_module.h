// Module state of the class library: the program's instance and the message loop of each thread.
#pragma once

#include "os/kernel/types.h"

#include <map>
#include <mutex>

namespace ui {

class CMessageLoop;

class CAppModule {
public:
    CAppModule() = default;
    CAppModule(const CAppModule&) = delete;
    CAppModule& operator=(const CAppModule&) = delete;
    ~CAppModule();

    // Makes this the process's module state; false when another one is already initialised.
    [[nodiscard]] bool Init(HINSTANCE instance);
    // Forgets the instance and every loop; the process has no module state afterwards.
    void Term();

    HINSTANCE GetModuleInstance() const { return instance_; }
    HINSTANCE GetResourceInstance() const { return instance_; }

    // One loop per thread: false when the calling thread already has one.
    bool AddMessageLoop(CMessageLoop* loop);
    // False when the calling thread has none.
    bool RemoveMessageLoop();
    // The loop of the thread (the calling thread for 0), or null.
    CMessageLoop* GetMessageLoop(DWORD threadId = 0) const;

private:
    HINSTANCE instance_ = nullptr;
    bool initialised_ = false;
    mutable std::mutex mutex_;
    std::map<DWORD, CMessageLoop*> loops_;
};

// The initialised module state, or null.
CAppModule* currentModule();
// The instance that templates and resources are loaded from: the module's, or the program's module when no
// module state is initialised.
HINSTANCE resourceInstance();

} // namespace ui
