// The message loop's four steps: idle handlers once per idle phase and in the order added, no new idle phase
// after WM_PAINT, WM_MOUSEMOVE and WM_SYSTIMER, filters most recent first with a consuming filter stopping
// dispatch; and the module's loops per thread.
#include "os/kernel/kernel.h"
#include "os/user/user.h"
#include "support/input_helpers.h"
#include "ui/app_module.h"
#include "ui/message_loop.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace ui;

std::vector<std::string> g_log;

std::string nameOf(UINT msg) {
    static const std::map<UINT, std::string> names{
        {WM_USER + 1, "M1"}, {WM_USER + 2, "M2"}, {WM_USER + 3, "M3"},      {WM_MOUSEMOVE, "move"},
        {WM_TIMER, "timer"}, {WM_PAINT, "paint"}, {WM_SYSTIMER, "systimer"}};
    auto it = names.find(msg);
    return it == names.end() ? std::to_string(msg) : it->second;
}

LRESULT loggingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 1 || m == WM_TIMER || m == WM_PAINT || m == WM_MOUSEMOVE || m == WM_SYSTIMER) {
        g_log.push_back("dispatch " + nameOf(m));
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

struct Filter : CMessageFilter {
    std::string name;
    UINT consumes;
    Filter(std::string n, UINT c) : name(std::move(n)), consumes(c) {}
    BOOL PreTranslateMessage(MSG* msg) override {
        g_log.push_back(name + " " + nameOf(msg->message));
        return msg->message == consumes;
    }
};

// The first idle handler posts the next message of the script on each idle phase.
struct Poster : CIdleHandler {
    HWND target = nullptr;
    int calls = 0;
    BOOL OnIdle() override {
        g_log.push_back("idleA");
        switch (calls++) {
        case 0:
            PostMessageW(target, WM_MOUSEMOVE, 0, 0);
            break;
        case 1:
            PostMessageW(target, WM_PAINT, 0, 0);
            break;
        case 2:
            PostMessageW(target, WM_SYSTIMER, 0, 0);
            break;
        case 3:
            PostMessageW(target, WM_USER + 2, 0, 0);
            break;
        case 4:
            PostMessageW(target, WM_USER + 3, 0, 0);
            break;
        default:
            PostQuitMessage(17);
            break;
        }
        return TRUE;
    }
};

struct Quiet : CIdleHandler {
    BOOL OnIdle() override {
        g_log.push_back("idleB");
        return FALSE; // the answer does not stop later idle phases
    }
};

TEST(MessageLoop, IdlePhasesAndFiltersFollowTheFourSteps) {
    g_log.clear();
    WNDCLASSW wc{};
    wc.lpfnWndProc = loggingProc;
    wc.lpszClassName = u"UiLoopTest";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND w =
        CreateWindowExW(0, u"UiLoopTest", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(w, nullptr);
    tess::test::pump();
    g_log.clear();

    CMessageLoop loop;
    Filter first("F1", WM_USER + 3), second("F2", WM_USER + 2);
    Poster poster;
    poster.target = w;
    Quiet quiet;
    ASSERT_TRUE(loop.AddMessageFilter(&first));
    ASSERT_TRUE(loop.AddMessageFilter(&second));
    EXPECT_FALSE(loop.AddMessageFilter(&second));
    ASSERT_TRUE(loop.AddIdleHandler(&poster));
    ASSERT_TRUE(loop.AddIdleHandler(&quiet));
    // The timer wakes the loop when the queue has run dry without an idle phase.
    SetTimer(w, 1, 10, nullptr);
    PostMessageW(w, WM_USER + 1, 0, 0);

    EXPECT_EQ(loop.Run(), 17);
    KillTimer(w, 1);
    const std::vector<std::string> expected{
        // A message is waiting at the start: no idle phase before it.
        "F2 M1", "F1 M1", "dispatch M1", "idleA", "idleB",
        // No idle phase after a stylus move: the loop waits for the timer.
        "F2 move", "F1 move", "dispatch move", "F2 timer", "F1 timer", "dispatch timer", "idleA", "idleB",
        "F2 paint", "F1 paint", "dispatch paint", "F2 timer", "F1 timer", "dispatch timer", "idleA", "idleB",
        "F2 systimer", "F1 systimer", "dispatch systimer", "F2 timer", "F1 timer", "dispatch timer", "idleA",
        "idleB",
        // Consumed by the most recent filter: the older one is not asked and nothing is dispatched.
        "F2 M2", "idleA", "idleB", "F2 M3", "F1 M3", "idleA", "idleB"};
    EXPECT_EQ(g_log, expected);
    DestroyWindow(w);
    tess::test::pump();
}

TEST(MessageLoop, AFilterRemovedDuringAPassIsNotAsked) {
    g_log.clear();
    struct Remover : CMessageFilter {
        CMessageLoop* loop = nullptr;
        CMessageFilter* victim = nullptr;
        BOOL PreTranslateMessage(MSG*) override {
            g_log.push_back("remover");
            loop->RemoveMessageFilter(victim);
            PostQuitMessage(0);
            return FALSE;
        }
    };
    CMessageLoop loop;
    Filter victim("victim", 0);
    Remover remover;
    remover.loop = &loop;
    remover.victim = &victim;
    loop.AddMessageFilter(&victim);
    loop.AddMessageFilter(&remover);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 1, 0, 0);
    EXPECT_EQ(loop.Run(), 0);
    EXPECT_EQ(g_log, (std::vector<std::string>{"remover"}));
    EXPECT_FALSE(loop.RemoveMessageFilter(&victim));
}

TEST(AppModule, OneLoopPerThreadAndOneModuleState) {
    CAppModule module;
    ASSERT_TRUE(module.Init(reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x4000))));
    CAppModule other;
    EXPECT_FALSE(other.Init(nullptr));
    EXPECT_EQ(currentModule(), &module);
    EXPECT_EQ(resourceInstance(), module.GetModuleInstance());
    CMessageLoop a, b;
    EXPECT_TRUE(module.AddMessageLoop(&a));
    EXPECT_FALSE(module.AddMessageLoop(&b));
    EXPECT_EQ(module.GetMessageLoop(), &a);
    EXPECT_TRUE(module.RemoveMessageLoop());
    EXPECT_FALSE(module.RemoveMessageLoop());
    EXPECT_EQ(module.GetMessageLoop(), nullptr);
    module.Term();
    EXPECT_EQ(currentModule(), nullptr);
}

} // namespace
