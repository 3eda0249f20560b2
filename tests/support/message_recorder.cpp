/*
 * Catches the messages that reach a test's windows and compares them, in order, with tables of
 * expected rows. A shared window procedure looks up the recorder in process-wide maps, by window
 * and then by class name, and hands it the message. The recorder notes the message, runs the
 * test's handler and, if that gives no result, goes on to the window's old procedure or the
 * default one. A per-thread note of the message being dispatched tells posted from sent, so a pump
 * has to go through dispatchRecorded for its messages to count as posted.
 */
#include "support/message_recorder.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>

namespace tess::test {

namespace {

// Guards the two maps below, not the recorders' own lists. It is not recursive, so it must be free
// whenever a call can send a message, as recordingProc locks it again.
std::mutex g_mutex;
// The maps hold plain pointers and own nothing; a recorder's destructor takes its entries out.
std::map<std::u16string, MessageRecorder*>& byClass() {
    static std::map<std::u16string, MessageRecorder*> m;
    return m;
}
std::map<HWND, MessageRecorder*>& byWindow() {
    static std::map<HWND, MessageRecorder*> m;
    return m;
}
std::atomic<int> g_classCounter{0};

// The message that dispatchRecorded is handing out on this thread; `msg` is null outside a
// dispatch. `seen` turns true once a recorder has claimed the message as posted.
struct Dispatching {
    const MSG* msg = nullptr;
    bool seen = false;
};
thread_local Dispatching t_dispatching;

// A failed call gives length 0 and so an empty name, which matches no registered class.
std::u16string classOf(HWND hwnd) {
    WCHAR buf[128];
    int n = GetClassNameW(hwnd, buf, 128);
    return std::u16string(buf, static_cast<std::size_t>(std::max(n, 0)));
}

LRESULT recordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (MessageRecorder* r = MessageRecorder::of(hwnd))
        return r->handle(hwnd, msg, wParam, lParam);
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The # flag adds 0x except for zero: 26 prints as "0x1a", 0 as "0".
std::string hex(std::uintptr_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%#llx", static_cast<unsigned long long>(v));
    return buf;
}

} // namespace

Expected sent(UINT msg, HWND hwnd) {
    return Expected{msg, hwnd, Via::Sent};
}
Expected posted(UINT msg, HWND hwnd) {
    return Expected{msg, hwnd, Via::Posted};
}
// The row is taken by value and returned, so the shorthands nest, as in maybe(withW(sent(WM_SIZE),
// 0)). A value of 0 set here is still compared; only an unset one matches anything.
Expected withW(Expected e, WPARAM w) {
    e.wParam = w;
    return e;
}
Expected withL(Expected e, LPARAM l) {
    e.lParam = l;
    return e;
}
Expected maybe(Expected e) {
    e.optional = true;
    return e;
}

std::string messageName(UINT msg) {
    static const std::pair<UINT, const char*> names[] = {
        {WM_CREATE, "WM_CREATE"},
        {WM_DESTROY, "WM_DESTROY"},
        {WM_MOVE, "WM_MOVE"},
        {WM_SIZE, "WM_SIZE"},
        {WM_ACTIVATE, "WM_ACTIVATE"},
        {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"},
        {WM_ENABLE, "WM_ENABLE"},
        {WM_SETTEXT, "WM_SETTEXT"},
        {WM_GETTEXT, "WM_GETTEXT"},
        {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"},
        {WM_PAINT, "WM_PAINT"},
        {WM_CLOSE, "WM_CLOSE"},
        {WM_QUIT, "WM_QUIT"},
        {WM_ERASEBKGND, "WM_ERASEBKGND"},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
        {WM_SETTINGCHANGE, "WM_SETTINGCHANGE"},
        {WM_COPYDATA, "WM_COPYDATA"},
        {WM_NOTIFY, "WM_NOTIFY"},
        {WM_NCCREATE, "WM_NCCREATE"},
        {WM_NCDESTROY, "WM_NCDESTROY"},
        {WM_NCPAINT, "WM_NCPAINT"},
        {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"},
        {WM_CHAR, "WM_CHAR"},
        {WM_COMMAND, "WM_COMMAND"},
        {WM_TIMER, "WM_TIMER"},
        {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
        {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
        {WM_LBUTTONUP, "WM_LBUTTONUP"},
        {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
        {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
    };
    for (const auto& [m, n] : names)
        if (m == msg)
            return n;
    // WM_APP lies above WM_USER, so it is tested first; the other way round, WM_APP+1 would print
    // as an offset from WM_USER.
    if (msg >= WM_APP)
        return "WM_APP+" + std::to_string(msg - WM_APP);
    if (msg >= WM_USER)
        return "WM_USER+" + std::to_string(msg - WM_USER);
    return hex(msg);
}

LRESULT dispatchRecorded(const MSG& msg) {
    // Dispatches nest when a handler pumps the queue itself. Putting the outer note back keeps its
    // `seen` flag for the rest of the outer dispatch.
    Dispatching saved = t_dispatching;
    t_dispatching = Dispatching{&msg, false};
    LRESULT r = DispatchMessageW(&msg);
    t_dispatching = saved;
    return r;
}

MessageRecorder::MessageRecorder() = default;

MessageRecorder::~MessageRecorder() {
    // Windows of the recorder's class that a test left behind go first, so that the class can be
    // unregistered.
    if (!className_.empty()) {
        std::vector<HWND> mine;
        // Collects first and destroys later, since destroying a window during the walk would break
        // the sibling chain. It does not look inside a match, because children go with their
        // parent.
        std::function<void(HWND)> walk = [&](HWND parent) {
            for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
                if (classOf(c) == className_)
                    mine.push_back(c);
                else
                    walk(c);
            }
        };
        walk(GetDesktopWindow());
        // Destroying still sends messages through this recorder and its handler, so whatever the
        // handler captured must be alive here. IsWindow skips those that went along with an
        // earlier one.
        for (HWND h : mine)
            if (IsWindow(h))
                DestroyWindow(h);
        UnregisterClassW(className_.c_str(), nullptr);
    }
    for (const Watched& w : watched_)
        if (IsWindow(w.hwnd))
            SetWindowLongPtrW(w.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(w.old));
    // Locked only now, because the DestroyWindow calls above re-enter of(), which takes the same
    // mutex.
    std::lock_guard lock(g_mutex);
    if (!className_.empty())
        byClass().erase(className_);
    for (const Watched& w : watched_)
        byWindow().erase(w.hwnd);
}

// Call it once per recorder: className_ keeps a single name for the destructor to clean up. The
// map entry is made before any window can exist, so that even the creation messages find the
// recorder.
std::u16string MessageRecorder::registerClass(Handler handler, UINT classStyle, HBRUSH background) {
    std::string n = "recorded" + std::to_string(++g_classCounter);
    className_ = std::u16string(n.begin(), n.end());
    classHandler_ = std::move(handler);
    {
        std::lock_guard lock(g_mutex);
        byClass()[className_] = this;
    }
    WNDCLASSW wc{};
    wc.style = classStyle;
    wc.lpfnWndProc = recordingProc;
    wc.hbrBackground = background;
    wc.lpszClassName = className_.c_str();
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    EXPECT_NE(RegisterClassW(&wc), 0);
    return className_;
}

void MessageRecorder::watch(HWND hwnd, Handler handler) {
    {
        std::lock_guard lock(g_mutex);
        byWindow()[hwnd] = this;
    }
    // The old procedure is read and stored before the swap, so that the first message through
    // recordingProc already finds its entry.
    auto old = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    watched_.push_back(Watched{hwnd, old, std::move(handler)});
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&recordingProc));
}

void MessageRecorder::ignore(std::vector<UINT> messages) {
    ignored_.insert(ignored_.end(), messages.begin(), messages.end());
}

MessageRecorder* MessageRecorder::of(HWND hwnd) {
    std::lock_guard lock(g_mutex);
    // The window is looked up before the class, so a recorder that watches a window comes ahead of
    // the one that registered its class.
    auto w = byWindow().find(hwnd);
    if (w != byWindow().end())
        return w->second;
    auto c = byClass().find(classOf(hwnd));
    return c == byClass().end() ? nullptr : c->second;
}

LRESULT MessageRecorder::handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    bool posted = false;
    const MSG* d = t_dispatching.msg;
    // Only the first arrival that agrees in all four fields is the posted one. If a handler then
    // sends the same message to the same window again, `seen` is set and that copy counts as sent.
    if (d && !t_dispatching.seen && d->hwnd == hwnd && d->message == msg && d->wParam == wParam &&
        d->lParam == lParam) {
        posted = true;
        t_dispatching.seen = true;
    }
    // Recorded before the handler runs, so messages that the handler causes come after their
    // cause. Ignoring affects the records only; the handler still gets the message.
    if (std::find(ignored_.begin(), ignored_.end(), msg) == ignored_.end())
        records_.push_back(Recorded{hwnd, msg, wParam, lParam, posted});
    auto it =
        std::find_if(watched_.begin(), watched_.end(), [&](const Watched& w) { return w.hwnd == hwnd; });
    // A watched window uses its own handler even when that is empty; the class handler does not
    // step in.
    const Handler& handler = it != watched_.end() ? it->handler : classHandler_;
    if (handler)
        if (auto r = handler(hwnd, msg, wParam, lParam))
            return *r;
    if (it != watched_.end()) {
        WNDPROC old = it->old;
        // Calling recordingProc here would find this same watcher by window again and recurse
        // without end, so the lookup goes by class instead. A recorder watching a window of its
        // own class goes straight to the default processing for the same reason.
        if (old == &recordingProc) {
            // The window belongs to another recorder's class: that recorder is the procedure underneath.
            MessageRecorder* below = nullptr;
            {
                std::lock_guard lock(g_mutex);
                auto c = byClass().find(classOf(hwnd));
                below = c == byClass().end() ? nullptr : c->second;
            }
            return below && below != this ? below->handle(hwnd, msg, wParam, lParam)
                                          : DefWindowProcW(hwnd, msg, wParam, lParam);
        }
        return CallWindowProcW(old, hwnd, msg, wParam, lParam);
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::vector<Recorded> MessageRecorder::recordsOf(UINT msg) const {
    std::vector<Recorded> out;
    for (const Recorded& r : records_)
        if (r.msg == msg)
            out.push_back(r);
    return out;
}

// A null `hwnd` counts the message for all windows.
std::size_t MessageRecorder::count(UINT msg, HWND hwnd) const {
    return static_cast<std::size_t>(std::count_if(records_.begin(), records_.end(), [&](const Recorded& r) {
        return r.msg == msg && (!hwnd || r.hwnd == hwnd);
    }));
}

void MessageRecorder::name(HWND hwnd, std::string label) {
    names_.emplace_back(hwnd, std::move(label));
}

// A null window prints as "*", the "any window" of an expected row. If a window was named twice,
// the first label is printed.
std::string MessageRecorder::describe(HWND hwnd) const {
    if (!hwnd)
        return "*";
    for (const auto& [h, n] : names_)
        if (h == hwnd)
            return n;
    return hex(reinterpret_cast<std::uintptr_t>(hwnd));
}

std::string MessageRecorder::describe(const Recorded& r) const {
    return std::string(r.posted ? "posted " : "sent   ") + messageName(r.msg) + " " + describe(r.hwnd) +
           " w=" + hex(r.wParam) + " l=" + hex(static_cast<std::uintptr_t>(r.lParam));
}

std::string MessageRecorder::describe(const Expected& e) const {
    std::string s = e.optional ? "(opt) " : "";
    // The three words are padded to seven characters so that the message names line up. Parameters
    // appear below only when the row sets them.
    s += e.via == Via::Posted ? "posted " : e.via == Via::Sent ? "sent   " : "any    ";
    s += messageName(e.msg) + " " + describe(e.hwnd);
    if (e.wParam)
        s += " w=" + hex(*e.wParam);
    if (e.lParam)
        s += " l=" + hex(static_cast<std::uintptr_t>(*e.lParam));
    return s;
}

bool MessageRecorder::matches(const Expected& e, const Recorded& r) {
    if (e.msg != r.msg || (e.hwnd && e.hwnd != r.hwnd))
        return false;
    if ((e.via == Via::Posted && !r.posted) || (e.via == Via::Sent && r.posted))
        return false;
    if (e.wParam && *e.wParam != r.wParam)
        return false;
    if (e.lParam && *e.lParam != r.lParam)
        return false;
    return true;
}

::testing::AssertionResult MessageRecorder::check(const std::vector<Expected>& table) {
    std::size_t i = 0;
    std::size_t j = 0;
    bool ok = true;
    // Walks both lists once, without going back. With the table {maybe(A), B} and the single
    // record B, A is skipped, B matches and the check passes. An optional row takes a record as
    // soon as it matches, so {maybe(A), A} needs two A records.
    while (j < table.size()) {
        if (i < records_.size() && matches(table[j], records_[i])) {
            ++i;
            ++j;
        } else if (table[j].optional) {
            ++j;
        } else {
            ok = false;
            break;
        }
    }
    // Records left over after the last row are a failure too; an empty table therefore passes only
    // when nothing was recorded.
    if (ok && i < records_.size())
        ok = false;
    if (ok) {
        records_.clear();
        return ::testing::AssertionSuccess();
    }
    std::ostringstream out;
    out << "message sequence differs (first difference at expected row " << j << ", recorded row " << i
        << ")\n";
    std::size_t rows = std::max(table.size(), records_.size());
    constexpr std::size_t width = 58;
    std::string head = "expected";
    out << head << std::string(width - head.size(), ' ') << "| recorded\n";
    for (std::size_t k = 0; k < rows; ++k) {
        std::string left = k < table.size() ? describe(table[k]) : "";
        std::string right = k < records_.size() ? describe(records_[k]) : "";
        if (left.size() < width)
            left += std::string(width - left.size(), ' ');
        // The marks show where the walk stopped in each list, which can be two rows: for
        // {maybe(A), B} against C, j is 1 and i is 0, so rows 0 and 1 are both marked.
        out << left << (k == j || k == i ? "> " : "| ") << right << "\n";
    }
    // Cleared only after the text is built from them, and on failure as well, so that the next
    // check starts fresh.
    records_.clear();
    return ::testing::AssertionFailure() << out.str();
}

} // namespace tess::test
