// GetOpenFileNameEx and the full-screen file chooser (filedialog.h).
#include "os/shell/filedialog.h"

#include "os/backend/screen.h"
#include "os/comctl/imagelist.h"
#include "os/gdi/gdi.h"
#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/shell/device_path.h"
#include "os/shell/file_chooser_parts.h"
#include "os/shell/fileicons.h"
#include "os/shell/findfile.h"
#include "os/user/describe.h"
#include "os/user/keys.h"
#include "os/user/messages.h"
#include "os/user/user.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using port::shell::ChooserFilter;

constexpr WCHAR kClassName[] = u"FileChooser";

struct Row {
    std::u16string name;
    bool folder = false;
    int icon = -1;
};

bool matchesFilter(const ChooserFilter& f, std::u16string_view name) {
    return std::any_of(f.patterns.begin(), f.patterns.end(),
                       [name](const std::u16string& p) { return port::shell::matchesFindPattern(p, name); });
}

// The canonical device path of `path` (relative ones from `folder`), empty when it is refused.
std::u16string resolve(const std::u16string& folder, const std::u16string& path) {
    // A relative path is simply appended, so folder must end in a backslash. Going to the host
    // path and back makes the spelling canonical: "..\a.txt" from "\Docs\" becomes
    // "\Docs\..\a.txt" and comes out as "\a.txt".
    std::u16string full =
        !path.empty() && (path.front() == u'\\' || path.front() == u'/') ? path : folder + path;
    const auto host = port::shell::toHostPath(full);
    if (!host)
        return {};
    const auto device = port::shell::toDevicePath(*host);
    return device ? *device : std::u16string();
}

// Keeps the rule that a folder ends in a backslash, so that folder + name is a path; an empty path
// becomes the root.
std::u16string asFolder(std::u16string path) {
    if (path.empty() || path.back() != u'\\')
        path += u'\\';
    return path;
}

// The chooser's parts in client coordinates: the frame, with the Up button and the folder in the header and
// the list between header and footer.
struct Layout : port::shell::ChooserFrame {
    RECT up{}, path{}, list{};
    // Both stay at least 1, since rowHeight is a divisor and a list without a visible row could
    // not follow the selection.
    int rowHeight = 1;
    int visibleRows = 1;
};

class OpenChooser : public port::shell::FileChooser {
public:
    std::vector<Row> rows;
    // The index in rows, or -1 when the folder has none to show. listFolder resets it, so it never
    // points into an older listing.
    int selected = -1;
    int top = 0; // first row shown
    // A stylus drag in the list scrolls it by whole rows; a drag is no tap.
    bool pressed = false;
    bool dragged = false;
    POINT pressAt{};
    // The first row shown when the stylus went down; drag() measures from it and not from the last
    // move.
    int pressTop = 0;

    void listFolder();

protected:
    const WCHAR* className() const override { return kClassName; }
    void opening() override { listFolder(); }
    BOOL deliver(LPOPENFILENAMEEX ofn) override;
    port::shell::ChooserFrame frameOf(HWND hwnd) const override { return layoutOf(hwnd); }
    void confirm(HWND hwnd) override;
    void nextFilter(HWND hwnd) override;
    void paintContent(HWND hwnd, HDC dc) override;
    LRESULT handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void dumpContent(port::user::DumpWriter& out) const override;

private:
    static Layout layoutOf(HWND hwnd);
    void keepSelectionVisible(const Layout& l);
    void show(HWND hwnd, std::u16string path);
    void goUp(HWND hwnd);
    void tap(HWND hwnd, POINT p);
    void drag(HWND hwnd, int y);
    void key(HWND hwnd, UINT vk);
};

