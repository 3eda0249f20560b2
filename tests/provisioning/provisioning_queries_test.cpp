// The provisioning view with a configuration service of the test's own behind its runner: a predefined
// query sends its document and shows the answer in each mode, "None" empties only the text box, a failure
// keeps the previous answer, command 59283 selects the whole text, and a slow service keeps the view painting
// under the wait cursor while the input that would touch the answer is held back.
#include "os/comctl/htmlview.h"
#include "os/kernel/kernel.h"
#include "os/services/config_service.h"
#include "os/shell/file_answer.h"
#include "os/user/menu.h"
#include "provisioning/csp_catalogue.h"
#include "provisioning/provisioning_view.h"
#include "resources/resource_ids.h"
#include "support/plugin_view_fixture.h"
#include "xml/xml_memory.h"

#include <cstring>
#include <string>

namespace {

using provisioning::ProvisioningView;
using provisioning::ViewMode;

constexpr const char16_t* kWiFiAnswer =
    u"<wap-provisioningdoc><characteristic type=\"CM_WiFiEntries\">"
    u"<characteristic type=\"HomeWLAN\"><parm name=\"Enabled\" value=\"1\"/>"
    u"<parm name=\"Note\" value=\"a&amp;b\"/></characteristic>"
    u"</characteristic></wap-provisioningdoc>";

// What the stand-in service answers, what it was given, and what it does while it runs.
std::u16string g_answer;
HRESULT g_result = S_OK;
std::u16string g_received;
void (*g_during)() = nullptr;

HRESULT standInService(LPCWSTR document, DWORD, LPWSTR* answer) {
    g_received = document ? document : u"";
    if (g_during)
        g_during();
    *answer = new WCHAR[g_answer.size() + 1];
    std::memcpy(*answer, g_answer.c_str(), (g_answer.size() + 1) * sizeof(WCHAR));
    return g_result;
}

std::u16string textOf(const XmlNodeRef& document) {
    XmlChar* text = document.toText(true);
    std::u16string out = text ? text : u"";
    xmlFree(text);
    return out;
}

std::u16string windowText(HWND hwnd) {
    std::u16string text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)), u'\0');
    GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size() + 1));
    return text;
}

