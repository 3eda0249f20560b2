#include "contacts/contact_view.h"

#include "os/gdi/gdi.h"
#include "os/user/resources.h"
#include "os/user/user.h"
#include "plugins/plugin_frame.h"
#include "resources/resource_ids.h"
#include "ui/app_module.h"

namespace contacts {

namespace {

constexpr DWORD kViewStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;

} // namespace

ui::WindowClassInfo ContactView::GetWndClassInfo() {
    ui::WindowClassInfo info;
    info.name = u"ContactView";
    info.background = reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    return info;
}

ContactView::ContactView() {
    SetName(u"ContactView");
    SetDisplayName(u"Contacts");
    // A plain bitmap resource: it needs no decoding, so it does not go through the image loader.
    icon = LoadBitmapW(ui::resourceInstance(), MAKEINTRESOURCEW(resources::IDB_CONTACTS));
}

HWND ContactView::CreateView(HWND parent) {
    RECT rect{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
    return Create(parent, rect, nullptr, kViewStyle);
}

LRESULT ContactView::OnSetFocus(HWND previous) {
    if (isVisit(previous))
        manager().SetFrameMenuBar(resources::IDR_MENUBAR);
    return 0;
}

LRESULT ContactView::OnCancel(UINT, int, HWND) {
    goHome();
    return 0;
}

} // namespace contacts
