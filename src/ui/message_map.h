// Message maps as ordered data: each window class lists its entries in a MessageMap type, which holds them as
// a fixed table of functions, one per entry, tested in order. The first entry that matches and handles the
// message wins; a handler may decline (its `handled` flag, or SetMsgHandled(false) in a cracked handler) and
// matching goes on with the next entry; what no entry handles goes to default processing.
//
// clang-format off
//     using Map = ui::MessageMap<MainFrame,
//         ui::OnMessage<WM_CREATE, &MainFrame::OnCreate>,          // cracked: LRESULT OnCreate(LPCREATESTRUCTW)
//         ui::OnCommand<57665, &MainFrame::OnExit>,
//         ui::OnCommandRange<1013, 1014, &MainFrame::OnReset>,
//         ui::OnNotify<1000, NM_CLICK, &MainFrame::OnListClick>,
//         ui::ChainMember<&MainFrame::list_>,
//         ui::ChainBase<ui::CFrameWindowImpl<MainFrame>>>;
//
// Handlers take either the raw form or a cracked one:
// - messages: LRESULT (UINT msg, WPARAM, LPARAM, bool& handled), or the typed parameters of Crack<msg>;
// - commands: LRESULT (WORD code, WORD id, HWND control, bool& handled), or (UINT code, int id, HWND control);
// - notifications: LRESULT (int id, LPNMHDR, bool& handled), or (LPNMHDR).
// clang-format on
// A cracked handler returns the message result or void (result 0).
//
// Reflection: a parent whose map holds ReflectNotifications sends WM_COMMAND and WM_NOTIFY of its children
// back to the child that sent them as OCM_COMMAND and OCM_NOTIFY (OCM__BASE + the message); the child's map
// answers them with OnReflectedCommand and OnReflectedNotify.
#pragma once

#include "os/kernel/types.h"
#include "os/user/messages.h"
#include "os/user/user.h"

#include <array>
#include <tuple>
#include <type_traits>

namespace ui {

constexpr UINT OCM__BASE = WM_USER + 0x1c00;
constexpr UINT OCM_COMMAND = OCM__BASE + WM_COMMAND;
constexpr UINT OCM_NOTIFY = OCM__BASE + WM_NOTIFY;

// A message travelling through a map; `result` is what the window procedure returns once it is handled.
struct Message {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result = 0;
};

// Anything that handles messages through a map: windows, dialogs and the member objects that a map chains to.
class CMessageMap {
public:
    virtual ~CMessageMap() = default;
    // True when the message was handled; `result` then holds its result.
    virtual bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;