struct ProvisioningQueriesTest : tess::test::PluginViewTest<ProvisioningView> {
    void SetUp() override {
        PluginViewTest::SetUp();
        view->Runner().setConfigService(standInService);
        g_answer = kWiFiAnswer;
        g_result = S_OK;
        g_during = nullptr;
        activate();
    }
    HWND control(int id) const { return GetDlgItem(window(), id); }
    // Picks a line of the box as the user does: the selection moves, then the box reports it.
    void choose(int line) {
        SendMessageW(control(resources::IDC_QUERY_BOX), CB_SETCURSEL, static_cast<WPARAM>(line), 0);
        SendMessageW(window(), WM_COMMAND, MAKEWPARAM(resources::IDC_QUERY_BOX, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(control(resources::IDC_QUERY_BOX)));
    }
    void command(UINT id) { SendMessageW(window(), WM_COMMAND, id, 0); }
    std::u16string firstTreeItem() const {
        WCHAR text[128] = {};
        TVITEMW item{};
        item.mask = TVIF_TEXT | TVIF_HANDLE;
        item.hItem = reinterpret_cast<HTREEITEM>(
            SendMessageW(GetDlgItem(window(), resources::IDC_RESULT_TREE), TVM_GETNEXTITEM, TVGN_ROOT, 0));
        item.pszText = text;
        item.cchTextMax = 128;
        SendMessageW(GetDlgItem(window(), resources::IDC_RESULT_TREE), TVM_GETITEMW, 0,
                     reinterpret_cast<LPARAM>(&item));
        return item.hItem ? std::u16string(text) : std::u16string();
    }
    bool checked(UINT commandId) const {
        HMENU options = tess::test::barButton(view->FrameMenuBar(), 0).menu;
        return (GetMenuState(options, commandId, MF_BYCOMMAND) & MF_CHECKED) != 0;
    }
    bool shown(int id) const { return IsWindowVisible(GetDlgItem(window(), id)); }
};

TEST_F(ProvisioningQueriesTest, AQueryShowsItsAnswerInEachModeWithTheCheckOnTheMode) {
    choose(15);
    EXPECT_EQ(g_received, textOf(provisioning::buildQueryDocument(15)));
    EXPECT_EQ(view->SelectedId(), 15);
    EXPECT_EQ(firstTreeItem(), u"wap-provisioningdoc");
    EXPECT_TRUE(shown(resources::IDC_RESULT_TREE));
    const std::u16string text = textOf(view->ResultDocument());

    command(resources::ID_VIEW_LIST);
    EXPECT_EQ(view->CurrentViewMode(), ViewMode::ListView);
    EXPECT_TRUE(shown(resources::IDC_RESULT_TEXT));
    EXPECT_FALSE(shown(resources::IDC_RESULT_TREE));
    EXPECT_EQ(windowText(control(resources::IDC_RESULT_TEXT)), text);
    EXPECT_TRUE(checked(resources::ID_VIEW_LIST));
    EXPECT_FALSE(checked(resources::ID_VIEW_TREE));

    command(resources::ID_VIEW_HTML);
    EXPECT_TRUE(shown(resources::IDC_RESULT_HTML));
    EXPECT_FALSE(shown(resources::IDC_RESULT_TEXT));
    const auto lines = port::comctl::htmlViewLines(control(resources::IDC_RESULT_HTML));
    std::u16string page;
    for (const auto& line : lines)
        page += line + u"\n";
    // The page shows the XML text itself, the character reference as the character it stands for.
    EXPECT_NE(page.find(u"<parm name=\"Note\" value=\"a&b\"/>"), std::u16string::npos)
        << std::string(page.begin(), page.end());
    EXPECT_TRUE(checked(resources::ID_VIEW_HTML));

    // Back to the tree, which is drawn again from the document.
    command(resources::ID_VIEW_TREE);
    EXPECT_EQ(firstTreeItem(), u"wap-provisioningdoc");
    EXPECT_TRUE(checked(resources::ID_VIEW_TREE));
    EXPECT_FALSE(checked(resources::ID_VIEW_HTML));
}

TEST_F(ProvisioningQueriesTest, NoneEmptiesOnlyTheTextAndAFailureKeepsTheAnswer) {
    command(resources::ID_VIEW_LIST);
    choose(15);
    const std::u16string text = windowText(control(resources::IDC_RESULT_TEXT));
    ASSERT_FALSE(text.empty());

    g_received.clear();
    choose(0);
    EXPECT_TRUE(g_received.empty()) << "None asks nothing";
    EXPECT_EQ(windowText(control(resources::IDC_RESULT_TEXT)), u"");
    EXPECT_EQ(textOf(view->ResultDocument()), text);
    command(resources::ID_VIEW_LIST);
    EXPECT_EQ(windowText(control(resources::IDC_RESULT_TEXT)), text);

    g_result = CONFIG_E_ENTRYNOTFOUND;
    g_answer = u"<wap-provisioningdoc><characteristic-error type=\"X\"/></wap-provisioningdoc>";
    choose(7);
    EXPECT_EQ(windowText(control(resources::IDC_RESULT_TEXT)), text);
}

TEST_F(ProvisioningQueriesTest, TheLeftSoftKeysCommandSelectsTheWholeTextInEveryMode) {
    command(resources::ID_VIEW_LIST);
    choose(15);
    const auto length = static_cast<LPARAM>(GetWindowTextLengthW(control(resources::IDC_RESULT_TEXT)));
    for (UINT mode : {resources::ID_VIEW_TREE, resources::ID_VIEW_HTML, resources::ID_VIEW_LIST}) {
        command(mode);
        SendMessageW(control(resources::IDC_RESULT_TEXT), EM_SETSEL, 0, 0);
        command(resources::ID_OPTIONS);
        DWORD start = 0, end = 0;
        SendMessageW(control(resources::IDC_RESULT_TEXT), EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                     reinterpret_cast<LPARAM>(&end));
        EXPECT_EQ(start, 0u) << mode;
        EXPECT_EQ(static_cast<LPARAM>(end), length) << mode;
    }
}

// ---- a slow service

constexpr UINT kMarker = WM_USER + 7;
HWND g_probe = nullptr;
HANDLE g_painted = nullptr;
ProvisioningView* g_view = nullptr;
HWND g_box = nullptr;
bool g_waitCursorSeen = false;
int g_probePaints = 0;

// The probe window runs on the window thread: the marker arrives after the input that the service posted,
// then the probe asks to be painted, and its paint lets the service go on.
LRESULT probeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kMarker) {
        g_waitCursorSeen = GetCursor() == LoadCursorW(nullptr, IDC_WAIT);
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    }
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps{};
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        ++g_probePaints;
        SetEvent(g_painted);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// On the worker: the user picks another query, switches the mode, opens and saves, runs both network
