#include "provisioning/provisioning_view.h"

#include "os/backend/screen.h"
#include "os/kernel/text.h"
#include "os/kernel/wformat.h"
#include "os/res/res.h"
#include "os/shell/device_path.h"
#include "os/shell/filedialog.h"
#include "os/shell/menubar.h"
#include "os/shell/savefiledialog.h"
#include "os/user/menu.h"
#include "os/user/user.h"
#include "os/user/wait_cursor.h"
#include "platform/image_loader.h"
#include "provisioning/csp_catalogue.h"
#include "provisioning/provisioning_file.h"
#include "xml/xml_memory.h"

#include <array>

namespace provisioning {

namespace {

// The margin of the label and the query box, in pixels of a 96-dpi screen.
constexpr int kMargin = 7;
// The HTML view's gap below the query box, and how much wider than the text box it starts.
constexpr int kHtmlGap = 5;
constexpr int kHtmlExtraWidth = 50;
// What CB_INITSTORAGE reserves for the catalogue's lines.
constexpr UINT kBoxStorageBytes = 70;

constexpr WCHAR kFileFilters[] = u"Provisioning Files (*.xml)\0*.xml\0All Files (*.*)\0*.*\0";
constexpr DWORD kFileNameUnits = 260;
constexpr DWORD kFileTitleUnits = 256;

// The menu of the bar's first button, "Options"; null when the bar has none.
HMENU optionsMenu(HWND bar) {
    TBBUTTONINFOW info{};
    info.cbSize = sizeof(info);
    info.dwMask = TBIF_LPARAM | TBIF_BYINDEX;
    if (SendMessageW(bar, TB_GETBUTTONINFOW, 0, reinterpret_cast<LPARAM>(&info)) < 0)
        return nullptr;
    return reinterpret_cast<HMENU>(info.lParam);
}

// The child's rectangle in its parent's client coordinates.
RECT childRect(HWND parent, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<LPPOINT>(&r), 2);
    return r;
}

// The document's indented text; empty for the null node.
std::u16string documentText(const XmlNodeRef& document) {
    XmlChar* text = document.toText(true);
    std::u16string out = text ? text : u"";
    xmlFree(text);
    return out;
}

// The chooser's answer as a host path; none when the chooser was left or the path leaves the device.
std::optional<std::string> chooseFile(BOOL (*chooser)(LPOPENFILENAMEEX), DWORD flags,
                                      LPCWSTR defaultExtension) {
    WCHAR file[kFileNameUnits] = {};
    WCHAR title[kFileTitleUnits] = {};
    OPENFILENAMEEX ofn{};
    ofn.lStructSize = kOpenFileNameExDeviceSize;
    ofn.hwndOwner = GetActiveWindow();
    ofn.hInstance = GetModuleHandleW(nullptr);
    ofn.lpstrFilter = kFileFilters;
    ofn.lpstrFile = file;
    ofn.nMaxFile = kFileNameUnits;
    ofn.lpstrFileTitle = title;
    ofn.nMaxFileTitle = kFileTitleUnits;
    ofn.lpstrDefExt = defaultExtension;
    ofn.Flags = flags;
    if (!chooser(&ofn) || file[0] == 0)
        return std::nullopt;
    return port::shell::toHostPath(file);
}

} // namespace

ProvisioningView::ProvisioningView() {
    SetName(u"OmaProvisioning");
    SetDisplayName(u"OMA Provisioning");
    icon = ImageLoader::Instance().Load(MAKEINTRESOURCEW(resources::IDR_PNG_PROVISIONING));
}

LRESULT ProvisioningView::OnInitView(HWND, LPARAM) {
    if (!queryBox.IsWindow())
        queryBox.Attach(GetDlgItem(resources::IDC_QUERY_BOX));
    if (!textView.IsWindow())
        textView.SubclassWindow(GetDlgItem(resources::IDC_RESULT_TEXT));
    if (!tree.IsWindow())
        tree.Attach(GetDlgItem(resources::IDC_RESULT_TREE));

    if (queryBox.GetCount() <= 0) {
        queryBox.ResetContent();
        queryBox.InitStorage(kCspCatalogueSize, kBoxStorageBytes);
        for (const CspEntry& entry : CspCatalogue()) {
            const int line = queryBox.AddString(entry.label.c_str());
            if (line < 0 || queryBox.SetItemData(line, static_cast<DWORD_PTR>(entry.id)) == CB_ERR)
                break;
        }
    }
    selectLineOf(selectedId);

    textView.createImageList();

    RECT textRect{};
    ::GetClientRect(textView, &textRect);
    textRect.right += kHtmlExtraWidth;
    htmlView.create(m_hWnd, textRect, resources::IDC_RESULT_HTML);

    showResultControl();
    // The focus stays where the dialog manager leaves it.
    return FALSE;
}

