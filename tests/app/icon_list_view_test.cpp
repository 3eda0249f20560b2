// The icon list view inside a dialog, as the home view uses it: the answers at each custom-draw stage and
// where they come from, what is left on screen (background, label background, the selection frame and the
// icon drawn again), the icon placement per view mode, the column that a report view gets, and the view-mode
// switch. The same tests run a second time on a 192-dpi screen (app_tests_192dpi).
#include "app/icon_list_view.h"
#include "os/backend/screen.h"
#include "os/comctl/imagelist.h"
#include "os/comctl/listview.h"
#include "os/gdi/gdi.h"
#include "os/res/res.h"
#include "os/res/resource_table.h"
#include "os/user/user.h"
#include "support/input_helpers.h"
#include "ui/app_module.h"
#include "ui/dialog_impl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using app::IconListView;

const HINSTANCE testModule = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(0x1C0));
constexpr int kListId = 1000;
constexpr LRESULT kOwnerAnswer = 0x5A;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kHighlight = RGB(200, 200, 255);

// Channels within a small tolerance: the screen keeps 565 precision.
bool near(COLORREF got, COLORREF want) {
    auto close = [](int a, int b) { return std::abs(a - b) <= 8; };
    return close(GetRValue(got), GetRValue(want)) && close(GetGValue(got), GetGValue(want)) &&
           close(GetBValue(got), GetBValue(want));
}

// The owning dialog: the icon list sees every message first; the custom-draw notifications that it leaves
// reach the dialog's own handler, which answers kOwnerAnswer.
struct Host : ui::CDialogImpl<Host> {
    static constexpr UINT IDD = 130;
    IconListView list;
    bool setMode = false;
    DWORD mode = LVS_ICON;
    std::vector<DWORD> ownerStages;

    LRESULT OnInit(HWND, LPARAM) {
        list.Attach(::GetDlgItem(m_hWnd, kListId));
        if (setMode)
            list.SetViewMode(mode);
        SetMsgHandled(false);
        return 0;
    }
    LRESULT OnOwnerCustomDraw(LPNMHDR h) {
        ownerStages.push_back(reinterpret_cast<NMCUSTOMDRAW*>(h)->dwDrawStage);
        return kOwnerAnswer;
    }
    using Map =
        ui::MessageMap<Host, ui::ChainMember<&Host::list>, ui::OnMessage<WM_INITDIALOG, &Host::OnInit>,
                       ui::OnNotifyCode<NM_CUSTOMDRAW, &Host::OnOwnerCustomDraw>>;
};

struct IconListViewTest : ::testing::Test {
    ui::CAppModule module;
    std::unique_ptr<Host> dialog;
    HWND list = nullptr;
    std::vector<HBITMAP> bitmaps;
    std::vector<HIMAGELIST> imageLists;

    void TearDown() override { close(); }

    void close() {
        if (dialog && dialog->m_hWnd)
            ::DestroyWindow(dialog->m_hWnd);
        tess::test::pump();
        dialog.reset();
        for (HIMAGELIST l : imageLists)
            ImageList_Destroy(l);
        imageLists.clear();
        for (HBITMAP b : bitmaps)
            DeleteObject(b);
        bitmaps.clear();
        module.Term();
        (void)port::res::unregisterModule(testModule);
        list = nullptr;
    }

    // Makes the dialog with a list of `listStyle` (and the view mode set during its initialisation when
    // given), fills the work area with it, and gives the list the focus.
    void open(DWORD listStyle, std::optional<DWORD> mode = std::nullopt) {
        ASSERT_TRUE(port::comctl::registerListViewClass());
        port::res::DialogItemTemplate item;
        item.className = std::u16string(WC_LISTVIEW);
        item.id = kListId;
        item.style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | listStyle;
        item.x = 7;
        item.y = 7;
        item.cx = 140;
        item.cy = 113;
        port::res::DialogTemplate view;
        view.style = WS_POPUP | WS_VISIBLE;
        view.cx = 156;
        view.cy = 129;
        view.pointSize = 8;
        view.faceName = u"MS Shell Dlg";
        view.items = {item};
        port::res::ResourceTable table;
        table.dialogs.push_back({Host::IDD, view});
        ASSERT_TRUE(port::res::registerModule(testModule, table));
        ASSERT_TRUE(module.Init(testModule));
        dialog = std::make_unique<Host>();
        dialog->setMode = mode.has_value();
        dialog->mode = mode.value_or(0);
        ASSERT_NE(dialog->Create(nullptr), nullptr);
        list = ::GetDlgItem(dialog->m_hWnd, kListId);
        ASSERT_NE(list, nullptr);
        const RECT work = port::Screen::get().workArea();
        ::MoveWindow(dialog->m_hWnd, work.left, work.top, work.right - work.left, work.bottom - work.top,
                     TRUE);
        RECT client{};
        ::GetClientRect(dialog->m_hWnd, &client);
        ::MoveWindow(list, 0, 0, client.right, client.bottom, TRUE);
        ::SetFocus(list);
        tess::test::pump();
    }

