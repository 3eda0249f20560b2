// ContactView: the Contacts plug-in, an item list of the device's contacts in the store's order under letter
// rows (a letter row opens wherever the first character of the last name differs from the contact before,
// compared exactly). A contact row shows "first last" and, on its second line, the mobile number
// ("(Mobile)"), else the business number ("(Work)"). A tap on a contact (left of the row's right-most 70
// pixels) or the action key on it shows the store's card of the contact; Up and Down skip the letter rows and
// never move onto row 0. The list is rebuilt from the store on every change message that the store posts
// (0x8100 to 0x8107). At every focus that comes from inside the program the frame's standard menu bar comes
// back; Cancel returns to the home view.
#pragma once

#include "controls/item_list_ctrl.h"
#include "os/kernel/types.h"
#include "os/services/contacts/pimstore.h"
#include "os/user/dialog.h"
#include "plugins/manager_binding.h"
#include "plugins/plugin_manager.h"
#include "plugins/plugin_view.h"
#include "ui/message_map.h"
#include "ui/window.h"

#include <string>

namespace contacts {

// One connection to the contact store through the component model.
struct PimConnection {
    bool initialised = false;
    bool loggedOn = false;
    IPOutlookApp* application = nullptr;

    // Initialises the component model and makes the store's application object.
    void open();
    // Logs off, releases the application object and leaves the component model (for an initialised one).
    void close();
};

// A contact (with its reference to the store's contact) or, with none, a letter row.
class ContactListRow : public controls::ListItem {
public:
    ContactListRow(IContact* contact, std::u16string text);
    ~ContactListRow() override;

    // The right-most dpX(70) pixels of the row do not react to taps.
    int hitTest(int index, const RECT& rect, POINT point) override;
    const char* kind() const override { return contact ? "contact" : "letter"; }
    std::u16string text() const override { return rowText; }

    IContact* contact;
    std::u16string rowText;
};

// A contact row's text: "%s %s\r\n" with the first and last name, then "%s(Mobile)", else "%s(Work)", else
// nothing.
std::u16string contactRowText(IContact* contact);

class ContactView : public controls::ItemListImpl<ContactView>,
                    public plugins::PluginViewBase<ContactView>,
                    public plugins::ManagerBinding {
public:
    static ui::WindowClassInfo GetWndClassInfo();

    // Named "ContactView", listed as "Contacts" with bitmap 205; opens both connections to the store.
    ContactView();
    ~ContactView() override;

    // A child of `parent` at the default position and size, visible and clipping its siblings and children.
    HWND CreateView(HWND parent) override;

    // Rebuilds every row from the store.
    void loadContacts();

    ContactListRow* rowAt(int index) const { return static_cast<ContactListRow*>(itemAt(index)); }
    const PimConnection& ListConnection() const { return listConnection; }
    const PimConnection& NotificationConnection() const { return notificationConnection; }

    void drawRow(HDC dc, int index, const RECT& rect) override;
    void preNotify(controls::ItemNotify& record) override;
    int stepFocus(int current, int delta) override;

    LRESULT OnCreate(LPCREATESTRUCTW create);
    LRESULT OnSetFocus(HWND previous);
    LRESULT OnCancel(UINT code, int id, HWND control);
    LRESULT OnStoreChange(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled);

private:
    void subscribe();

    PimConnection listConnection;
    PimConnection notificationConnection;
    IFolder* contactsFolder = nullptr;
    IPOutlookItemCollection* contactItems = nullptr;
    HFONT rowFont = nullptr;
    HICON arrowIcon = nullptr;

public:
    using Map = ui::MessageMap<ContactView, ui::OnMessage<WM_CREATE, &ContactView::OnCreate>,
                               ui::OnMessage<WM_SETFOCUS, &ContactView::OnSetFocus>,
                               ui::OnCommand<IDCANCEL, &ContactView::OnCancel>,
                               ui::OnMessageRange<0x8100, 0x8107, &ContactView::OnStoreChange>,
                               ui::ChainBase<controls::ItemListCtrl>>;
};

} // namespace contacts