    // Cracked handlers decline a message with SetMsgHandled(false).
    void SetMsgHandled(bool handled) { msgHandled_ = handled; }
    bool IsMsgHandled() const { return msgHandled_; }

private:
    bool msgHandled_ = true;
};

// ---- typed parameters of the common messages
template <UINT Msg> struct Crack;
template <> struct Crack<WM_CREATE> {
    static auto args(const Message& m) {
        return std::make_tuple(reinterpret_cast<LPCREATESTRUCTW>(m.lParam));
    }
};
template <> struct Crack<WM_DESTROY> {
    static auto args(const Message&) { return std::make_tuple(); }
};
template <> struct Crack<WM_CLOSE> {
    static auto args(const Message&) { return std::make_tuple(); }
};
template <> struct Crack<WM_SIZE> {
    static auto args(const Message& m) {
        return std::make_tuple(static_cast<UINT>(m.wParam),
                               SIZE{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)});
    }
};
template <> struct Crack<WM_SETFOCUS> {
    static auto args(const Message& m) { return std::make_tuple(reinterpret_cast<HWND>(m.wParam)); }
};
template <> struct Crack<WM_KILLFOCUS> {
    static auto args(const Message& m) { return std::make_tuple(reinterpret_cast<HWND>(m.wParam)); }
};
template <> struct Crack<WM_PAINT> {
    static auto args(const Message& m) { return std::make_tuple(reinterpret_cast<HDC>(m.wParam)); }
};
template <> struct Crack<WM_ERASEBKGND> {
    static auto args(const Message& m) { return std::make_tuple(reinterpret_cast<HDC>(m.wParam)); }
};
template <> struct Crack<WM_INITDIALOG> {
    static auto args(const Message& m) { return std::make_tuple(reinterpret_cast<HWND>(m.wParam), m.lParam); }
};
template <> struct Crack<WM_TIMER> {
    static auto args(const Message& m) { return std::make_tuple(static_cast<UINT_PTR>(m.wParam)); }
};
template <> struct Crack<WM_LBUTTONDOWN> {
    static auto args(const Message& m) {
        return std::make_tuple(static_cast<UINT>(m.wParam),
                               POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)});
    }
};
template <> struct Crack<WM_LBUTTONUP> {
    static auto args(const Message& m) {
        return std::make_tuple(static_cast<UINT>(m.wParam),
                               POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)});
    }
};
template <> struct Crack<WM_MOUSEMOVE> {
    static auto args(const Message& m) {
        return std::make_tuple(static_cast<UINT>(m.wParam),
                               POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)});
    }
};
template <> struct Crack<WM_KEYDOWN> {
    static auto args(const Message& m) {
        return std::make_tuple(static_cast<UINT>(m.wParam), static_cast<UINT>(m.lParam & 0xFFFF),
                               static_cast<UINT>((m.lParam >> 16) & 0xFFFF));
    }
};
template <> struct Crack<WM_KEYUP> {
    static auto args(const Message& m) {
        return std::make_tuple(static_cast<UINT>(m.wParam), static_cast<UINT>(m.lParam & 0xFFFF),
                               static_cast<UINT>((m.lParam >> 16) & 0xFFFF));
    }
};
template <> struct Crack<WM_CHAR> {
    static auto args(const Message& m) {
        return std::make_tuple(static_cast<UINT>(m.wParam), static_cast<UINT>(m.lParam & 0xFFFF),
                               static_cast<UINT>((m.lParam >> 16) & 0xFFFF));
    }
};
template <> struct Crack<WM_ACTIVATE> {
    static auto args(const Message& m) {
        return std::make_tuple(static_cast<UINT>(LOWORD(m.wParam)), static_cast<BOOL>(HIWORD(m.wParam)),
                               reinterpret_cast<HWND>(m.lParam));
    }
};
template <> struct Crack<WM_SHOWWINDOW> {
    static auto args(const Message& m) {
        return std::make_tuple(static_cast<BOOL>(m.wParam), static_cast<UINT>(m.lParam));
    }
};
template <> struct Crack<WM_SETTINGCHANGE> {
    static auto args(const Message& m) {
        return std::make_tuple(static_cast<UINT>(m.wParam), reinterpret_cast<LPCWSTR>(m.lParam));
    }
};
template <> struct Crack<WM_COPYDATA> {
    static auto args(const Message& m) {
        return std::make_tuple(reinterpret_cast<HWND>(m.wParam), reinterpret_cast<PCOPYDATASTRUCT>(m.lParam));
    }
};
template <> struct Crack<WM_GETDLGCODE> {
    static auto args(const Message& m) { return std::make_tuple(reinterpret_cast<LPMSG>(m.lParam)); }
};
template <> struct Crack<WM_COMMAND> {
    static auto args(const Message& m) {
        return std::make_tuple(static_cast<UINT>(HIWORD(m.wParam)), static_cast<int>(LOWORD(m.wParam)),
                               reinterpret_cast<HWND>(m.lParam));
    }
};
template <> struct Crack<WM_NOTIFY> {
    static auto args(const Message& m) {
        return std::make_tuple(static_cast<int>(m.wParam), reinterpret_cast<LPNMHDR>(m.lParam));
    }
};

namespace detail {

// Runs a cracked handler: SetMsgHandled(false) inside it declines. The flag is saved around the call, so a
// handler that sends messages to its own window keeps its own answer.
template <auto Handler, class T, class Tuple> bool callCracked(T& self, Message& m, Tuple&& args) {
    bool saved = self.IsMsgHandled();
    self.SetMsgHandled(true);
    auto call = [&](auto&&... a) { return (self.*Handler)(std::forward<decltype(a)>(a)...); };
    using R = decltype(std::apply(call, args));
    if constexpr (std::is_void_v<R>) {
        std::apply(call, args);
        m.result = 0;
    } else {
        m.result = (LRESULT)(std::apply(call, args));
    }
    bool handled = self.IsMsgHandled();
    self.SetMsgHandled(saved);
    if (!handled)
        m.result = 0;
    return handled;
}

template <auto Handler, class T, class... Args> bool callRaw(T& self, Message& m, Args... args) {
    bool handled = true;
    LRESULT r = (self.*Handler)(args..., handled);
    m.result = handled ? r : 0;
    return handled;
}

template <auto Handler, class T, class... Args>
constexpr bool rawForm = std::is_invocable_v<decltype(Handler), T&, Args..., bool&>;

} // namespace detail

// ---- entries

template <UINT Msg, auto Handler> struct OnMessage {
    template <class T> static bool run(T& self, Message& m) {
        if (m.msg != Msg)
            return false;
        if constexpr (detail::rawForm<Handler, T, UINT, WPARAM, LPARAM>)
            return detail::callRaw<Handler>(self, m, m.msg, m.wParam, m.lParam);
        else
            return detail::callCracked<Handler>(self, m, Crack<Msg>::args(m));
    }
};

// Any message from First to Last; always the raw form.
template <UINT First, UINT Last, auto Handler> struct OnMessageRange {
    template <class T> static bool run(T& self, Message& m) {
        if (m.msg < First || m.msg > Last)
            return false;
        return detail::callRaw<Handler>(self, m, m.msg, m.wParam, m.lParam);
    }
};