    HBITMAP solid(int size, COLORREF colour) {
        HDC screen = GetDC(nullptr);
        HBITMAP bmp = CreateCompatibleBitmap(screen, size, size);
        HDC mem = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(mem, bmp);
        RECT r{0, 0, size, size};
        HBRUSH brush = CreateSolidBrush(colour);
        FillRect(mem, &r, brush);
        DeleteObject(brush);
        SelectObject(mem, old);
        DeleteDC(mem);
        ReleaseDC(nullptr, screen);
        bitmaps.push_back(bmp);
        return bmp;
    }
    // An image list of `size` with one solid image per colour, given to the list as `which`.
    void images(int which, int size, std::vector<COLORREF> colours) {
        HIMAGELIST l = ImageList_Create(size, size, ILC_COLOR32 | ILC_MASK, 1, 1);
        ASSERT_NE(l, nullptr);
        for (COLORREF c : colours)
            ASSERT_GE(ImageList_Add(l, solid(size, c), nullptr), 0);
        imageLists.push_back(l);
        SendMessageW(list, LVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(l));
    }
    int insert(const std::u16string& text, int image, LPARAM data) {
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = 1 << 20;
        item.pszText = const_cast<LPWSTR>(text.c_str());
        item.iImage = image;
        item.lParam = data;
        return static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    }
    void select(int index) {
        LVITEMW item{};
        item.state = LVIS_SELECTED | LVIS_FOCUSED;
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
    }
    RECT rectOf(int index, LONG part) {
        RECT r{part, 0, 0, 0};
        EXPECT_TRUE(
            SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r)));
        return r;
    }
    COLORREF pixel(int x, int y) {
        HDC dc = GetDC(list);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(list, dc);
        return c;
    }
    void repaint() {
        InvalidateRect(list, nullptr, TRUE);
        tess::test::pump();
    }
    // Sends one custom-draw notification to the dialog as `from` would, and returns the dialog's answer.
    LRESULT notify(HWND from, NMLVCUSTOMDRAW& cd, DWORD stage, UINT msg = WM_NOTIFY, HWND to = nullptr) {
        cd.nmcd.hdr.hwndFrom = from;
        cd.nmcd.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(from));
        cd.nmcd.hdr.code = NM_CUSTOMDRAW;
        cd.nmcd.dwDrawStage = stage;
        return SendMessageW(to ? to : dialog->m_hWnd, msg, cd.nmcd.hdr.idFrom, reinterpret_cast<LPARAM>(&cd));
    }
};

TEST(IconOrigin, CentredUnlessReportTruncatingTowardZero) {
    struct Case {
        RECT rect;
        SIZE icon;
        DWORD mode;
        POINT want;
    };
    const Case cases[] = {
        {{10, 20, 53, 60}, {32, 32}, LVS_ICON, {15, 24}},      // 43 x 40: 5 right, 4 down
        {{10, 20, 53, 60}, {32, 32}, LVS_SMALLICON, {15, 24}}, // every mode but report centres
        {{10, 20, 53, 60}, {32, 32}, LVS_LIST, {15, 24}},
        {{10, 20, 53, 60}, {32, 32}, LVS_REPORT, {10, 20}}, // report: the top-left corner as it is
        {{0, 0, 29, 29}, {32, 32}, LVS_ICON, {-1, -1}},     // -3 / 2 is -1, not -2
        {{0, 0, 75, 40}, {32, 32}, LVS_ICON, {21, 4}},
    };
    for (const Case& c : cases) {
        const POINT p = IconListView::IconOrigin(c.rect, c.icon, c.mode);
        EXPECT_EQ(p.x, c.want.x) << "mode " << c.mode << " width " << c.rect.right - c.rect.left;
        EXPECT_EQ(p.y, c.want.y) << "mode " << c.mode << " height " << c.rect.bottom - c.rect.top;
    }
}

