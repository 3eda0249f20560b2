// GetOpenFileNameEx and the full-screen file chooser (filedialog.h).
#include "os/shell/filedialog.h"

#include "os/backend/screen.h"
#include "os/comctl/imagelist.h"
#include "os/gdi/gdi.h"
#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/shell/device_path.h"
#include "os/shell/file_answer.h"
#include "os/shell/file_chooser_parts.h"
#include "os/shell/fileicons.h"
#include "os/shell/findfile.h"
#include "os/shell/menubar.h"
#include "os/user/describe.h"
#include "os/user/dialog.h"
#include "os/user/keys.h"
#include "os/user/messages.h"
#include "os/user/user.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr WCHAR kClassName[] = u"FileChooser";

thread_local DWORD& t_lastError = port::shell::chooserLastError();

struct Filter {
    std::u16string title;
    std::vector<std::u16string> patterns;
};

struct Row {
    std::u16string name;
    bool folder = false;
    int icon = -1;
};

struct Chooser {
    std::u16string title;
    std::u16string folder; // device path ending in "\"
    std::vector<Filter> filters;
    std::size_t filter = 0;
    std::vector<Row> rows;
    int selected = -1;
    int top = 0; // first row shown
    // A stylus drag in the list scrolls it by whole rows; a drag is no tap.
    bool pressed = false;
    bool dragged = false;
    POINT pressAt{};
    int pressTop = 0;
    bool done = false;
    bool chosen = false;
    std::u16string answer; // a device path, relative ones from `folder`
};

