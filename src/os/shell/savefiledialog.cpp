// GetSaveFileNameEx and its full-screen chooser (savefiledialog.h).
#include "os/shell/savefiledialog.h"

#include "os/backend/screen.h"
#include "os/comctl/edit.h"
#include "os/gdi/gdi.h"
#include "os/shell/device_path.h"
#include "os/shell/file_answer.h"
#include "os/shell/file_chooser_parts.h"
#include "os/user/describe.h"
#include "os/user/keys.h"
#include "os/user/messages.h"
#include "os/user/user.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr WCHAR kClassName[] = u"SaveFileChooser";
constexpr int kNameBoxId = 100;
constexpr WCHAR kReplaceQuestion[] = u"Replace the existing file?";

struct SaveChooser {
    std::u16string title;
    std::u16string folder; // device path ending in "\"
    std::vector<std::u16string> filterTitles;
    std::size_t filter = 0;
    std::u16string defaultExtension;
    bool overwritePrompt = false;
    HWND nameBox = nullptr;
    // The file that the question is about; empty while no question is asked.
    std::u16string asking;
    bool done = false;
    bool chosen = false;
    std::u16string answer; // canonical device path
};

SaveChooser* chooserOf(HWND hwnd) {
    return reinterpret_cast<SaveChooser*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

std::vector<std::u16string> filterTitles(LPCWSTR list) {
    std::vector<std::u16string> titles;
    for (const WCHAR* p = list; p && *p;) {
        std::u16string title = p;
        p += title.size() + 1;
        if (!*p)
            break;
        p += std::u16string_view(p).size() + 1;
        titles.push_back(std::move(title));
    }
    if (titles.empty())
        titles.push_back(u"All Files (*.*)");
    return titles;
}

// The canonical device path of a name typed or given (relative ones from `folder`), with the default
// extension added to a name without one; empty when it is refused.
std::u16string resolveName(const SaveChooser& c, std::u16string name) {
    if (name.empty())
        return {};
    if (name.back() == u'\\' || name.back() == u'/')
        return {};
    const std::size_t nameAt =
        name.find_last_of(u"\\/") == std::u16string::npos ? 0 : name.find_last_of(u"\\/") + 1;
    if (!c.defaultExtension.empty() && name.find(u'.', nameAt) == std::u16string::npos)
        name += u"." + c.defaultExtension;
    const std::u16string full = name.front() == u'\\' || name.front() == u'/' ? name : c.folder + name;
    const auto host = port::shell::toHostPath(full);
    if (!host)
        return {};
    std::error_code ec;
    if (std::filesystem::is_directory(*host, ec))
        return {};
    const auto device = port::shell::toDevicePath(*host);
    return device ? *device : std::u16string();
}

bool fileExists(const std::u16string& devicePath) {
    const auto host = port::shell::toHostPath(devicePath);
    std::error_code ec;
    return host && std::filesystem::exists(*host, ec);
}

struct Layout {
    RECT header, nameLabel, nameBox, question, footer, filter, ok, cancel;
};

Layout layoutOf(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    const int band = port::dpY(24);
    const int button = port::dpX(48);
    const int gap = port::dpX(2);
    Layout l{};
    l.header = {client.left, client.top, client.right, client.top + band};
    l.nameLabel = {gap, l.header.bottom + gap, client.right - gap, l.header.bottom + gap + band};
    l.nameBox = {gap, l.nameLabel.bottom, client.right - gap, l.nameLabel.bottom + band};
    l.question = {gap, l.nameBox.bottom + gap, client.right - gap, l.nameBox.bottom + gap + band};
    l.footer = {client.left, std::max(l.question.bottom, client.bottom - band), client.right, client.bottom};
    l.cancel = {client.right - gap - button, l.footer.top + gap, client.right - gap, l.footer.bottom - gap};
    l.ok = {l.cancel.left - gap - button, l.cancel.top, l.cancel.left - gap, l.cancel.bottom};
    l.filter = {gap, l.footer.top, l.ok.left - gap, l.footer.bottom};
    return l;
}

void paint(HWND hwnd, const SaveChooser& c) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    const Layout l = layoutOf(hwnd);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    RECT client{};
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    FillRect(dc, &l.header, GetSysColorBrush(COLOR_BTNFACE));
    FillRect(dc, &l.footer, GetSysColorBrush(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    RECT r = l.header;
    r.left += port::dpX(2);
    DrawTextW(dc, c.folder.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    r = l.nameLabel;
    DrawTextW(dc, u"Name:", -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (!c.asking.empty()) {
        r = l.question;
        DrawTextW(dc, kReplaceQuestion, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    const bool asking = !c.asking.empty();
    port::shell::drawChooserButton(dc, l.ok, asking ? u"Yes" : u"OK");
    port::shell::drawChooserButton(dc, l.cancel, asking ? u"No" : u"Cancel");
    r = l.filter;
    DrawTextW(dc, c.filterTitles[c.filter].c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

void finish(SaveChooser& c, bool chosen, std::u16string answer = {}) {
    c.done = true;
    c.chosen = chosen;
    c.answer = std::move(answer);
}

// OK: the name typed is the choice, after the question when it names a file that is there. Yes answers the
// question; a name that is refused leaves the chooser as it is.
void confirm(HWND hwnd, SaveChooser& c) {
    if (!c.asking.empty()) {
        finish(c, true, c.asking);
        return;
    }
    std::u16string typed(static_cast<std::size_t>(GetWindowTextLengthW(c.nameBox)), u'\0');
    GetWindowTextW(c.nameBox, typed.data(), static_cast<int>(typed.size() + 1));
    const std::u16string path = resolveName(c, typed);
    if (path.empty())
        return;
    if (c.overwritePrompt && fileExists(path)) {
        c.asking = path;
        InvalidateRect(hwnd, nullptr, TRUE);
        return;
    }
    finish(c, true, path);
}

// Cancel ends the dialog; No goes back to the name.
void decline(HWND hwnd, SaveChooser& c) {
    if (c.asking.empty()) {
        finish(c, false);
        return;
    }
    c.asking.clear();
    InvalidateRect(hwnd, nullptr, TRUE);
    SetFocus(c.nameBox);
}

bool inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

LRESULT chooserProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    SaveChooser* c = chooserOf(hwnd);
    if (msg == WM_CREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return 0;
    }
    if (!c)
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_PAINT:
        paint(hwnd, *c);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_LBUTTONUP: {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const Layout l = layoutOf(hwnd);
        if (inside(l.ok, p))
            confirm(hwnd, *c);
        else if (inside(l.cancel, p))
            decline(hwnd, *c);
        else if (inside(l.filter, p) && c->asking.empty()) {
            c->filter = (c->filter + 1) % c->filterTitles.size();
            InvalidateRect(hwnd, &l.filter, TRUE);
        }
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
            confirm(hwnd, *c);
        else if (LOWORD(wParam) == IDCANCEL)
            decline(hwnd, *c);
        return 0;
    case WM_DESTROY:
        if (!c->done)
            finish(*c, false);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

void writeDump(HWND hwnd, port::user::DumpWriter& out) {
    const SaveChooser* c = chooserOf(hwnd);
    out.beginObject();
    if (c) {
        out.member("folder", c->folder);
        out.member("filter", c->filterTitles[c->filter]);
        if (!c->asking.empty()) {
            out.member("question", std::u16string_view(kReplaceQuestion));
            out.member("file", c->asking);
        }
    }
    out.endObject();
}

void registerChooserClass() {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSW wc{};
        wc.style = CS_GLOBALCLASS;
        wc.lpfnWndProc = chooserProc;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        RegisterClassW(&wc);
        port::user::registerDumpContent(kClassName, writeDump);
    });
}

thread_local DWORD& t_lastError = port::shell::chooserLastError();

BOOL fail(DWORD error) {
    t_lastError = error;
    return FALSE;
}

// Copies the choice into the caller's buffers with the rules of the open-file dialog.
BOOL deliver(LPOPENFILENAMEEX ofn, const SaveChooser& c) {
    if (c.answer.empty())
        return fail(FNERR_INVALIDFILENAME);
    return port::shell::deliverChosenPath(ofn, c.answer, c.filter, t_lastError);
}

// Applies a script's answer; true when it ends the dialog.
bool takeAnswer(SaveChooser& c) {
    auto answer = port::shell::takeFileAnswer();
    if (!answer)
        return false;
    if (answer->cancel) {
        finish(c, false);
    } else {
        const std::u16string path = resolveName(c, answer->path);
        if (path.empty()) {
            finish(c, true);
            t_lastError = FNERR_INVALIDFILENAME;
        } else {
            finish(c, true, path);
        }
    }
    return true;
}

} // namespace

BOOL GetSaveFileNameEx(LPOPENFILENAMEEX ofn) {
    t_lastError = 0;
    if (!ofn || (ofn->lStructSize != sizeof(OPENFILENAMEEX) && ofn->lStructSize != kOpenFileNameExDeviceSize))
        return fail(CDERR_STRUCTSIZE);
    if (!ofn->lpstrFile || ofn->nMaxFile == 0 || (ofn->hwndOwner && !IsWindow(ofn->hwndOwner)))
        return fail(CDERR_INITIALIZATION);

    SaveChooser c;
    c.title = ofn->lpstrTitle ? ofn->lpstrTitle : u"Save As";
    c.filterTitles = filterTitles(ofn->lpstrFilter);
    if (ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= c.filterTitles.size())
        c.filter = ofn->nFilterIndex - 1;
    c.defaultExtension = ofn->lpstrDefExt ? ofn->lpstrDefExt : u"";
    c.overwritePrompt = (ofn->Flags & OFN_OVERWRITEPROMPT) != 0;
    c.folder = u"\\";
    if (ofn->lpstrInitialDir) {
        const auto host = port::shell::toHostPath(ofn->lpstrInitialDir);
        std::error_code ec;
        if (host && std::filesystem::is_directory(*host, ec))
            if (const auto device = port::shell::toDevicePath(*host))
                c.folder = *device;
    }
    if (c.folder.back() != u'\\')
        c.folder += u'\\';
    const std::u16string given(ofn->lpstrFile,
                               std::find(ofn->lpstrFile, ofn->lpstrFile + ofn->nMaxFile, u'\0'));

    if (!takeAnswer(c)) {
        registerChooserClass();
        const RECT work = port::Screen::get().workArea();
        HWND owner = ofn->hwndOwner;
        HWND hwnd =
            CreateWindowExW(0, kClassName, c.title.c_str(), WS_POPUP | WS_VISIBLE, work.left, work.top,
                            work.right - work.left, work.bottom - work.top, owner, nullptr, nullptr, &c);
        if (!hwnd)
            return fail(CDERR_INITIALIZATION);
        const Layout l = layoutOf(hwnd);
        c.nameBox = CreateWindowExW(
            0, WC_EDIT, given.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, l.nameBox.left,
            l.nameBox.top, l.nameBox.right - l.nameBox.left, l.nameBox.bottom - l.nameBox.top, hwnd,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(kNameBoxId)), nullptr, nullptr);
        // Return and Escape in the name box are the chooser's OK and Cancel.
        auto keys = [&](const MSG& msg) {
            if (msg.message != WM_KEYDOWN || (msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE) ||
                (msg.hwnd != hwnd && msg.hwnd != c.nameBox))
                return false;
            if (msg.wParam == VK_RETURN)
                confirm(hwnd, c);
            else
                decline(hwnd, c);
            return true;
        };
        port::shell::runChooser(
            hwnd, c.nameBox, owner, [&c] { return c.done; }, [&c] { return takeAnswer(c); },
            [&c] { finish(c, false); }, keys);
    }
    if (!c.chosen)
        return FALSE;
    return deliver(ofn, c);
}