TEST_F(IconListViewTest, AnswersAtEachStageOnlyForTheAttachedList) {
    open(LVS_ICON, LVS_ICON);
    struct Case {
        DWORD stage;
        LRESULT answer;
        bool ownerSeesIt;
    };
    // Item post-paint is left out here: it draws, and the pixel tests below show it.
    const Case cases[] = {
        {CDDS_PREPAINT, CDRF_NOTIFYITEMDRAW, false},
        {CDDS_POSTPAINT, 0, false},
        {CDDS_PREERASE, 0, false},
        {CDDS_POSTERASE, 0, false},
        {CDDS_ITEMPREERASE, 0, false},
        {CDDS_ITEMPOSTERASE, 0, false},
        {CDDS_ITEMPREPAINT, CDRF_NOTIFYPOSTPAINT, false},
        {CDDS_SUBITEM | CDDS_ITEMPREPAINT, 0, false},
        {CDDS_SUBITEM | CDDS_ITEMPOSTPAINT, kOwnerAnswer, true},
        {5, kOwnerAnswer, true},
    };
    for (const Case& c : cases) {
        dialog->ownerStages.clear();
        NMLVCUSTOMDRAW cd{};
        cd.clrTextBk = CLR_DEFAULT;
        EXPECT_EQ(notify(list, cd, c.stage), c.answer) << std::hex << c.stage;
        EXPECT_EQ(dialog->ownerStages.size(), c.ownerSeesIt ? 1u : 0u) << std::hex << c.stage;
        EXPECT_EQ(cd.clrTextBk, c.stage == CDDS_ITEMPREPAINT ? IconListView::kHighlightColour : CLR_DEFAULT)
            << std::hex << c.stage;
    }

    // The reflected form reaches the list itself, which answers the same.
    NMLVCUSTOMDRAW cd{};
    EXPECT_EQ(notify(list, cd, CDDS_PREPAINT, ui::OCM_NOTIFY, list), CDRF_NOTIFYITEMDRAW);

    // Other notifications of the list go on to the dialog's own handling.
    NMHDR click{list, static_cast<UINT_PTR>(kListId), NM_CLICK};
    LRESULT result = 0;
    EXPECT_FALSE(dialog->list.ProcessWindowMessage(dialog->m_hWnd, WM_NOTIFY, kListId,
                                                   reinterpret_cast<LPARAM>(&click), result));

    // Drawing of any other window (the list's header, another control) is not item drawing.
    HWND other =
        CreateWindowExW(0, WC_LISTVIEW, u"", WS_CHILD, 0, 0, 10, 10, list, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    for (DWORD stage : {CDDS_PREPAINT, CDDS_ITEMPREPAINT, CDDS_ITEMPOSTPAINT}) {
        dialog->ownerStages.clear();
        NMLVCUSTOMDRAW foreign{};
        foreign.clrTextBk = CLR_DEFAULT;
        EXPECT_EQ(notify(other, foreign, stage), kOwnerAnswer) << std::hex << stage;
        EXPECT_EQ(dialog->ownerStages, std::vector<DWORD>{stage});
        EXPECT_EQ(foreign.clrTextBk, CLR_DEFAULT);
    }
}

TEST_F(IconListViewTest, IconViewLabelsFrameAndIconOnScreen) {
    open(LVS_ICON | LVS_ALIGNLEFT | LVS_SHOWSELALWAYS | WS_BORDER, LVS_ICON);
    images(LVSIL_NORMAL, 32, {kRed, kBlue});
    images(LVSIL_SMALL, 32, {kRed, kBlue});
    insert(u"Device Info", 0, 11);
    insert(u"Contacts", 1, 12);
    select(1);
    repaint();

    // The unselected item: the light-blue text background and no frame above its label.
    const RECT label0 = rectOf(0, LVIR_LABEL);
    const RECT bounds0 = rectOf(0, LVIR_BOUNDS);
    EXPECT_TRUE(near(pixel(label0.left, label0.top), kHighlight));
    EXPECT_TRUE(near(pixel(label0.right - 1, label0.bottom - 1), kHighlight));
    EXPECT_TRUE(near(pixel(label0.left, bounds0.top), kWhite));
    EXPECT_TRUE(near(pixel(label0.left, label0.top - 1), kWhite));

    // The selected item: a frame of one pixel in the highlight colour around the band above its label, at
    // every density.
    const RECT label1 = rectOf(1, LVIR_LABEL);
    const RECT band{label1.left, rectOf(1, LVIR_BOUNDS).top, label1.right, label1.top};
    // A label narrower than its cell, so that the pixels beside the frame are the list's own.
    ASSERT_GT(band.left, rectOf(1, LVIR_BOUNDS).left);
    const int midY = (band.top + band.bottom) / 2;
    const int midX = band.left + 2;
    EXPECT_TRUE(near(pixel(band.left, band.top), kHighlight));
    EXPECT_TRUE(near(pixel(band.right - 1, band.top), kHighlight));
    EXPECT_TRUE(near(pixel(band.left, midY), kHighlight));
    EXPECT_TRUE(near(pixel(band.right - 1, midY), kHighlight));
    EXPECT_TRUE(near(pixel(midX, band.bottom - 1), kHighlight));
    EXPECT_TRUE(near(pixel(band.left + 1, midY), kWhite));
    EXPECT_TRUE(near(pixel(band.right - 2, midY), kWhite));
    EXPECT_TRUE(near(pixel(midX, band.top + 1), kWhite));
    EXPECT_TRUE(near(pixel(midX, band.bottom - 2), kWhite));
    EXPECT_TRUE(near(pixel(band.left - 1, midY), kWhite));

    // Its own image (index 1), drawn plainly over the list's blended selection drawing, centred in the
    // icon rectangle.
    const RECT icon1 = rectOf(1, LVIR_ICON);
    const POINT at = IconListView::IconOrigin(icon1, SIZE{32, 32}, LVS_ICON);
    EXPECT_EQ(pixel(at.x, at.y), kBlue);
    EXPECT_EQ(pixel(at.x + 31, at.y + 31), kBlue);
    EXPECT_EQ(pixel(at.x + 16, at.y + 16), kBlue);
    // The image list's own placement is what the list drew blended; no plain pixel lies outside the
    // centred square.
    EXPECT_NE(pixel(at.x - 1, at.y + 16), kBlue);
    EXPECT_NE(pixel(at.x + 32, at.y + 16), kBlue);

    // The unselected item's icon is the list's own drawing, unblended anyway.
    const POINT at0 = IconListView::IconOrigin(rectOf(0, LVIR_ICON), SIZE{32, 32}, LVS_ICON);
    EXPECT_EQ(pixel(at0.x + 16, at0.y + 16), kRed);

    // Outside the items, the background is white even though the control's own colour is another.
    SendMessageW(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(RGB(128, 128, 128)));
    repaint();
    RECT client{};
    GetClientRect(list, &client);
    EXPECT_TRUE(near(pixel(client.right - 3, client.bottom - 3), kWhite));
}

TEST_F(IconListViewTest, BackgroundColourOrNone) {
    open(LVS_ICON, LVS_ICON);
    insert(u"Contacts", 0, 0);
    RECT client{};
    GetClientRect(list, &client);
    const int x = client.right - 3;
    const int y = client.bottom - 3;

    dialog->list.SetBackgroundColour(kGreen);
    repaint();
    EXPECT_TRUE(near(pixel(x, y), kGreen));

    // The dialog's own erase fills the list's client rectangle, and only that, on the DC it came with.
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, client.right + 4, client.bottom + 4);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(mem, canvas);
    RECT all{0, 0, client.right + 4, client.bottom + 4};
    FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    EXPECT_EQ(SendMessageW(dialog->m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(mem), 0), 1);
    EXPECT_TRUE(near(GetPixel(mem, 0, 0), kGreen));
    EXPECT_TRUE(near(GetPixel(mem, client.right - 1, client.bottom - 1), kGreen));
    EXPECT_EQ(GetPixel(mem, client.right, client.bottom - 1), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(mem, client.right - 1, client.bottom), RGB(0, 0, 0));
    SelectObject(mem, old);
    DeleteObject(canvas);
    DeleteDC(mem);

    // None: the erase leaves what was on screen (painted here straight onto it) and the list draws no
    // background of its own.
    HDC dc = GetDC(list);
    HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
    FillRect(dc, &client, magenta);
    DeleteObject(magenta);
    ReleaseDC(list, dc);
    dialog->list.SetBackgroundColour(CLR_NONE);
    repaint();
    EXPECT_TRUE(near(pixel(x, y), RGB(255, 0, 255)));
    EXPECT_EQ(SendMessageW(list, WM_ERASEBKGND, 0, 0), 1);
}