// The box line whose data is `id`; no line is selected when none holds it.
void ProvisioningView::selectLineOf(int id) {
    const int count = queryBox.GetCount();
    for (int line = 0; line < count; ++line) {
        if (static_cast<int>(queryBox.GetItemData(line)) == id) {
            queryBox.SetCurSel(line);
            return;
        }
    }
    queryBox.SetCurSel(-1);
}

LRESULT ProvisioningView::OnSetFocus(HWND) {
    buildViewMenu();
    // Handled: the dialog's own focus handling would move the focus to its first control.
    return 0;
}

// Every focus brings a bar fresh from its resource, so the "Options" menu holds only the template's
// "Option 1" and the entries below never pile up.
void ProvisioningView::buildViewMenu() {
    frameMenuBar = manager().SetFrameMenuBar(resources::IDR_MENUBAR);
    if (!frameMenuBar)
        return;
    HMENU options = optionsMenu(frameMenuBar);
    if (!IsMenu(options))
        return;

    // The platform has no replace: the template's first item goes and the new one takes its place.
    DeleteMenu(options, 0, MF_BYPOSITION);
    InsertMenuW(options, 0, MF_BYPOSITION | MF_STRING, resources::ID_MAP_NETWORKS, u"Map networks");

    HMENU modes = CreatePopupMenu();
    if (modes) {
        for (const ViewModeItem& item : kViewModeItems)
            AppendMenuW(modes, MF_STRING | (item.mode == viewMode ? MF_CHECKED : MF_UNCHECKED), item.command,
                        item.text);
        // A submenu that did not go in is nobody's: it is destroyed here.
        if (!InsertMenuW(options, 1, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(modes),
                         u"View mode"))
            DestroyMenu(modes);
    }

    InsertMenuW(options, 2, MF_BYPOSITION | MF_STRING, resources::ID_EXPORT, u"Export");
}

LRESULT ProvisioningView::OnDestroy() {
    textView.destroyImageList();
    SetMsgHandled(false);
    return 0;
}

LRESULT ProvisioningView::OnSize(UINT, SIZE size) {
    layout(size.cx, size.cy);
    SetMsgHandled(false);
    return 0;
}

void ProvisioningView::layout(int width, int height) {
    // The answer's controls fill the view below the query box; their tops stay where the template put them.
    for (int id : {resources::IDC_RESULT_TREE, resources::IDC_RESULT_TEXT}) {
        HWND control = GetDlgItem(id);
        if (!control)
            continue;
        RECT r = childRect(m_hWnd, control);
        ::MoveWindow(control, 0, r.top, width, height - r.top, TRUE);
    }
    // The label and the box keep their tops and heights and stretch between the margins.
    const int margin = port::dpX(kMargin);
    for (int id : {resources::IDC_QUERY_LABEL, resources::IDC_QUERY_BOX}) {
        HWND control = GetDlgItem(id);
        if (!control)
            continue;
        RECT r = childRect(m_hWnd, control);
        ::MoveWindow(control, margin, r.top, width - 2 * margin, r.bottom - r.top, TRUE);
    }
    // The page starts just below the box.
    if (HWND html = htmlView.window(); html && queryBox.IsWindow()) {
        const int top = childRect(m_hWnd, queryBox).bottom + kHtmlGap;
        ::MoveWindow(html, 0, top, width, height - top, TRUE);
    }
}

LRESULT ProvisioningView::OnSelectAll(UINT, int, HWND) {
    textView.SendMessage(WM_COMMAND, resources::ID_EDIT_SELECT_ALL, 0);
    return 0;
}

LRESULT ProvisioningView::OnOpen(UINT, int, HWND) {
    openProvisioningFile();
    return 0;
}

LRESULT ProvisioningView::OnSave(UINT, int, HWND) {
    saveResultFile();
    return 0;
}

