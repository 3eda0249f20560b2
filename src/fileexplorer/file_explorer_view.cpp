#include "fileexplorer/file_explorer_view.h"

#include "os/backend/screen.h"
#include "os/comctl/imagelist.h"
#include "os/gdi/font_request.h"
#include "os/gdi/gdi.h"
#include "os/kernel/filetime.h"
#include "os/kernel/text.h"
#include "os/res/res.h"
#include "os/services/oleaut.h"
#include "os/shell/fileicons.h"
#include "os/shell/menubar.h"
#include "os/shell/shellexec.h"
#include "os/user/describe.h"
#include "os/user/resources.h"
#include "os/user/user.h"
#include "os/user/wait_cursor.h"
#include "platform/image_loader.h"
#include "plugins/plugin_frame.h"
#include "ui/app_module.h"

#include <algorithm>
#include <string>

namespace fileexplorer {

namespace {

constexpr DWORD kViewStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr WCHAR kRoot[] = u"\\";
constexpr WCHAR kAllFiles[] = u"*.*";
constexpr COLORREF kFocusTop = RGB(18, 137, 229);
constexpr COLORREF kFocusBottom = RGB(17, 92, 194);

} // namespace

FileRow::FileRow(int iconIndex, const WIN32_FIND_DATAW& entry) : iconIndex(iconIndex), entry(entry) {
    height = port::dpY(40);
}

int FileRow::hitTest(int, const RECT& rect, POINT point) {
    const RECT active{rect.left, rect.top, rect.right - port::dpX(70), rect.bottom};
    return point.x >= active.left && point.x < active.right && point.y >= active.top &&
                   point.y < active.bottom
               ? 1
               : 2;
}

void FileRow::describe(port::user::DumpWriter& out) const {
    out.member("icon", iconIndex);
    if (!isFolder()) {
        out.member("size", std::u16string_view(sizeText(entry)));
        out.member("date", std::u16string_view(dateText(entry)));
    }
}

std::u16string sizeText(const WIN32_FIND_DATAW& entry) {
    // The whole size: the low word alone, printed signed, would make files of 2 GiB and more negative.
    const std::uint64_t size = (static_cast<std::uint64_t>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
    return port::fromUtf8(std::to_string(size));
}

std::u16string dateText(const WIN32_FIND_DATAW& entry) {
    FILETIME local{};
    SYSTEMTIME calendar{};
    DATE date = 0;
    BSTR text = nullptr;
    if (!FileTimeToLocalFileTime(&entry.ftLastAccessTime, &local) ||
        !FileTimeToSystemTime(&local, &calendar) || !SystemTimeToVariantTime(&calendar, &date) ||
        FAILED(VarBstrFromDate(date, LANG_USER_DEFAULT, 0, &text)))
        return u"Invalid DateTime";
    std::u16string out = port::fromBstr(text);
    SysFreeString(text);
    return out;
}

ui::WindowClassInfo FileExplorerView::GetWndClassInfo() {
    ui::WindowClassInfo info;
    info.name = u"FileExplorerView";
    return info;
}

FileExplorerView::FileExplorerView() {
    // The shell's image list is taken when the view first shows a folder: the view is made at the
    // program's start with the others, and making the list then (the icon theme read, its icons decoded)
    // cost most of the start while the home screen shows none of them.
    fileFont = port::gdi::createPointFont(u"Tahoma", 9, FW_NORMAL);
    folderFont = port::gdi::createPointFont(u"Tahoma", 10, FW_BOLD);
    arrowIcon = LoadIconW(ui::resourceInstance(), MAKEINTRESOURCEW(resources::IDI_ARROW));
    SetName(u"File Explorer");
    SetDisplayName(u"File Explorer");
    icon = ImageLoader::Instance().Load(MAKEINTRESOURCEW(resources::IDR_PNG_FILEEXPLORER));
    scroller().dragThreshold = POINT{1, 1};
}

FileExplorerView::~FileExplorerView() {
    // The system image list is the shell's and stays.
    if (fileFont)
        DeleteObject(fileFont);
    if (folderFont)
        DeleteObject(folderFont);
}

HWND FileExplorerView::CreateView(HWND parent) {
    RECT rect{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
    return Create(parent, rect, nullptr, kViewStyle);
}

void FileExplorerView::addEntries(const std::u16string& folder, const std::u16string& pattern, bool folders) {
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileW((folder + pattern).c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isFolder != folders || (entry.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN))
            continue;
        SHFILEINFO info{};
        // An entry whose icon cannot be found is still listed, with the plain folder or file icon.
        int iconIndex = isFolder ? port::shell::kFolderIconIndex : port::shell::kPlainIconIndex;
        if (SHGetFileInfo((folder + entry.cFileName).c_str(), 0, &info, sizeof(info), SHGFI_SYSICONINDEX))
            iconIndex = info.iIcon;
        addItem(new FileRow(iconIndex, entry));
    } while (FindNextFileW(search, &entry));
    FindClose(search);
}

void FileExplorerView::navigate(const std::u16string& folder, const std::u16string& pattern) {
    port::user::WaitCursor wait;
    takeSystemImageList();
    removeAllItems();
    currentFolder = folder;
    addEntries(folder, kAllFiles, true);
    addEntries(folder, pattern, false);
    refreshContentSize();
    if (itemCount() > 0)
        setFocusItem(0);
    if (m_hWnd) {
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        ::UpdateWindow(m_hWnd);
    }
}

void FileExplorerView::goUp() {
    if (currentFolder.size() <= 1)
        return;
    // Without its trailing "\", the path's last "\" ends the parent's path.
    const std::u16string trimmed = currentFolder.substr(0, currentFolder.size() - 1);
    const std::size_t parentEnd = trimmed.rfind(u'\\');
    if (parentEnd == std::u16string::npos)
        return;
    navigate(trimmed.substr(0, parentEnd + 1), kAllFiles);
}

void FileExplorerView::preNotify(controls::ItemNotify& record) {
    if (!isValidIndex(record.index))
        return;
    if (record.code() == controls::ILN_FOCUSCHANGE) {
        invalidateItem(record.index, false);
    } else if (record.code() == controls::ILN_ACTIVATECHANGE && record.state != 0) {
        const FileRow* row = rowAt(record.index);
        if (row->isFolder()) {
            // The path is made before navigate empties the list (and with it the row).
            const std::u16string target = currentFolder + row->name() + u"\\";
            navigate(target, kAllFiles);
        }
    }
}

void FileExplorerView::drawRow(HDC dc, int index, const RECT& rect) {
    const FileRow* row = rowAt(index);
    if (!row)
        return;
    if (row->state & controls::kRowFocused) {
        ImageLoader::Instance().FillVerticalGradient(dc, rect, kFocusTop, kFocusBottom);
        SetTextColor(dc, RGB(255, 255, 255));
    } else {
        FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(dc, RGB(0, 0, 0));
    }
    RECT t = rect;
    t.top += port::dpY(2);
    t.left += port::dpX(2);
    if (systemImageList)
        ImageList_Draw(systemImageList, row->iconIndex, dc, t.left, t.top, ILD_NORMAL);
    t.left += port::dpX(2) + iconSize.cx;
    t.bottom -= port::dpY(2);
    t.right -= port::dpX(2);

    HGDIOBJ oldFont = SelectObject(dc, row->isFolder() ? folderFont : fileFont);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    const std::u16string name = row->name();
    if (row->isFolder()) {
        // DT_VCENTER alone, without DT_SINGLELINE, leaves the name at the top of the rectangle.
        DrawTextW(dc, name.c_str(), -1, &t, DT_VCENTER);
        if (arrowIcon)
            DrawIconEx(dc, rect.right - 45, rect.top + 5, arrowIcon, 0, 0, 0, nullptr, DI_NORMAL);
    } else {
        SIZE extent{0, 0};
        GetTextExtentExPointW(dc, name.c_str(), static_cast<int>(name.size()), 0, nullptr, nullptr, &extent);
        DrawTextW(dc, name.c_str(), -1, &t, 0);
        t.top += extent.cy;
        const std::u16string size = sizeText(row->entry);
        DrawTextW(dc, size.c_str(), -1, &t, 0);
        t.left += (t.right - t.left) / 2;
        const std::u16string date = dateText(row->entry);
        DrawTextW(dc, date.c_str(), -1, &t, 0);
    }
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
}

void FileExplorerView::takeSystemImageList() {
    if (systemImageList)
        return;
    SHFILEINFO info{};
    systemImageList = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfo(u"dummy.txt", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES));
    int cx = 0, cy = 0;
    if (systemImageList && ImageList_GetIconSize(systemImageList, &cx, &cy))
        iconSize = SIZE{cx, cy};
}

LRESULT FileExplorerView::OnCreate(LPCREATESTRUCTW create) {
    LRESULT result = DefWindowProc(WM_CREATE, 0, reinterpret_cast<LPARAM>(create));
    navigate(kRoot, kAllFiles);
    return result;
}

LRESULT FileExplorerView::OnSetFocus(HWND previous) {
    if (isVisit(previous))
        createMenuBar();
    return 0;
}

void FileExplorerView::createMenuBar() {
    SHMENUBARINFO info{};
    info.cbSize = sizeof(info);
    info.hwndParent = m_hWnd;
    info.dwFlags = 0;
    info.nToolBarId = resources::IDR_MENUBAR_EXPLORER;
    info.hInstRes = ui::resourceInstance();
    info.nBmpId = 0;
    info.cBmpImages = 0;
    if (!SHCreateMenuBar(&info) || !info.hwndMB)
        return;

    WCHAR up[] = u"Up";
    TBBUTTONINFOW button{};
    button.cbSize = sizeof(button);
    button.dwMask = TBIF_BYINDEX | TBIF_TEXT;
    button.pszText = up;
    button.cchText = 2;
    SendMessageW(info.hwndMB, TB_SETBUTTONINFOW, 0, reinterpret_cast<LPARAM>(&button));

    // A bar is made at every focus, and each belongs to this window until it goes: the one it replaces is
    // destroyed here, or every earlier bar would live on, hidden, for the rest of the run.
    HWND replaced = menuBar;
    menuBar = info.hwndMB;
    if (replaced && replaced != menuBar && ::IsWindow(replaced))
        ::DestroyWindow(replaced);
}

LRESULT FileExplorerView::OnCancel(UINT, int, HWND) {
    goHome();
    return 0;
}

LRESULT FileExplorerView::OnUp(UINT, int, HWND) {
    goUp();
    return 0;
}

LRESULT FileExplorerView::OnOpen(UINT, int, HWND) {
    const FileRow* row = rowAt(focusIndex());
    if (!row || row->isFolder())
        return 0;
    const std::u16string path = currentFolder + row->name();
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof(info);
    info.hwnd = m_hWnd;
    info.lpVerb = u"open";
    info.lpFile = path.c_str();
    info.nShow = SW_SHOWNORMAL;
    // A file that the desktop cannot open stays as it is; the view shows nothing of it.
    ShellExecuteEx(&info);
    return 0;
}

} // namespace fileexplorer