TEST_F(IconListViewTest, ReportViewDrawsTheNormalImageAtTheCornerWithoutCentring) {
    open(LVS_REPORT | LVS_SHOWSELALWAYS);
    EXPECT_EQ(dialog->list.ViewMode(), static_cast<DWORD>(LVS_REPORT));
    images(LVSIL_NORMAL, 32, {kRed});
    images(LVSIL_SMALL, 16, {kGreen});
    insert(u"Device Info", 0, 7);
    select(0);
    repaint();

    const RECT icon = rectOf(0, LVIR_ICON);
    // The normal image from the corner; centring it in this narrow rectangle would start it left of it.
    EXPECT_EQ(pixel(icon.left, icon.top), kRed);
    EXPECT_EQ(pixel(icon.left + 31, icon.top + 1), kRed);
    EXPECT_NE(pixel(icon.left + 32, icon.top + 1), kRed);
    // The band above a report label is empty: no frame is drawn into the column header above the row.
    const RECT label = rectOf(0, LVIR_LABEL);
    EXPECT_FALSE(near(pixel(label.right - 2, label.top - 1), kHighlight));
}

TEST_F(IconListViewTest, AttachAddsTheColumnOnlyToReportAndListViews) {
    struct Case {
        DWORD style;
        bool column;
    };
    const Case cases[] = {{LVS_ICON, false}, {LVS_REPORT, true}, {LVS_SMALLICON, false}, {LVS_LIST, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        open(c.style);
        WCHAR text[32] = {};
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
        col.pszText = text;
        col.cchTextMax = 32;
        const bool has = SendMessageW(list, LVM_GETCOLUMNW, 0, reinterpret_cast<LPARAM>(&col)) != 0;
        EXPECT_EQ(has, c.column);
        if (has) {
            EXPECT_EQ(std::u16string(text), u"Column");
            EXPECT_EQ(col.fmt & LVCFMT_JUSTIFYMASK, LVCFMT_LEFT);
            EXPECT_GT(col.cx, 0); // sized to its header
            col.mask = LVCF_TEXT;
            EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&col)), 0);
        }
        close();
    }
}

