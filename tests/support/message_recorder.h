// Recording the messages that windows receive and comparing them to expected tables.
//
// A recorder sees the windows of a class that it registered (with an optional handler in front of the default
// processing) and any window that it watches (subclassed; the old procedure still runs). Each record says
// whether the message was sent or posted: a message counts as posted when the test's pump (input_helpers.h)
// dispatched it. `check` compares the records with a table in order; entries marked optional may be missing,
// and a mismatch prints both lists side by side.
#pragma once

#include "os/user/user.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tess::test {

enum class Via { Any, Sent, Posted };

struct Recorded {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    bool posted;
};

struct Expected {
    UINT msg;
    HWND hwnd = nullptr; // null: any window
    Via via = Via::Any;
    std::optional<WPARAM> wParam = std::nullopt;
    std::optional<LPARAM> lParam = std::nullopt;
    bool optional = false;
};

// Shorthands for table rows.
Expected sent(UINT msg, HWND hwnd = nullptr);
Expected posted(UINT msg, HWND hwnd = nullptr);
Expected withW(Expected e, WPARAM w);
Expected withL(Expected e, LPARAM l);
Expected maybe(Expected e);

// Returns the result to give, or nullopt for the default processing (the watched window's old procedure, or
// DefWindowProcW for the recorder's class).
using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Registers a window class (a fresh name per recorder) whose windows are recorded; `handler` runs first.
    std::u16string registerClass(Handler handler = nullptr, UINT classStyle = 0, HBRUSH background = nullptr);
    // Records an existing window too (by subclassing it); `handler` runs first.
    void watch(HWND hwnd, Handler handler = nullptr);
    // Messages that are left out of the records (noise for the test at hand).
    void ignore(std::vector<UINT> messages);

    const std::vector<Recorded>& records() const { return records_; }
    std::vector<Recorded> recordsOf(UINT msg) const;
    std::size_t count(UINT msg, HWND hwnd = nullptr) const;
    void clear() { records_.clear(); }

    // Compares the records with the table and clears them.
    ::testing::AssertionResult check(const std::vector<Expected>& table);

    // Names the window in printed tables.
    void name(HWND hwnd, std::string label);

    static MessageRecorder* of(HWND hwnd);
    LRESULT handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    std::string describe(HWND hwnd) const;
    std::string describe(const Recorded& r) const;
    std::string describe(const Expected& e) const;
    static bool matches(const Expected& e, const Recorded& r);

    struct Watched {
        HWND hwnd;
        WNDPROC old;
        Handler handler;
    };
    std::u16string className_;
    Handler classHandler_;
    std::vector<Watched> watched_;
    std::vector<UINT> ignored_;
    std::vector<Recorded> records_;
    std::vector<std::pair<HWND, std::string>> names_;
};

// The name of a message ("WM_PAINT"), or its number.
std::string messageName(UINT msg);

// Marks `msg` as dispatched by the pump, so that its record says "posted".
LRESULT dispatchRecorded(const MSG& msg);

} // namespace tess::test
