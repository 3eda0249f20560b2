/*
 * Runs a thread's message loop, offering messages to the filters before dispatch and calling the
 * idle handlers when the queue runs empty. Both lists hold plain pointers that the loop does not
 * own, so a filter or handler must be removed before it is destroyed.
 */
#include "ui/message_loop.h"

#include "os/user/user.h"

#include <algorithm>

namespace ui {
namespace {

template <class T> bool addOnce(std::vector<T*>& list, T* item) {
    if (!item || std::find(list.begin(), list.end(), item) != list.end())
        return false;
    list.push_back(item);
    return true;
}

template <class T> bool removeOne(std::vector<T*>& list, T* item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

} // namespace

bool CMessageLoop::AddMessageFilter(CMessageFilter* filter) {
    return addOnce(filters_, filter);
}

bool CMessageLoop::RemoveMessageFilter(CMessageFilter* filter) {
    return removeOne(filters_, filter);
}

bool CMessageLoop::AddIdleHandler(CIdleHandler* handler) {
    return addOnce(idleHandlers_, handler);
}

bool CMessageLoop::RemoveIdleHandler(CIdleHandler* handler) {
    return removeOne(idleHandlers_, handler);
}

bool CMessageLoop::IsIdleMessage(const MSG* msg) {
    return msg->message != WM_PAINT && msg->message != WM_MOUSEMOVE && msg->message != WM_SYSTIMER;
}

BOOL CMessageLoop::PreTranslateMessage(MSG* msg) {
    // Iterating over a copy keeps the iterators valid when a filter changes the list. Pointers are
    // compared with the live list before use, since a removed filter may already be destroyed.
    const std::vector<CMessageFilter*> pass = filters_;
    for (auto it = pass.rbegin(); it != pass.rend(); ++it) {
        // A filter removed by an earlier one in this pass is not asked.
        if (std::find(filters_.begin(), filters_.end(), *it) == filters_.end())
            continue;
        if ((*it)->PreTranslateMessage(msg))
            return TRUE;
    }
    return FALSE;
}

void CMessageLoop::OnIdle() {
    const std::vector<CIdleHandler*> pass = idleHandlers_;
    for (CIdleHandler* h : pass)
        if (std::find(idleHandlers_.begin(), idleHandlers_.end(), h) != idleHandlers_.end())
            h->OnIdle();
}

int CMessageLoop::Run() {
    // Starts true, so the idle handlers run before the first wait if the queue is empty.
    bool idling = true;
    MSG msg{};
    for (;;) {
        // Without the flag, a mouse move over a quiet window would run every idle handler again;
        // after one idle pass the loop just blocks in GetMessageW.
        if (idling && !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            OnIdle();
            idling = false;
        }
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == -1)
            continue;
        if (!got)
            break;
        if (!PreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (IsIdleMessage(&msg))
            idling = true;
    }
    return static_cast<int>(msg.wParam);
}

} // namespace ui