LRESULT ProvisioningView::OnQuerySelected(UINT, int, HWND) {
    runPredefinedQuery();
    return 0;
}

LRESULT ProvisioningView::OnViewMode(UINT, int id, HWND) {
    setViewMode(static_cast<UINT>(id));
    return 0;
}

LRESULT ProvisioningView::OnExport(UINT, int, HWND) {
    testNetworkMapping();
    return 0;
}

LRESULT ProvisioningView::OnMapNetworks(UINT, int, HWND) {
    mapNetworks();
    return 0;
}

LRESULT ProvisioningView::OnCancel(UINT, int, HWND) {
    goHome();
    return 0;
}

void ProvisioningView::runPredefinedQuery() {
    if (runner.running()) {
        // The worker holds the answer: the choice is not taken, and the box shows the running query again.
        selectLineOf(selectedId);
        return;
    }
    textView.setText(u"");
    const int line = queryBox.GetCurSel();
    if (line >= 0) {
        const int id = static_cast<int>(queryBox.GetItemData(line));
        if (id >= 0 && id < kCspCatalogueSize && findCspEntry(id).id == id)
            selectedId = id;
    }
    if (selectedId == 0)
        return;

    XmlNodeRef query = buildQueryDocument(selectedId);
    XmlChar* text = query.toText(true);
    if (!text)
        return;
    const std::u16string copy = text;
    xmlFree(text);

    {
        port::user::WaitCursor wait;
        runText(copy.c_str());
    }
    refreshResult();
}

void ProvisioningView::runText(LPCWSTR text) {
    (void)runner.runDocument(text, &resultDocument);
}

void ProvisioningView::openProvisioningFile() {
    if (runner.running())
        return;
    const auto path = chooseFile(
        GetOpenFileNameEx, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_ENABLEHOOK | OFN_EXPLORER, nullptr);
    if (!path)
        return;
    const auto text = readProvisioningFile(*path);
    if (!text)
        return;
    runText(text->c_str());
    refreshResult();
}

void ProvisioningView::saveResultFile() {
    if (runner.running() || resultDocument.isNull())
        return;
    const auto path =
        chooseFile(GetSaveFileNameEx, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER, u"xml");
    // A save that fails must not pass for done: the text box, the view's line of diagnostics, says so.
    if (path && !saveAnswerFile(resultDocument, *path))
        appendOutput(
            port::formatW(u"Save: the answer could not be written to %s\r\n", port::fromUtf8(*path).c_str())
                .c_str());
}

void ProvisioningView::setViewMode(UINT command) {
    if (runner.running())
        return;
    for (const ViewModeItem& item : kViewModeItems)
        if (item.command == command)
            viewMode = item.mode;
    if (HMENU options = optionsMenu(frameMenuBar); IsMenu(options))
        for (const ViewModeItem& item : kViewModeItems)
            CheckMenuItem(options, item.command,
                          MF_BYCOMMAND | (item.command == command ? MF_CHECKED : MF_UNCHECKED));
    showResultControl();
}

void ProvisioningView::showResultControl() {
    const std::array<std::pair<ViewMode, HWND>, 3> controls{{{ViewMode::TreeView, tree.m_hWnd},
                                                             {ViewMode::ListView, textView.m_hWnd},
                                                             {ViewMode::HtmlView, htmlView.window()}}};
    for (const auto& [mode, control] : controls)
        if (control)
            ::ShowWindow(control, mode == viewMode ? SW_SHOWNORMAL : SW_HIDE);
    refreshResult();
}

void ProvisioningView::refreshResult() {
    switch (viewMode) {
    case ViewMode::ListView:
        textView.setText(documentText(resultDocument).c_str());
        break;
    case ViewMode::TreeView:
        tree.fillResultTree(resultDocument);
        break;
    case ViewMode::HtmlView:
        htmlView.showPage(escapeForHtml(documentText(resultDocument)));
        break;
    }
}

void ProvisioningView::appendOutput(LPCWSTR text) {
    textView.appendOutput(text);
}

void ProvisioningView::testNetworkMapping() {
    if (runner.running())
        return;
    runNetworkMappingTest([this](const std::u16string& line) { appendOutput(line.c_str()); });
}

void ProvisioningView::mapNetworks() {
    if (runner.running())
        return;
    destinations = enumerateDestinations();
}

} // namespace provisioning