// commands; then the service waits until the window thread has painted.
void whileSlow() {
    SendMessageW(g_box, CB_SETCURSEL, 3, 0);
    HWND view = g_view->GetViewWindow();
    PostMessageW(view, WM_COMMAND, MAKEWPARAM(resources::IDC_QUERY_BOX, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(g_box));
    for (UINT id : {resources::ID_VIEW_HTML, resources::ID_FILE_OPEN, resources::ID_FILE_SAVE,
                    resources::ID_EXPORT, resources::ID_MAP_NETWORKS})
        PostMessageW(view, WM_COMMAND, id, 0);
    PostMessageW(g_probe, kMarker, 0, 0);
    WaitForSingleObject(g_painted, INFINITE);
}

TEST_F(ProvisioningQueriesTest, ASlowServiceKeepsPaintingUnderTheWaitCursorAndHoldsInputBack) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = probeProc;
    wc.lpszClassName = u"SlowServiceProbe";
    RegisterClassW(&wc);
    g_probe = CreateWindowExW(0, u"SlowServiceProbe", u"", WS_VISIBLE, 0, 0, 20, 20, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(g_probe, nullptr);
    tess::test::pump();
    g_painted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_view = view;
    g_box = control(resources::IDC_QUERY_BOX);
    g_probePaints = 0;
    g_waitCursorSeen = false;

    choose(15);
    const std::u16string first = textOf(view->ResultDocument());
    HCURSOR before = GetCursor();
    // Whatever the held-back Open or Save would take.
    port::shell::setFileAnswer({false, u"\\nowhere.xml"});

    g_during = whileSlow;
    g_answer = u"<wap-provisioningdoc><characteristic type=\"CM_Networks\"/></wap-provisioningdoc>";
    choose(10);
    g_during = nullptr;

    EXPECT_EQ(g_probePaints, 1);
    EXPECT_TRUE(g_waitCursorSeen);
    EXPECT_EQ(GetCursor(), before);
    // Nothing of what came during the run was taken: the run's own answer shows in the mode of its start,
    // the box shows the running query, and the file answer is still pending.
    EXPECT_EQ(view->SelectedId(), 10);
    EXPECT_EQ(SendMessageW(g_box, CB_GETCURSEL, 0, 0), 10);
    EXPECT_EQ(view->CurrentViewMode(), ViewMode::TreeView);
    EXPECT_TRUE(view->Destinations().empty());
    EXPECT_EQ(windowText(control(resources::IDC_RESULT_TEXT)), u"");
    EXPECT_NE(textOf(view->ResultDocument()), first);
    EXPECT_EQ(firstTreeItem(), u"wap-provisioningdoc");
    EXPECT_TRUE(port::shell::takeFileAnswer().has_value());

    CloseHandle(g_painted);
    DestroyWindow(g_probe);
}

} // namespace