// Rebuilds rows from the disk for the current folder and filter. Both must be set before the call,
// and the selection and scroll position start again. A refused folder leaves the list empty.
void OpenChooser::listFolder() {
    rows.clear();
    selected = -1;
    top = 0;
    const auto host = port::shell::toHostPath(folder);
    if (!host)
        return;
    std::vector<Row> folders, files;
    std::error_code ec;
    std::filesystem::directory_iterator it(*host, ec), end;
    // A folder that cannot be read shows empty; an entry that cannot be read is left out.
    for (; !ec && it != end; it.increment(ec)) {
        Row row;
        // Names that are not UTF-8 or hold a backslash keep what leads back to their files.
        row.name = port::shell::fromHostName(it->path().filename().string());
        if (port::shell::isHiddenName(row.name))
            continue;
        // The type query has an error code of its own, because the loop stops as soon as ec is set
        // and one odd entry would cut the listing short.
        std::error_code typeError;
        row.folder = it->is_directory(typeError);
        // Folders skip the filter; otherwise "*.txt" would hide the way to the files below them.
        if (!row.folder && !matchesFilter(filters[filter], row.name))
            continue;
        SHFILEINFO info{};
        // SHGFI_USEFILEATTRIBUTES takes the icon from the name and the given attributes without
        // opening the file, so the bare name is enough.
        if (SHGetFileInfo(row.name.c_str(), row.folder ? FILE_ATTRIBUTE_DIRECTORY : 0, &info, sizeof(info),
                          SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON))
            row.icon = info.iIcon;
        (row.folder ? folders : files).push_back(std::move(row));
    }
    // Folders and files are sorted apart, ignoring case, and the folders are put first.
    const auto byName = [](const Row& a, const Row& b) { return port::compareNoCase(a.name, b.name) < 0; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    rows = std::move(folders);
    rows.insert(rows.end(), std::make_move_iterator(files.begin()), std::make_move_iterator(files.end()));
    if (!rows.empty())
        selected = 0;
}

// Worked out afresh from the client area at each call, so painting and hit testing agree after a
// change of size.
Layout OpenChooser::layoutOf(HWND hwnd) {
    Layout l;
    static_cast<port::shell::ChooserFrame&>(l) = port::shell::chooserFrame(hwnd);
    l.up = {l.gap, l.header.top + l.gap, l.gap + l.button, l.header.bottom - l.gap};
    l.path = {l.up.right + 2 * l.gap, l.header.top, l.client.right - l.gap, l.header.bottom};
    l.list = {l.client.left, l.header.bottom, l.client.right, l.footer.top};
    l.rowHeight = std::max(1, port::dpY(20));
    // Only whole rows count: a list 250 high with rows of 20 shows 12.
    l.visibleRows = std::max(1, static_cast<int>((l.list.bottom - l.list.top) / l.rowHeight));
    return l;
}

// Scrolls by the least that brings the selection into view: with 10 visible rows and top at 0,
// selecting row 10 moves top to 1.
void OpenChooser::keepSelectionVisible(const Layout& l) {
    if (selected < 0)
        return;
    if (selected < top)
        top = selected;
    else if (selected >= top + l.visibleRows)
        top = selected - l.visibleRows + 1;
}

void OpenChooser::paintContent(HWND hwnd, HDC dc) {
    const Layout l = layoutOf(hwnd);
    port::shell::drawChooserButton(dc, l.up, u"Up");
    RECT path = l.path;
    DrawTextW(dc, folder.c_str(), -1, &path, DT_LEFT | DT_VCENTER | DT_SINGLELINE);

    HIMAGELIST icons = port::shell::systemImageList(true);
    int iconSize = 0, unused = 0;
    ImageList_GetIconSize(icons, &iconSize, &unused);
    for (int i = top; i < static_cast<int>(rows.size()) && i < top + l.visibleRows; ++i) {
        const Row& row = rows[static_cast<std::size_t>(i)];
        RECT r{l.list.left, l.list.top + (i - top) * l.rowHeight, l.list.right,
               l.list.top + (i - top + 1) * l.rowHeight};
        const bool isSelected = i == selected;
        if (isSelected)
            FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        // Set for each row, since the row before may have left the highlight's text colour in the
        // device context.
        SetTextColor(dc, GetSysColor(isSelected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        const int x = r.left + port::dpX(2);
        if (row.icon >= 0)
            ImageList_Draw(icons, row.icon, dc, x, r.top + (l.rowHeight - iconSize) / 2, ILD_TRANSPARENT);
        RECT t{x + iconSize + port::dpX(4), r.top, r.right - port::dpX(2), r.bottom};
        DrawTextW(dc, row.name.c_str(), -1, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
}

void OpenChooser::show(HWND hwnd, std::u16string path) {
    folder = asFolder(std::move(path));
    listFolder();
    InvalidateRect(hwnd, nullptr, TRUE);
}

// "\a\b\" loses its last separator, the one before "b" is found, and "\a\" is shown. The root is a
// single character and stays.
void OpenChooser::goUp(HWND hwnd) {
    if (folder.size() <= 1)
        return;
    const std::u16string without = folder.substr(0, folder.size() - 1);
    const std::size_t sep = without.find_last_of(u'\\');
    if (sep != std::u16string::npos)
        show(hwnd, without.substr(0, sep + 1));
}

// OK: a selected folder opens, a selected file is the choice; nothing selected does nothing.
void OpenChooser::confirm(HWND hwnd) {
    if (selected < 0)
        return;
    const Row& row = rows[static_cast<std::size_t>(selected)];
    // show() refills rows and so ends the life of row; the joined path is a new string made before
    // that happens.
    if (row.folder)
        show(hwnd, folder + row.name);
    else
        finish(true, folder + row.name);
}

void OpenChooser::nextFilter(HWND hwnd) {
    // Wraps around to the first filter after the last. The folder is then listed again, because
    // the filter decides which files are in rows.
    filter = (filter + 1) % filters.size();
    listFolder();
    InvalidateRect(hwnd, nullptr, TRUE);
}

// A tap on a folder opens it at once, while a tap on a file only selects it and leaves the choice
// to OK or Enter.
void OpenChooser::tap(HWND hwnd, POINT p) {
    const Layout l = layoutOf(hwnd);
    if (PtInRect(&l.up, p)) {
        goUp(hwnd);
        return;
    }
    // tapFrame has already acted when it returns true. Past this line the point is in the list, so
    // the row offset below cannot be negative.
    if (tapFrame(hwnd, p) || !PtInRect(&l.list, p))
        return;
    const int index = top + static_cast<int>((p.y - l.list.top) / l.rowHeight);
    // A tap in the empty space under the last row keeps the selection.
    if (index >= static_cast<int>(rows.size()))
        return;
    selected = index;
    InvalidateRect(hwnd, &l.list, TRUE);
    if (rows[static_cast<std::size_t>(index)].folder)
        confirm(hwnd);
}

// Dragging the list up shows later rows; it moves by whole rows and never past the last one.
void OpenChooser::drag(HWND hwnd, int y) {
    const Layout l = layoutOf(hwnd);
    const int moved = y - pressAt.y;
    // A shaky tap is no drag: with rows of 20 the stylus must move at least 10. Once dragged is
    // set, moving back does not make it a tap again.
    if (!dragged && std::abs(moved) < l.rowHeight / 2)
        return;
    dragged = true;
    const int last = std::max(0, static_cast<int>(rows.size()) - l.visibleRows);
    // With rows of 20, moving up by 45 gives -45 / 20 = -2, so a list that began at row 3 now
    // begins at 5. Because the count starts from pressTop, moving the stylus back brings the list
    // back.
    const int newTop = std::clamp(pressTop - moved / l.rowHeight, 0, last);
    if (newTop != top) {
        top = newTop;
        InvalidateRect(hwnd, &l.list, TRUE);
    }
}

void OpenChooser::key(HWND hwnd, UINT vk) {
    const Layout l = layoutOf(hwnd);
    const int count = static_cast<int>(rows.size());
    switch (vk) {
    case VK_UP:
    case VK_DOWN:
        if (count == 0)
            return;
        // Stops at the first and last row instead of wrapping around.
        selected = std::clamp(selected + (vk == VK_UP ? -1 : 1), 0, count - 1);
        // A drag scrolls without moving the selection, so the selected row may be far out of view
        // when a key is pressed.
        keepSelectionVisible(l);
        InvalidateRect(hwnd, &l.list, TRUE);
        break;
    case VK_RETURN:
        confirm(hwnd);
        break;
    case VK_ESCAPE:
        finish(false);
        break;
    case VK_BACK:
        goUp(hwnd);
        break;
    default:
        break;
    }
}

LRESULT OpenChooser::handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_LBUTTONDOWN:
        pressed = true;
        dragged = false;
        pressAt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        pressTop = top;
        // With the capture the moves and the release still arrive when the stylus leaves the
        // window.
        SetCapture(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        if (pressed) {
            const RECT list = layoutOf(hwnd).list;
            // Judged by where the press began: a drag from the header or footer never scrolls, and
            // one from the list goes on scrolling outside it.
            if (PtInRect(&list, pressAt))
                drag(hwnd, GET_Y_LPARAM(lParam));
        }
        return 0;
    case WM_LBUTTONUP: {
        // Read before pressed is cleared. A release without a press in this window is no tap.
        const bool wasTap = pressed && !dragged;
        pressed = false;
        if (GetCapture() == hwnd)
            ReleaseCapture();
        if (wasTap)
            tap(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    }
    case WM_KEYDOWN:
        key(hwnd, static_cast<UINT>(wParam));
        return 0;
    default:
        return FileChooser::handle(hwnd, msg, wParam, lParam);
    }
}

void OpenChooser::dumpContent(port::user::DumpWriter& out) const {
    out.key("filters");
    out.beginArray();
    for (const auto& f : filters)
        out.value(f.title);
    out.endArray();
    out.key("rows");
    out.beginArray();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        out.beginObject();
        out.member("text", rows[i].name);
        out.member("folder", rows[i].folder);
        out.member("selected", static_cast<int>(i) == selected);
        out.endObject();
    }
    out.endArray();
}

BOOL OpenChooser::deliver(LPOPENFILENAMEEX ofn) {
    // A folder is no file to open, whether the answer says so by its spelling or the disk does.
    const std::u16string path = resolve(folder, answer);
    const auto host = path.empty() ? std::nullopt : port::shell::toHostPath(path);
    std::error_code ec;
    // The trailing separator is looked for in the answer as given, since resolve() drops it:
    // "\Docs\a.txt\" would come out as "\Docs\a.txt".
    if (!host || answer.empty() || answer.back() == u'\\' || answer.back() == u'/' ||
        std::filesystem::is_directory(*host, ec))
        return port::shell::failChooser(FNERR_INVALIDFILENAME);
    return port::shell::deliverChosenPath(ofn, path, filter, port::shell::chooserLastError());
}

} // namespace

BOOL GetOpenFileNameEx(LPOPENFILENAMEEX ofn) {
    if (!port::shell::startChooserCall(ofn))
        return FALSE;

    OpenChooser c;
    c.takeCall(ofn, u"Open");
    // The first folder: the initial folder when it is one, else the folder of a path already in the buffer,
    // else the root.
    std::u16string start = u"\\";
    // The search stops at nMaxFile, so a buffer without a NUL is not read past its end.
    // startChooserCall has already refused a null or empty buffer.
    std::u16string given(ofn->lpstrFile, std::find(ofn->lpstrFile, ofn->lpstrFile + ofn->nMaxFile, u'\0'));
    // The second candidate is the buffer's path up to its last backslash: "\Docs\a.txt" gives
    // "\Docs". A file in the root, "\a.txt", gives an empty text, which is skipped, and the root
    // remains the start.
    for (const std::u16string& candidate :
         {ofn->lpstrInitialDir ? std::u16string(ofn->lpstrInitialDir) : std::u16string(),
          given.substr(0,
                       given.find_last_of(u'\\') == std::u16string::npos ? 0 : given.find_last_of(u'\\'))}) {
        if (candidate.empty())
            continue;
        // Relative candidates count from the root, so "Docs" means "\Docs".
        const std::u16string device = resolve(u"\\", candidate);
        std::error_code ec;
        const auto host = device.empty() ? std::nullopt : port::shell::toHostPath(device);
        if (host && std::filesystem::is_directory(*host, ec)) {
            start = device;
            break;
        }
    }
    // The folder and the filters must both be in place before run(), whose opening step lists the
    // folder.
    c.folder = asFolder(start);
    return c.run(ofn);
}

DWORD CommDlgExtendedError() {
    return port::shell::chooserLastError();
}
