/*
 * Runs a full-screen file chooser as a modal call and copies the choice into the caller's
 * OPENFILENAMEEX. run() first lets a waiting script answer settle the call without a window;
 * otherwise it creates the window, hands it the chooser object as its creation parameter, and
 * pumps messages until finish() sets done. The shared window procedure finds the object again
 * through the window's user data and passes commands, painting and remaining messages to the
 * derived chooser's virtual methods. The outcome travels in chosen and answer, which run() reads
 * only after the loop, when deliver() is called for a choice.
 */
#include "os/shell/file_chooser_parts.h"

#include "os/backend/screen.h"
#include "os/gdi/gdi.h"
#include "os/shell/file_answer.h"
#include "os/shell/menubar.h"
#include "os/user/describe.h"
#include "os/user/dialog.h"
#include "os/user/user.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>

namespace port::shell {

namespace {

// Runs the chooser window `hwnd`, the focus on `focus` (the window itself when null), until `ended()` holds.
// `takeAnswer` is asked before each message (a script's pending answer ends the chooser); `intercept` may
// take a message before it is dispatched (true: handled). A WM_QUIT ends the chooser through `cancel` and is
// posted again for the caller's loop. The window is destroyed at the end and the owner brought forward.
void runChooser(HWND hwnd, HWND focus, HWND owner, const std::function<bool()>& ended,
                const std::function<bool()>& takeAnswer, const std::function<void()>& cancel,
                const std::function<bool(const MSG&)>& intercept) {
    // An empty bar of its own, so that the disabled owner's bar is not in front and its soft keys do not
    // reach the owner while the chooser is up. It goes with the chooser's window.
    SHMENUBARINFO bar{};
    bar.cbSize = sizeof(bar);
    bar.hwndParent = hwnd;
    bar.dwFlags = SHCMBF_EMPTYBAR;
    (void)SHCreateMenuBar(&bar);
    // Remembered so that an owner that was already disabled, for instance by another modal window,
    // is not enabled at the end.
    const bool ownerEnabled = owner && IsWindowEnabled(owner);
    if (ownerEnabled)
        EnableWindow(owner, FALSE);
    SetForegroundWindow(hwnd);
    SetFocus(focus ? focus : hwnd);
    MSG msg{};
    // The end is tested first, so a chooser that is already done leaves a newly set script answer
    // pending for the next one. Both tests come before GetMessageW because that call blocks.
    while (!ended() && !takeAnswer()) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            // The quit belongs to the caller's loop: it goes back in the queue for that loop to see.
            PostQuitMessage(static_cast<int>(msg.wParam));
            cancel();
            break;
        }
        // GetMessageW returns -1 on failure. Going on would dispatch a message that was never
        // filled in, so the run ends as a cancel.
        if (got < 0) {
            cancel();
            break;
        }
        if (intercept(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // The owner is enabled before the chooser goes: a disabled window cannot take the activation,
    // and destroying the chooser first would let it pass to some other window.
    if (ownerEnabled)
        EnableWindow(owner, TRUE);
    // The window may already be gone if it was destroyed from outside, which WM_DESTROY turns into
    // the end of the loop.
    if (IsWindow(hwnd))
        DestroyWindow(hwnd);
    if (owner && IsWindow(owner))
        SetForegroundWindow(owner);
}

} // namespace

DWORD& chooserLastError() {
    thread_local DWORD error = 0;
    return error;
}

BOOL failChooser(DWORD error) {
    chooserLastError() = error;
    return FALSE;
}

BOOL startChooserCall(LPOPENFILENAMEEX ofn) {
    chooserLastError() = 0;
    if (!ofn || (ofn->lStructSize != sizeof(OPENFILENAMEEX) && ofn->lStructSize != kOpenFileNameExDeviceSize))
        return failChooser(CDERR_STRUCTSIZE);
    // An owner is optional, but one that is given must be a live window.
    if (!ofn->lpstrFile || ofn->nMaxFile == 0 || (ofn->hwndOwner && !IsWindow(ofn->hwndOwner)))
        return failChooser(CDERR_INITIALIZATION);
    return TRUE;
}

// For example "Text\0*.txt; *.log\0\0" gives one filter titled "Text" with the patterns "*.txt"
// and "*.log". Each step over a string skips its NUL too, so p lands on the next string or on the
// empty one that ends the list.
std::vector<ChooserFilter> parseChooserFilters(LPCWSTR list) {
    std::vector<ChooserFilter> filters;
    if (list) {
        const WCHAR* p = list;
        while (*p) {
            ChooserFilter f;
            f.title = p;
            p += f.title.size() + 1;
            // A title with no patterns after it ends the list and is dropped.
            if (!*p)
                break;
            std::u16string_view patterns(p);
            p += patterns.size() + 1;
            std::size_t start = 0;
            while (start <= patterns.size()) {
                std::size_t end = patterns.find(u';', start);
                if (end == std::u16string_view::npos)
                    end = patterns.size();
                std::u16string_view one = patterns.substr(start, end - start);
                while (!one.empty() && one.front() == u' ')
                    one.remove_prefix(1);
                if (!one.empty())
                    f.patterns.emplace_back(one);
                start = end + 1;
            }
            filters.push_back(std::move(f));
        }
    }
    // The result is never empty. The painting, the dump and the step to the next filter index it
    // or divide by its size without a check.
    if (filters.empty())
        filters.push_back({u"All Files (*.*)", {u"*.*"}});
    return filters;
}

// Laid out from the right edge, and the filter gets what is left. With a client width of 240, a
// gap of 2 and buttons of 48, Cancel spans 190 to 238, OK 140 to 188 and the filter 2 to 138.
void ChooserFrame::placeFooter(int top) {
    footer = {client.left, std::max(top, client.bottom - band), client.right, client.bottom};
    cancel = {client.right - gap - button, footer.top + gap, client.right - gap, footer.bottom - gap};
    ok = {cancel.left - gap - button, cancel.top, cancel.left - gap, cancel.bottom};
    filter = {gap, footer.top, ok.left - gap, footer.bottom};
}

ChooserFrame chooserFrame(HWND hwnd) {
    ChooserFrame f;
    GetClientRect(hwnd, &f.client);
    f.band = port::dpY(24);
    f.button = port::dpX(48);
    f.gap = port::dpX(2);
    f.header = {f.client.left, f.client.top, f.client.right, f.client.top + f.band};
    // Comes last, since it reads the client area, band, button and gap set above.
    f.placeFooter(f.header.bottom);
    return f;
}

void drawChooserButton(HDC dc, const RECT& r, const WCHAR* text) {
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    // With the null brush Rectangle draws only the outline and leaves the face just filled.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldBrush);
    RECT t = r;
    DrawTextW(dc, text, -1, &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

BOOL deliverChosenPath(LPOPENFILENAMEEX ofn, const std::u16string& path, std::size_t filter, DWORD& error) {
    const std::size_t need = path.size() + 1;
    // The offsets below are WORDs, so a path needing more than 0xFFFF units is refused even if the
    // buffer could hold it. The length includes the NUL: a path of 20 units needs 21.
    if (need > ofn->nMaxFile || need > 0xFFFF) {
        ofn->lpstrFile[0] = static_cast<WCHAR>(std::min<std::size_t>(need, 0xFFFF));
        error = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::copy(path.begin(), path.end(), ofn->lpstrFile);
    ofn->lpstrFile[path.size()] = u'\0';
    // Without a backslash find_last_of gives npos, and adding 1 wraps to 0, so the whole path
    // counts as the name.
    const std::size_t nameAt = path.find_last_of(u'\\') + 1;
    const std::size_t dot = path.find_last_of(u'.');
    ofn->nFileOffset = static_cast<WORD>(nameAt);
    // For "\Docs\a.txt" the name starts at 6 and the extension at 8. A dot in a folder's name does
    // not count, and without an extension the offset points at the closing NUL.
    ofn->nFileExtension =
        static_cast<WORD>(dot != std::u16string::npos && dot >= nameAt ? dot + 1 : path.size());
    ofn->nFilterIndex = static_cast<DWORD>(filter + 1);
    if (ofn->lpstrFileTitle && ofn->nMaxFileTitle > 0) {
        const std::size_t n = std::min<std::size_t>(path.size() - nameAt, ofn->nMaxFileTitle - 1);
        std::copy_n(path.begin() + static_cast<std::ptrdiff_t>(nameAt), n, ofn->lpstrFileTitle);
        ofn->lpstrFileTitle[n] = u'\0';
    }
    error = 0;
    return TRUE;
}

void FileChooser::takeCall(LPOPENFILENAMEEX ofn, const WCHAR* defaultTitle) {
    title = ofn->lpstrTitle ? ofn->lpstrTitle : defaultTitle;
    filters = parseChooserFilters(ofn->lpstrFilter);
    // The call counts filters from 1 and this class from 0; a 0 or an index past the list leaves
    // the filter as it was. deliverChosenPath adds the 1 back.
    if (ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= filters.size())
        filter = ofn->nFilterIndex - 1;
}

BOOL FileChooser::run(LPOPENFILENAMEEX ofn) {
    if (!takeAnswer()) {
        // Each chooser's class once, with the shared procedure and its dump.
        static std::mutex registering;
        // Keyed by class name, so each kind of chooser registers its own class. The lock is there
        // because choosers may run on several threads.
        static std::set<std::u16string> registered;
        {
            std::lock_guard lock(registering);
            if (registered.insert(className()).second) {
                WNDCLASSW wc{};
                wc.style = CS_GLOBALCLASS;
                wc.lpfnWndProc = procedure;
                wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
                wc.lpszClassName = className();
                RegisterClassW(&wc);
                port::user::registerDumpContent(className(), writeDump);
            }
        }
        const RECT work = port::Screen::get().workArea();
        // The content must be ready before CreateWindowExW, because the window is created visible
        // and may be asked to paint from then on.
        opening();
        HWND owner = ofn->hwndOwner;
        HWND hwnd =
            CreateWindowExW(0, className(), title.c_str(), WS_POPUP | WS_VISIBLE, work.left, work.top,
                            work.right - work.left, work.bottom - work.top, owner, nullptr, nullptr, this);
        if (!hwnd)
            return failChooser(CDERR_INITIALIZATION);
        runChooser(
            hwnd, created(hwnd), owner, [this] { return done; }, [this] { return takeAnswer(); },
            [this] { finish(false); }, [this, hwnd](const MSG& msg) { return intercept(hwnd, msg); });
    }
    if (!chosen)
        return FALSE;
    return deliver(ofn);
}

// Only records the outcome. The window stays until runChooser sees done, so a handler may call
// this and still use its window afterwards.
void FileChooser::finish(bool isChosen, std::u16string choice) {
    done = true;
    chosen = isChosen;
    answer = std::move(choice);
}

HWND FileChooser::created(HWND) {
    return nullptr;
}

bool FileChooser::intercept(HWND, const MSG&) {
    return false;
}

void FileChooser::answered(const std::u16string& path) {
    finish(true, path);
}

void FileChooser::decline(HWND) {
    finish(false);
}

LRESULT FileChooser::handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void FileChooser::dumpContent(port::user::DumpWriter&) const {}

// The answer is consumed here. True ends the loop whatever answered() did with the path; run()
// then goes by chosen alone.
bool FileChooser::takeAnswer() {
    auto script = port::shell::takeFileAnswer();
    if (!script)
        return false;
    if (script->cancel)
        finish(false);
    else
        answered(script->path);
    return true;
}

bool FileChooser::tapFrame(HWND hwnd, POINT p) {
    const ChooserFrame f = frameOf(hwnd);
    if (PtInRect(&f.ok, p))
        confirm(hwnd);
    else if (PtInRect(&f.cancel, p))
        decline(hwnd);
    else if (PtInRect(&f.filter, p))
        nextFilter(hwnd);
    else
        return false;
    return true;
}

void FileChooser::paint(HWND hwnd) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    const ChooserFrame f = frameOf(hwnd);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    FillRect(dc, &f.client, GetSysColorBrush(COLOR_WINDOW));
    FillRect(dc, &f.header, GetSysColorBrush(COLOR_BTNFACE));
    FillRect(dc, &f.footer, GetSysColorBrush(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    drawChooserButton(dc, f.ok, okText());
    drawChooserButton(dc, f.cancel, cancelText());
    RECT r = f.filter;
    DrawTextW(dc, filters[filter].title.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    paintContent(hwnd, dc);
    // The stock font is deselected before EndPaint gives the device context back.
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

FileChooser* FileChooser::of(HWND hwnd) {
    return reinterpret_cast<FileChooser*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Messages that arrive before WM_CREATE, such as WM_NCCREATE, find no object yet and take the
// default path, which creation needs in order to go on.
LRESULT FileChooser::procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    FileChooser* c = of(hwnd);
    if (msg == WM_CREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return 0;
    }
    if (!c)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_PAINT:
        c->paint(hwnd);
        return 0;
    // Reported as erased, since paint() fills the whole client area itself; erasing first would
    // only flicker.
    case WM_ERASEBKGND:
        return 1;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
            c->confirm(hwnd);
        else if (LOWORD(wParam) == IDCANCEL)
            c->decline(hwnd);
        return 0;
    // The test of done keeps a finished choice: runChooser destroys the window after a normal end
    // too, and without the test that would turn the choice into a cancel.
    case WM_DESTROY:
        // Destroyed from outside while it runs: the dialog ends as a cancel.
        if (!c->done)
            c->finish(false);
        // Messages still follow WM_DESTROY, and the chooser object may not outlive them, so the
        // window lets go of it here.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return 0;
    default:
        return c->handle(hwnd, msg, wParam, lParam);
    }
}

void FileChooser::writeDump(HWND hwnd, port::user::DumpWriter& out) {
    const FileChooser* c = of(hwnd);
    out.beginObject();
    // Without its chooser the window dumps as an empty object.
    if (c) {
        out.member("folder", c->folder);
        out.member("filter", c->filters[c->filter].title);
        c->dumpContent(out);
    }
    out.endObject();
}

} // namespace port::shell
