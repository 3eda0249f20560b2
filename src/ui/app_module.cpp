/*
 * Keeps one process-wide pointer to the active module, which in turn maps thread ids to message
 * loops. Init claims the pointer, and Term or the destructor releases it and empties the map. The
 * pointer is atomic and a mutex guards the map, which deletes no loop.
 */
#include "ui/app_module.h"

#include "os/kernel/kernel.h"
#include "os/res/res.h"

#include <atomic>

namespace ui {
namespace {
std::atomic<CAppModule*> g_module{nullptr};
}

CAppModule* currentModule() {
    return g_module.load();
}

HINSTANCE resourceInstance() {
    CAppModule* m = g_module.load();
    return m ? m->GetResourceInstance() : GetModuleHandleW(nullptr);
}

CAppModule::~CAppModule() {
    Term();
}

bool CAppModule::Init(HINSTANCE instance) {
    CAppModule* expected = nullptr;
    // On failure `expected` receives the current holder, so repeating Init on the same object
    // succeeds but keeps the first instance.
    if (!g_module.compare_exchange_strong(expected, this))
        return expected == this;
    instance_ = instance;
    initialised_ = true;
    return true;
}

void CAppModule::Term() {
    if (!initialised_)
        return;
    {
        std::lock_guard lock(mutex_);
        loops_.clear();
    }
    instance_ = nullptr;
    initialised_ = false;
    CAppModule* self = this;
    g_module.compare_exchange_strong(self, nullptr);
}

bool CAppModule::AddMessageLoop(CMessageLoop* loop) {
    if (!loop)
        return false;
    std::lock_guard lock(mutex_);
    return loops_.emplace(GetCurrentThreadId(), loop).second;
}

bool CAppModule::RemoveMessageLoop() {
    std::lock_guard lock(mutex_);
    return loops_.erase(GetCurrentThreadId()) == 1;
}

CMessageLoop* CAppModule::GetMessageLoop(DWORD threadId) const {
    std::lock_guard lock(mutex_);
    auto it = loops_.find(threadId ? threadId : GetCurrentThreadId());
    return it == loops_.end() ? nullptr : it->second;
}

} // namespace ui
