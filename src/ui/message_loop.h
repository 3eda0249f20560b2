// The per-thread message loop with its message filters and idle handlers.
//
// Run():
// 1. Idle phase: when idling is enabled and no message is waiting (PeekMessageW without removing), every idle
//    handler is called once, in the order in which they were added, and idling is disabled; the handlers'
//    answers do not matter.
// 2. GetMessageW. -1 is ignored and the loop goes on; 0 (the quit message) ends the loop with its value.
// 3. The message filters see the message, the most recently added first; the first that answers true
//    consumes it. Otherwise TranslateMessage and DispatchMessageW.
// 4. Unless the message was WM_PAINT, WM_MOUSEMOVE or WM_SYSTIMER (0x0118), idling is enabled again.
//
// Filters and handlers may be added or removed while the loop runs (from inside a filter too); a pass over
// them works on the list as it was when the pass began.
#pragma once

#include "os/kernel/types.h"
#include "os/user/messages.h"

#include <vector>

namespace ui {

class CMessageFilter {
public:
    virtual ~CMessageFilter() = default;
    virtual BOOL PreTranslateMessage(MSG* msg) = 0;
};

class CIdleHandler {
public:
    virtual ~CIdleHandler() = default;
    virtual BOOL OnIdle() = 0;
};

class CMessageLoop {
public:
    virtual ~CMessageLoop() = default;

    // False for null or for one that is already there.
    bool AddMessageFilter(CMessageFilter* filter);
    bool RemoveMessageFilter(CMessageFilter* filter);
    bool AddIdleHandler(CIdleHandler* handler);
    bool RemoveIdleHandler(CIdleHandler* handler);

    // Runs until the quit message and returns its value.
    int Run();

    // Whether a message re-enables idling.
    static bool IsIdleMessage(const MSG* msg);

protected:
    // The filters, most recent first; true when one consumed the message.
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Every idle handler once, in the order added.
    virtual void OnIdle();

private:
    std::vector<CMessageFilter*> filters_;
    std::vector<CIdleHandler*> idleHandlers_;
};

} // namespace ui