namespace detail {
template <auto Handler, class T> bool callCommand(T& self, Message& m) {
    if constexpr (rawForm<Handler, T, WORD, WORD, HWND>)
        return callRaw<Handler>(self, m, HIWORD(m.wParam), LOWORD(m.wParam),
                                reinterpret_cast<HWND>(m.lParam));
    else
        return callCracked<Handler>(self, m, Crack<WM_COMMAND>::args(m));
}
template <auto Handler, class T> bool callNotify(T& self, Message& m) {
    auto* header = reinterpret_cast<LPNMHDR>(m.lParam);
    if constexpr (rawForm<Handler, T, int, LPNMHDR>)
        return callRaw<Handler>(self, m, static_cast<int>(m.wParam), header);
    else
        return callCracked<Handler>(self, m, std::make_tuple(header));
}
} // namespace detail

// Matches every notification code of a command.
constexpr int anyCode = -1;

template <WORD Id, auto Handler, int Code = anyCode> struct OnCommand {
    template <class T> static bool run(T& self, Message& m) {
        if (m.msg != WM_COMMAND || LOWORD(m.wParam) != Id || (Code != anyCode && HIWORD(m.wParam) != Code))
            return false;
        return detail::callCommand<Handler>(self, m);
    }
};

// Commands First to Last, both included.
template <WORD First, WORD Last, auto Handler> struct OnCommandRange {
    template <class T> static bool run(T& self, Message& m) {
        if (m.msg != WM_COMMAND || LOWORD(m.wParam) < First || LOWORD(m.wParam) > Last)
            return false;
        return detail::callCommand<Handler>(self, m);
    }
};

// WM_NOTIFY from control Id with code Code.
template <int Id, UINT Code, auto Handler> struct OnNotify {
    template <class T> static bool run(T& self, Message& m) {
        auto* h = reinterpret_cast<LPNMHDR>(m.lParam);
        if (m.msg != WM_NOTIFY || !h || static_cast<int>(h->idFrom) != Id || h->code != Code)
            return false;
        return detail::callNotify<Handler>(self, m);
    }
};

// WM_NOTIFY with code Code from any control.
template <UINT Code, auto Handler> struct OnNotifyCode {
    template <class T> static bool run(T& self, Message& m) {
        auto* h = reinterpret_cast<LPNMHDR>(m.lParam);
        if (m.msg != WM_NOTIFY || !h || h->code != Code)
            return false;
        return detail::callNotify<Handler>(self, m);
    }
};

// A notification that the parent reflected back to this control.
template <UINT Code, auto Handler> struct OnReflectedNotify {
    template <class T> static bool run(T& self, Message& m) {
        auto* h = reinterpret_cast<LPNMHDR>(m.lParam);
        if (m.msg != OCM_NOTIFY || !h || h->code != Code)
            return false;
        return detail::callNotify<Handler>(self, m);
    }
};

template <int Code, auto Handler> struct OnReflectedCommand {
    template <class T> static bool run(T& self, Message& m) {
        if (m.msg != OCM_COMMAND || (Code != anyCode && HIWORD(m.wParam) != Code))
            return false;
        return detail::callCommand<Handler>(self, m);
    }
};

// Sends WM_COMMAND and WM_NOTIFY from a child back to that child, which answers them in its own map. Messages
// without a child (menu and accelerator commands) are left to the entries after this one.
struct ReflectNotifications {
    template <class T> static bool run(T&, Message& m) {
        HWND child = nullptr;
        if (m.msg == WM_COMMAND)
            child = reinterpret_cast<HWND>(m.lParam);
        else if (m.msg == WM_NOTIFY && m.lParam)
            child = reinterpret_cast<LPNMHDR>(m.lParam)->hwndFrom;
        if (!child || !IsWindow(child))
            return false;
        m.result = SendMessageW(child, OCM__BASE + m.msg, m.wParam, m.lParam);
        return true;
    }
};

// Offers the message to a member object's own map (a CMessageMap).
template <auto Member> struct ChainMember {
    template <class T> static bool run(T& self, Message& m) {
        return (self.*Member).ProcessWindowMessage(m.hwnd, m.msg, m.wParam, m.lParam, m.result);
    }
};

// Offers the message to a base class's map (its `Map`), explicitly.
template <class Base> struct ChainBase {
    template <class T> static bool run(T& self, Message& m) {
        return Base::Map::process(static_cast<Base&>(self), m);
    }
};

// The fixed table of a class's entries.
template <class T, class... Entries> struct MessageMap {
    using Entry = bool (*)(T&, Message&);
    static constexpr std::array<Entry, sizeof...(Entries)> entries{&Entries::template run<T>...};

    static bool process(T& self, Message& m) {
        for (Entry e : entries)
            if (e(self, m))
                return true;
        m.result = 0;
        return false;
    }
};

// Runs a message through T's map, as a class's ProcessWindowMessage does.
template <class T>
bool processMap(T& self, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    Message m{hwnd, msg, wParam, lParam};
    bool handled = T::Map::process(self, m);
    result = m.result;
    return handled;
}

} // namespace ui