// The platform's list of NUL-separated (title, patterns) pairs, ended by an empty string; patterns are
// separated by ";". Without a list every file is shown.
std::vector<Filter> parseFilters(LPCWSTR list) {
    std::vector<Filter> filters;
    if (list) {
        const WCHAR* p = list;
        while (*p) {
            Filter f;
            f.title = p;
            p += f.title.size() + 1;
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
    if (filters.empty())
        filters.push_back({u"All Files (*.*)", {u"*.*"}});
    return filters;
}

bool matchesFilter(const Filter& f, std::u16string_view name) {
    return std::any_of(f.patterns.begin(), f.patterns.end(),
                       [name](const std::u16string& p) { return port::shell::matchesFindPattern(p, name); });
}

// The canonical device path of `path` (relative ones from `folder`), empty when it is refused.
std::u16string resolve(const std::u16string& folder, const std::u16string& path) {
    std::u16string full =
        !path.empty() && (path.front() == u'\\' || path.front() == u'/') ? path : folder + path;
    const auto host = port::shell::toHostPath(full);
    if (!host)
        return {};
    const auto device = port::shell::toDevicePath(*host);
    return device ? *device : std::u16string();
}

std::u16string asFolder(std::u16string path) {
    if (path.empty() || path.back() != u'\\')
        path += u'\\';
    return path;
}

void listFolder(Chooser& c) {
    c.rows.clear();
    c.selected = -1;
    c.top = 0;
    const auto host = port::shell::toHostPath(c.folder);
    if (!host)
        return;
    std::vector<Row> folders, files;
    std::error_code ec;
    std::filesystem::directory_iterator it(*host, ec), end;
    // A folder that cannot be read shows empty; an entry that cannot be read is left out.
    for (; !ec && it != end; it.increment(ec)) {
        Row row;
        row.name = port::fromUtf8(it->path().filename().string());
        if (port::shell::isHiddenName(row.name))
            continue;
        std::error_code typeError;
        row.folder = it->is_directory(typeError);
        if (!row.folder && !matchesFilter(c.filters[c.filter], row.name))
            continue;
        SHFILEINFO info{};
        if (SHGetFileInfo(row.name.c_str(), row.folder ? FILE_ATTRIBUTE_DIRECTORY : 0, &info, sizeof(info),
                          SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON))
            row.icon = info.iIcon;
        (row.folder ? folders : files).push_back(std::move(row));
    }
    const auto byName = [](const Row& a, const Row& b) { return port::compareNoCase(a.name, b.name) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    c.rows = std::move(folders);
    c.rows.insert(c.rows.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    if (!c.rows.empty())
        c.selected = 0;
}

Chooser* chooserOf(HWND hwnd) {
    return reinterpret_cast<Chooser*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// The chooser's parts in client coordinates.
struct Layout {
    RECT header, up, path, list, footer, filter, ok, cancel;
    int rowHeight;
    int visibleRows;
};

Layout layoutOf(HWND hwnd) {
    RECT client{};
    GetClientRect(hwnd, &client);
    Layout l{};
    const int band = port::dpY(24);
    const int button = port::dpX(48);
    const int gap = port::dpX(2);
    l.header = {client.left, client.top, client.right, client.top + band};
    l.up = {gap, l.header.top + gap, gap + button, l.header.bottom - gap};
    l.path = {l.up.right + 2 * gap, l.header.top, client.right - gap, l.header.bottom};
    l.footer = {client.left, std::max(l.header.bottom, client.bottom - band), client.right, client.bottom};
    l.cancel = {client.right - gap - button, l.footer.top + gap, client.right - gap, l.footer.bottom - gap};
    l.ok = {l.cancel.left - gap - button, l.cancel.top, l.cancel.left - gap, l.cancel.bottom};
    l.filter = {gap, l.footer.top, l.ok.left - gap, l.footer.bottom};
    l.list = {client.left, l.header.bottom, client.right, l.footer.top};
    l.rowHeight = std::max(1, port::dpY(20));
    l.visibleRows = std::max(1, static_cast<int>((l.list.bottom - l.list.top) / l.rowHeight));
    return l;
}

void keepSelectionVisible(Chooser& c, const Layout& l) {
    if (c.selected < 0)
        return;
    if (c.selected < c.top)
        c.top = c.selected;
    else if (c.selected >= c.top + l.visibleRows)
        c.top = c.selected - l.visibleRows + 1;
}

void paint(HWND hwnd, Chooser& c) {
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
    port::shell::drawChooserButton(dc, l.up, u"Up");
    RECT path = l.path;
    DrawTextW(dc, c.folder.c_str(), -1, &path, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    port::shell::drawChooserButton(dc, l.ok, u"OK");
    port::shell::drawChooserButton(dc, l.cancel, u"Cancel");
    RECT filter = l.filter;
    DrawTextW(dc, c.filters[c.filter].title.c_str(), -1, &filter, DT_LEFT | DT_VCENTER | DT_SINGLELINE);

    HIMAGELIST icons = port::shell::systemImageList(true);
    int iconSize = 0, unused = 0;
    ImageList_GetIconSize(icons, &iconSize, &unused);
    for (int i = c.top; i < static_cast<int>(c.rows.size()) && i < c.top + l.visibleRows; ++i) {
        const Row& row = c.rows[static_cast<std::size_t>(i)];
        RECT r{l.list.left, l.list.top + (i - c.top) * l.rowHeight, l.list.right,
               l.list.top + (i - c.top + 1) * l.rowHeight};
        const bool selected = i == c.selected;
        if (selected)
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const int x = r.left + port::dpX(2);
        if (row.icon >= 0)
            ImageList_Draw(icons, row.icon, dc, x, r.top + (l.rowHeight - iconSize) / 2, ILD_TRANSPARENT);
        RECT t{x + iconSize + port::dpX(4), r.top, r.right - port::dpX(2), r.bottom};
        DrawTextW(dc, row.name.c_str(), -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
    SelectObject(dc, oldFont);
    EndPaint(hwnd, &ps);
}

void show(HWND hwnd, Chooser& c, std::u16string folder) {
    c.folder = asFolder(std::move(folder));
    listFolder(c);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void goUp(HWND hwnd, Chooser& c) {
    if (c.folder.size() <= 1)
        return;
    const std::u16string without = c.folder.substr(0, c.folder.size() - 1);
    const std::size_t sep = without.find_last_of(u'\\');
    if (sep != std::u16string::npos)
        show(hwnd, c, without.substr(0, sep + 1));
}

void finish(Chooser& c, bool chosen, std::u16string answer = {}) {
    c.done = true;
    c.chosen = chosen;
    c.answer = std::move(answer);
}

// OK: a selected folder opens, a selected file is the choice; nothing selected does nothing.
void confirm(HWND hwnd, Chooser& c) {
    if (c.selected < 0)
        return;
    const Row& row = c.rows[static_cast<std::size_t>(c.selected)];
    if (row.folder)
        show(hwnd, c, c.folder + row.name);
    else
        finish(c, true, c.folder + row.name);
}

bool inside(const RECT& r, POINT p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void tap(HWND hwnd, Chooser& c, POINT p) {
    const Layout l = layoutOf(hwnd);
    if (inside(l.up, p)) {
        goUp(hwnd, c);
    } else if (inside(l.ok, p)) {
        confirm(hwnd, c);
    } else if (inside(l.cancel, p)) {
        finish(c, false);
    } else if (inside(l.filter, p)) {
        c.filter = (c.filter + 1) % c.filters.size();
        listFolder(c);
        InvalidateRect(hwnd, nullptr, TRUE);
    } else if (inside(l.list, p)) {
        const int index = c.top + static_cast<int>((p.y - l.list.top) / l.rowHeight);
        if (index >= static_cast<int>(c.rows.size()))
            return;
        c.selected = index;
        InvalidateRect(hwnd, &l.list, TRUE);
        if (c.rows[static_cast<std::size_t>(index)].folder)
            confirm(hwnd, c);
    }
}

// Dragging the list up shows later rows; it moves by whole rows and never past the last one.
void drag(HWND hwnd, Chooser& c, int y) {
    const Layout l = layoutOf(hwnd);
    const int moved = y - c.pressAt.y;
    if (!c.dragged && std::abs(moved) < l.rowHeight / 2)
        return;
    c.dragged = true;
    const int last = std::max(0, static_cast<int>(c.rows.size()) - l.visibleRows);
    const int top = std::clamp(c.pressTop - moved / l.rowHeight, 0, last);
    if (top != c.top) {
        c.top = top;
        InvalidateRect(hwnd, &l.list, TRUE);
    }
}

void key(HWND hwnd, Chooser& c, UINT vk) {
    const Layout l = layoutOf(hwnd);
    const int count = static_cast<int>(c.rows.size());
    switch (vk) {
    case VK_UP:
    case VK_DOWN:
        if (count == 0)
            return;
        c.selected = std::clamp(c.selected + (vk == VK_UP ? -1 : 1), 0, count - 1);
        keepSelectionVisible(c, l);
        InvalidateRect(hwnd, &l.list, TRUE);
        break;
    case VK_RETURN:
        confirm(hwnd, c);
        break;
    case VK_ESCAPE:
        finish(c, false);
        break;
    case VK_BACK:
        goUp(hwnd, c);
        break;
    default:
        break;
    }
}

LRESULT chooserProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Chooser* c = chooserOf(hwnd);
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
    case WM_LBUTTONDOWN:
        c->pressed = true;
        c->dragged = false;
        c->pressAt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        c->pressTop = c->top;
        SetCapture(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        if (c->pressed && inside(layoutOf(hwnd).list, c->pressAt))
            drag(hwnd, *c, GET_Y_LPARAM(lParam));
        return 0;
    case WM_LBUTTONUP: {
        const bool wasTap = c->pressed && !c->dragged;
        c->pressed = false;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (wasTap)
            tap(hwnd, *c, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    }
    case WM_KEYDOWN:
        key(hwnd, *c, static_cast<UINT>(wParam));
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK)
            confirm(hwnd, *c);
        else if (LOWORD(wParam) == IDCANCEL)
            finish(*c, false);
        return 0;
    case WM_DESTROY:
        // Destroyed from outside while it runs: the dialog ends as a cancel.
        if (!c->done)
            finish(*c, false);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

void writeDump(HWND hwnd, port::user::DumpWriter& out) {
    const Chooser* c = chooserOf(hwnd);
    out.beginObject();
    if (c) {
        out.member("folder", c->folder);
        out.member("filter", c->filters[c->filter].title);
        out.key("filters");
        out.beginArray();
        for (const auto& f : c->filters)
            out.value(f.title);
        out.endArray();
        out.key("rows");
        out.beginArray();
        for (std::size_t i = 0; i < c->rows.size(); ++i) {
            out.beginObject();
            out.member("text", c->rows[i].name);
            out.member("folder", c->rows[i].folder);
            out.member("selected", static_cast<int>(i) == c->selected);
            out.endObject();
        }
        out.endArray();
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

BOOL fail(DWORD error) {
    t_lastError = error;
    return FALSE;
}

// Copies the choice into the caller's buffers with the platform's rules.
BOOL deliver(LPOPENFILENAMEEX ofn, const Chooser& c) {
    // A folder is no file to open, whether the answer says so by its spelling or the disk does.
    const std::u16string path = resolve(c.folder, c.answer);
    const auto host = path.empty() ? std::nullopt : port::shell::toHostPath(path);
    std::error_code ec;
    if (!host || c.answer.empty() || c.answer.back() == u'\\' || c.answer.back() == u'/' ||
        std::filesystem::is_directory(*host, ec))
        return fail(FNERR_INVALIDFILENAME);
    return port::shell::deliverChosenPath(ofn, path, c.filter, t_lastError);
}

// Applies a script's answer; true when it ends the dialog.
bool takeAnswer(Chooser& c) {
    auto answer = port::shell::takeFileAnswer();
    if (!answer)
        return false;
    if (answer->cancel)
        finish(c, false);
    else
        finish(c, true, answer->path);
    return true;
}

} // namespace

BOOL GetOpenFileNameEx(LPOPENFILENAMEEX ofn) {
    t_lastError = 0;
    if (!ofn || (ofn->lStructSize != sizeof(OPENFILENAMEEX) && ofn->lStructSize != kOpenFileNameExDeviceSize))
        return fail(CDERR_STRUCTSIZE);
    if (!ofn->lpstrFile || ofn->nMaxFile == 0 || (ofn->hwndOwner && !IsWindow(ofn->hwndOwner)))
        return fail(CDERR_INITIALIZATION);

    Chooser c;
    c.title = ofn->lpstrTitle ? ofn->lpstrTitle : u"Open";
    c.filters = parseFilters(ofn->lpstrFilter);
    if (ofn->nFilterIndex >= 1 && ofn->nFilterIndex <= c.filters.size())
        c.filter = ofn->nFilterIndex - 1;
    // The first folder: the initial folder when it is one, else the folder of a path already in the buffer,
    // else the root.
    std::u16string start = u"\\";
    std::u16string given(ofn->lpstrFile, std::find(ofn->lpstrFile, ofn->lpstrFile + ofn->nMaxFile, u'\0'));
    for (const std::u16string& candidate :
         {ofn->lpstrInitialDir ? std::u16string(ofn->lpstrInitialDir) : std::u16string(),
          given.substr(0,
                       given.find_last_of(u'\\') == std::u16string::npos ? 0 : given.find_last_of(u'\\'))}) {
        if (candidate.empty())
            continue;
        const std::u16string device = resolve(u"\\", candidate);
        std::error_code ec;
        const auto host = device.empty() ? std::nullopt : port::shell::toHostPath(device);
        if (host && std::filesystem::is_directory(*host, ec)) {
            start = device;
            break;
        }
    }
    c.folder = asFolder(start);

    if (!takeAnswer(c)) {
        registerChooserClass();
        const RECT work = port::Screen::get().workArea();
        listFolder(c);
        HWND owner = ofn->hwndOwner;
        HWND hwnd =
            CreateWindowExW(0, kClassName, c.title.c_str(), WS_POPUP | WS_VISIBLE, work.left, work.top,
                            work.right - work.left, work.bottom - work.top, owner, nullptr, nullptr, &c);
        if (!hwnd)
            return fail(CDERR_INITIALIZATION);
        port::shell::runChooser(
            hwnd, nullptr, owner, [&c] { return c.done; }, [&c] { return takeAnswer(c); },
            [&c] { finish(c, false); }, nullptr);
    }
    if (!c.chosen)
        return FALSE;
    return deliver(ofn, c);
}

DWORD CommDlgExtendedError() {
    return t_lastError;
}