TEST_F(IconListViewTest, AControlThatCannotBeTakenOverGetsNoColumnButItsDrawingIsStillAnswered) {
    open(LVS_REPORT);
    // A second view on the same control cannot subclass it (the first one holds it).
    IconListView second;
    second.Attach(list);
    EXPECT_EQ(second.List(), list);
    EXPECT_EQ(second.m_hWnd, nullptr);
    LVCOLUMNW col{};
    col.mask = LVCF_FMT;
    EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&col)), 0);
    // Its hook still answers the drawing that the dialog passes on.
    NMLVCUSTOMDRAW cd{};
    cd.nmcd.hdr.hwndFrom = list;
    cd.nmcd.hdr.code = NM_CUSTOMDRAW;
    cd.nmcd.dwDrawStage = CDDS_PREPAINT;
    LRESULT result = 0;
    EXPECT_TRUE(second.ProcessWindowMessage(dialog->m_hWnd, WM_NOTIFY, kListId, reinterpret_cast<LPARAM>(&cd),
                                            result));
    EXPECT_EQ(result, CDRF_NOTIFYITEMDRAW);

    // Without any list there is no rectangle to fill: the dialog keeps its own erase.
    IconListView none;
    EXPECT_FALSE(none.ProcessWindowMessage(dialog->m_hWnd, WM_ERASEBKGND, 0, 0, result));
}

TEST_F(IconListViewTest, SetViewModeReplacesTheTypeAndKeepsTheRest) {
    open(LVS_REPORT | LVS_SHOWSELALWAYS | LVS_ALIGNLEFT);
    images(LVSIL_NORMAL, 32, {kRed});
    images(LVSIL_SMALL, 16, {kRed});
    insert(u"Contacts", 0, 0);
    for (DWORD mode : {LVS_ICON, LVS_SMALLICON, LVS_LIST, LVS_REPORT}) {
        SCOPED_TRACE(mode);
        dialog->list.SetViewMode(mode);
        const auto style = static_cast<DWORD>(GetWindowLongW(list, GWL_STYLE));
        EXPECT_EQ(style & LVS_TYPEMASK, mode);
        EXPECT_TRUE(style & LVS_SINGLESEL);
        EXPECT_TRUE(style & LVS_SHOWSELALWAYS);
        EXPECT_EQ(style & LVS_ALIGNMASK, LVS_ALIGNLEFT);
        EXPECT_TRUE(style & WS_VISIBLE);
        EXPECT_EQ(dialog->list.ViewMode(), mode);
        // The list arranges its item for the new type: an icon rectangle as tall as the large image only in
        // icon view.
        const RECT icon = rectOf(0, LVIR_ICON);
        EXPECT_EQ(icon.bottom - icon.top >= 32, mode == LVS_ICON);
    }
}

} // namespace
