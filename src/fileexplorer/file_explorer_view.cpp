#include "fileexplorer/file_explorer_view.h"

#include "os/gdi/gdi.h"
#include "os/shell/menubar.h"
#include "os/user/user.h"
#include "platform/image_loader.h"
#include "plugins/plugin_frame.h"
#include "ui/app_module.h"

namespace fileexplorer {

namespace {

constexpr DWORD kViewStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr WCHAR kRoot[] = u"\\";
constexpr WCHAR kAllFiles[] = u"*.*";

} // namespace

ui::WindowClassInfo FileExplorerView::GetWndClassInfo() {
    ui::WindowClassInfo info;
    info.name = u"FileExplorerView";
    info.background = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    return info;
}

FileExplorerView::FileExplorerView() {
    SetName(u"File Explorer");
    SetDisplayName(u"File Explorer");
    icon = ImageLoader::Instance().Load(MAKEINTRESOURCEW(resources::IDR_PNG_FILEEXPLORER));
}

HWND FileExplorerView::CreateView(HWND parent) {
    RECT rect{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
    return Create(parent, rect, nullptr, kViewStyle);
}

void FileExplorerView::navigate(const std::u16string& folder, const std::u16string& pattern) {
    // The folder's entries, and with them `pattern`, come with the item list; until then the view only
    // tracks where it is.
    (void)pattern;
    currentFolder = folder;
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

} // namespace fileexplorer
