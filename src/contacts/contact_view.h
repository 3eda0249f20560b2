// ContactView: the Contacts plug-in, a plain child window of its own class. At every focus that comes from
// inside the program it puts the frame's standard menu bar back; Cancel returns to the home view. The
// contact list and the store behind it join this view later.
#pragma once

#include "os/kernel/types.h"
#include "os/user/dialog.h"
#include "plugins/manager_binding.h"
#include "plugins/plugin_manager.h"
#include "plugins/plugin_view.h"
#include "ui/message_map.h"
#include "ui/window.h"

namespace contacts {

class ContactView : public ui::CWindowImpl<ContactView>,
                    public plugins::PluginViewBase<ContactView>,
                    public plugins::ManagerBinding {
public:
    static ui::WindowClassInfo GetWndClassInfo();

    // Named "ContactView", listed as "Contacts" with bitmap 205.
    ContactView();

    // A child of `parent` at the default position and size, visible and clipping its siblings and children.
    HWND CreateView(HWND parent) override;

    LRESULT OnSetFocus(HWND previous);
    LRESULT OnCancel(UINT code, int id, HWND control);

private:
public:
    using Map = ui::MessageMap<ContactView, ui::OnMessage<WM_SETFOCUS, &ContactView::OnSetFocus>,
                               ui::OnCommand<IDCANCEL, &ContactView::OnCancel>>;
};

} // namespace contacts
