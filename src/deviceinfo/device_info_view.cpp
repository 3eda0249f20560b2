/*
 * Puts the device facts into a grouped property list and keeps that list filling the dialog. The
 * constructor joins groups and rows before any window exists; OnInitDialog then creates the list
 * window, fills the rows and expands the groups. Rows are known by index alone, so the
 * constructor's grouping and the table in fillRows must agree on the order.
 */
#include "deviceinfo/device_info_view.h"

#include "deviceinfo/device_facts.h"
#include "os/services/facts.h"
#include "platform/image_loader.h"
#include "plugins/plugin_frame.h"

namespace deviceinfo {

using controls::kReadOnlyEditStyle;
using controls::PropertyListCtrl;

DeviceInfoView::DeviceInfoView() {
    PropertyListCtrl::setCaption(&general, u"General");
    PropertyListCtrl::setCaption(&security, u"Security");
    PropertyListCtrl::setCaption(&internet, u"Internet");
    list.addGroup(&general);
    list.addGroup(&security);
    list.addGroup(&internet);
    for (int i = 0; i < kRowCount; ++i) {
        // Rows 0 to 5 go to General, 6 and 7 to Security, and 8 to Internet.
        controls::PropertyGroupRow* group = i < 6 ? &general : i < 8 ? &security : &internet;
        list.addRowToGroup(group, &Row(i));
    }
    SetName(u"DeviceInfo");
    SetDisplayName(u"Device Info");
    icon = ImageLoader::Instance().Load(MAKEINTRESOURCEW(resources::IDB_DEVICEINFO));
}

void DeviceInfoView::fillRows() {
    // The fields start out empty, so a failed read simply leaves the device name blank.
    DeviceIdentity identity;
    (void)readDeviceIdentity(identity);
    struct Fact {
        const char16_t* caption;
        std::u16string value;
        bool readOnly;
    };
    // In row order. A new fact needs kRowCount, this table and the constructor's index split
    // changed together; an entry left out would have a null caption.
    const Fact facts[kRowCount] = {
        {u"Device Name", std::u16string(identity.origName), true},
        {u"OEM Name", readOemInfo(), true},
        {u"Platform Name", u"NA", true},
        {u"Platform Type", readPlatformType(), true},
        {u"Processor", readProcessorName(), true},
        {u"Resolution", readResolution(), true},
        {u"Trusted Mode", trustName(CeGetCurrentTrust()), true},
        {u"Security Mode", u"Not yet implemented", true},
        {u"User Agent", buildUserAgent(), false},
    };
    for (int i = 0; i < kRowCount; ++i) {
        const Fact& f = facts[i];
        list.setValue(&Row(i), f.value);
        if (f.readOnly)
            PropertyListCtrl::setEditStyle(&Row(i), kReadOnlyEditStyle);
        PropertyListCtrl::setCaption(&Row(i), f.caption);
    }
}

LRESULT DeviceInfoView::OnInitDialog(HWND, LPARAM) {
    RECT client{};
    GetClientRect(&client);
    list.Create(m_hWnd, client, nullptr, controls::kListStyle, 0,
                reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(IDC_PROPERTY_LIST)));
    fillRows();
    // The General header takes the focus, and its activation opens it.
    list.setFocusItem(0);
    list.activateItem(0, true);
    // The -1 has the list look up each header, because expanding moves the later ones: with
    // General's six rows in, Security goes from place 1 to 7, and after its two rows Internet is
    // at 10.
    list.expand(&general, true, -1);
    list.expand(&security, true, -1);
    list.expand(&internet, true, -1);
    SetMsgHandled(false);
    return 0;
}

LRESULT DeviceInfoView::OnSetFocus(HWND previous) {
    if (isVisit(previous))
        manager().SetFrameMenuBar(resources::IDR_MENUBAR);
    // The list is all there is to see, so it takes the keys; the dialog's own focus handling would move the
    // focus to its first (hidden) control instead.
    if (list.IsWindow())
        list.SetFocus();
    return 0;
}

LRESULT DeviceInfoView::OnSize(UINT, SIZE size) {
    // A size that arrives before OnInitDialog has created the list is skipped; the list takes the
    // client size when it is created.
    if (list.IsWindow())
        list.MoveWindow(RECT{0, 0, size.cx, size.cy}, FALSE);
    return 0;
}

LRESULT DeviceInfoView::OnCancel(UINT, int, HWND) {
    goHome();
    return 0;
}

} // namespace deviceinfo
