/*
 * Reads the device's contacts through COM interfaces and turns them into rows that the base list
 * scrolls, focuses and notifies about. Two connections are opened in the constructor and log on
 * later: one reads the contacts, the other logs on with the window's handle so that the store can
 * report changes to it. Window creation subscribes and then loads, and each change message runs
 * the same full load again. The base list calls back into drawRow, preNotify and stepFocus for
 * painting, reactions and key movement. Each row holds its own reference to its contact, so rows
 * must go before the connections close.
 */
#include "contacts/contact_view.h"

#include "os/backend/screen.h"
#include "os/gdi/font_request.h"
#include "os/gdi/gdi.h"
#include "os/res/res.h"
#include "os/services/com.h"
#include "os/services/oleaut.h"
#include "os/user/resources.h"
#include "os/user/user.h"
#include "platform/image_loader.h"
#include "plugins/plugin_frame.h"
#include "resources/resource_ids.h"
#include "ui/app_module.h"

#include <algorithm>
#include <optional>

namespace contacts {

namespace {

constexpr DWORD kViewStyle = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
constexpr COLORREF kFocusTop = RGB(18, 137, 229);
constexpr COLORREF kFocusBottom = RGB(17, 92, 194);
constexpr COLORREF kLetterTop = RGB(145, 160, 171);
constexpr COLORREF kLetterBottom = RGB(184, 193, 200);

// A text property of the contact; a failed read counts as an empty text.
std::u16string readText(IContact* contact, HRESULT (IContact::*getter)(BSTR*)) {
    // The text is freed on both paths, because a getter may have set it before failing;
    // SysFreeString accepts null.
    BSTR text = nullptr;
    if (FAILED((contact->*getter)(&text))) {
        SysFreeString(text);
        return {};
    }
    std::u16string out = port::fromBstr(text);
    SysFreeString(text);
    return out;
}

// Nulling the pointer makes a second release harmless, so members can be released on each reload
// and again in the destructor.
template <class Interface> void release(Interface*& object) {
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

// After this call, initialised means two things at once: application is not null, and one
// CoUninitialize is owed. When the object cannot be created, the successful CoInitializeEx is
// balanced here, so close has nothing left to undo.
void PimConnection::open() {
    initialised = false;
    loggedOn = false;
    application = nullptr;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)))
        return;
    void* app = nullptr;
    if (FAILED(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, &app))) {
        CoUninitialize();
        return;
    }
    application = static_cast<IPOutlookApp*>(app);
    initialised = true;
}

void PimConnection::close() {
    if (!initialised)
        return;
    // The order matters: log off while the object is still held, release it, and only then leave
    // COM, after which its objects may no longer be used.
    if (application) {
        if (loggedOn && SUCCEEDED(application->Logoff()))
            loggedOn = false;
        release(application);
    }
    CoUninitialize();
    initialised = false;
}

// The row takes its own reference, so the caller still has to release the one it holds. A contact
// row is twice as high as a letter row because its text has two lines.
ContactListRow::ContactListRow(IContact* contact, std::u16string text)
    : contact(contact), rowText(std::move(text)) {
    height = contact ? port::dpY(40) : port::dpY(20);
    if (contact)
        contact->AddRef();
}

ContactListRow::~ContactListRow() {
    if (contact)
        contact->Release();
}

// The base list selects and activates a row only for the answer 1. With a row from 0 to 240 and
// dpX(70) equal to 70, x = 169 gives 1 and x = 170 gives 2. Letter rows answer 1 as well;
// preNotify ignores their activation.
int ContactListRow::hitTest(int, const RECT& rect, POINT point) {
    return point.x >= rect.left && point.x < rect.right - port::dpX(70) && point.y >= rect.top &&
                   point.y < rect.bottom
               ? 1
               : 2;
}

// For "Ann", "Lee" and mobile 555 the result is "Ann Lee", a line break, then "555(Mobile)". The
// business number is read only when the mobile one is empty. An empty name still leaves the space
// between the two, and with no number the text ends after the line break.
std::u16string contactRowText(IContact* contact) {
    // "%s %s\r\n", then "%s(Mobile)" or "%s(Work)": put together directly, as a reload makes thousands.
    std::u16string text = readText(contact, &IContact::get_FirstName);
    text += u' ';
    text += readText(contact, &IContact::get_LastName);
    text += u"\r\n";
    if (const std::u16string mobile = readText(contact, &IContact::get_MobileTelephoneNumber);
        !mobile.empty())
        return text + mobile + u"(Mobile)";
    if (const std::u16string business = readText(contact, &IContact::get_BusinessTelephoneNumber);
        !business.empty())
        return text + business + u"(Work)";
    return text;
}

ui::WindowClassInfo ContactView::GetWndClassInfo() {
    ui::WindowClassInfo info;
    info.name = u"ContactView";
    return info;
}

ContactView::ContactView() {
    SetName(u"ContactView");
    SetDisplayName(u"Contacts");
    // A plain bitmap resource: it needs no decoding, so it does not go through the image loader.
    icon = LoadBitmapW(ui::resourceInstance(), MAKEINTRESOURCEW(resources::IDB_CONTACTS));
    rowFont = port::gdi::createPointFont(u"Tahoma", 11, FW_NORMAL);
    arrowIcon = LoadIconW(ui::resourceInstance(), MAKEINTRESOURCEW(resources::IDI_ARROW));
    controls::KineticScroller& s = scroller();
    s.dragThreshold = POINT{-1, port::dpY(1)};
    s.vertical.minimumLength = port::dpY(16);
    s.indicatorThickness = SIZE{port::dpX(16), port::dpY(16)};
    // The connections are only opened here. Logging on waits for the window, because the
    // notification connection has to pass its handle.
    listConnection.open();
    notificationConnection.open();
}

ContactView::~ContactView() {
    // The rows (and their contacts) go first, while the store's objects are all still there.
    clearRows();
    // These objects came from the list connection's application object, so they are released
    // before that connection leaves COM.
    release(contactItems);
    release(contactsFolder);
    listConnection.close();
    notificationConnection.close();
    if (rowFont)
        DeleteObject(rowFont);
}

HWND ContactView::CreateView(HWND parent) {
    RECT rect{CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
    return Create(parent, rect, nullptr, kViewStyle);
}

// Every failure here just returns or goes on without change messages; loadContacts uses the other
// connection and still fills the list.
void ContactView::subscribe() {
    PimConnection& c = notificationConnection;
    if (!c.initialised)
        return;
    c.loggedOn = SUCCEEDED(c.application->Logon(reinterpret_cast<LONG_PTR>(m_hWnd)));
    if (!c.loggedOn)
        return;
    // Both the folder and its IItem interface carry a reference of their own, and each is released
    // once the property is set.
    IFolder* folder = nullptr;
    if (FAILED(c.application->GetDefaultFolder(olFolderContacts, &folder)) || !folder)
        return;
    void* item = nullptr;
    if (SUCCEEDED(folder->QueryInterface(IID_IItem, &item)) && item) {
        auto* properties = static_cast<IItem*>(item);
        CEPROPVAL value{};
        value.propid = PIMPR_FOLDERNOTIFICATIONS;
        value.val.ulVal = PIMFOLDERNOTIFICATION_ALL;
        properties->SetProps(0, 1, &value);
        properties->Release();
    }
    folder->Release();
}

// The old rows go first, and with them their references to contacts. If the logon, the folder or
// the collection cannot be had, count stays 0 and the list is left empty.
void ContactView::loadContacts() {
    removeAllItems();
    PimConnection& c = listConnection;
    // The logon is kept across reloads; one that failed is tried again at the next load.
    if (c.initialised && !c.loggedOn)
        c.loggedOn = SUCCEEDED(c.application->Logon(0));
    int count = 0;
    if (c.loggedOn) {
        IFolder* folder = nullptr;
        c.application->GetDefaultFolder(olFolderContacts, &folder);
        release(contactsFolder);
        contactsFolder = folder;
        if (contactsFolder) {
            IPOutlookItemCollection* items = nullptr;
            contactsFolder->get_Items(&items);
            release(contactItems);
            contactItems = items;
            // A failed count becomes -1, so the loop below does not run, just as for an empty
            // folder.
            if (contactItems && FAILED(contactItems->get_Count(&count)))
                count = -1;
        }
    }
    // No group is open before the first contact, so the first one opens a letter row even when its last
    // name is empty: row 0 is then always a letter row, which the keys never need to reach.
    std::optional<WCHAR> letter;
    for (int i = 0; i < count; ++i) {
        // The collection counts from 1. An item that cannot be fetched is skipped and the rest
        // still load.
        IDispatch* item = nullptr;
        if (FAILED(contactItems->Item(i + 1, &item)) || !item)
            continue;
        void* found = nullptr;
        const HRESULT hr = item->QueryInterface(IID_IContact, &found);
        item->Release();
        // The store never holds anything but contacts; anything else would have no row.
        if (FAILED(hr) || !found)
            continue;
        auto* contact = static_cast<IContact*>(found);
        const std::u16string last = readText(contact, &IContact::get_LastName);
        const WCHAR ch = last.empty() ? WCHAR{0} : last.front();
        // An empty optional differs from every character, including 0. Last names "Adams",
        // "Allen", "" and "baker" in that order open the letter rows "A", an empty one and "b".
        if (ch != letter) {
            letter = ch;
            addItem(new ContactListRow(nullptr, ch ? std::u16string(1, ch) : std::u16string()));
        }
        addItem(new ContactListRow(contact, contactRowText(contact)));
        // This drops the reference from QueryInterface; the row keeps the one it added in its
        // constructor.
        contact->Release();
    }
    // addItem does not update the scroll range, so it is done once after the whole load.
    refreshContentSize();
    // A letter row is added only together with a contact, so a list that is not empty has at least
    // two rows and row 1 is the first contact. Each reload therefore moves the focus back there.
    if (itemCount() > 1)
        setFocusItem(1);
    if (m_hWnd) {
        ::InvalidateRect(m_hWnd, nullptr, FALSE);
        ::UpdateWindow(m_hWnd);
    }
}

void ContactView::preNotify(controls::ItemNotify& record) {
    if (!isValidIndex(record.index))
        return;
    // The base list changes the row's state flag before it notifies, so the repaint shows the new
    // state.
    if (record.code() == controls::ILN_FOCUSCHANGE || record.code() == controls::ILN_SELECTCHANGE) {
        invalidateItem(record.index, false);
    } else if (record.code() == controls::ILN_ACTIVATECHANGE && record.state != 0) {
        // A letter row has no contact and does nothing. State 0 reports the end of an activation
        // and must not open the card again.
        if (IContact* contact = rowAt(record.index)->contact)
            contact->Display();
    }
}

int ContactView::stepFocus(int current, int delta) {
    const int r = current + delta;
    if (!isValidIndex(r) || r == 0)
        return current;
    // One extra step is enough, since each letter row has a contact after it and, except for row
    // 0, one before it. With letters at 0 and 3, Down from 2 gives 4, Up from 4 gives 2, and Up
    // from 1 stays at 1.
    if (rowAt(r)->contact)
        return r;
    return delta > 0 ? r + 1 : r - 1;
}

void ContactView::drawRow(HDC dc, int index, const RECT& rect) {
    const ContactListRow* row = rowAt(index);
    if (!row)
        return;
    // One memory DC serves all the rows of a paint, so each setting changed here is put back at
    // the end; otherwise it would leak into the next row.
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(240, 240, 240));
    const COLORREF oldColour = GetTextColor(dc);
    const COLORREF oldBackground = GetBkColor(dc);
    const bool arrow = (row->state & controls::kRowFocused) || row->contact;
    if (row->state & controls::kRowFocused) {
        ImageLoader::Instance().FillVerticalGradient(dc, rect, kFocusTop, kFocusBottom);
        SetTextColor(dc, RGB(255, 255, 255));
    } else if (row->contact) {
        FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetTextColor(dc, RGB(0, 0, 0));
    } else {
        ImageLoader::Instance().FillVerticalGradient(dc, rect, kLetterTop, kLetterBottom);
        SetTextColor(dc, RGB(255, 255, 255));
    }
    if (arrow && arrowIcon)
        DrawIconEx(dc, rect.right - 45, rect.top + 5, arrowIcon, 0, 0, 0, nullptr, DI_NORMAL);
    HGDIOBJ oldFont = SelectObject(dc, rowFont);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    RECT t = rect;
    t.left += 4;
    t.right -= 4;
    // Without DT_SINGLELINE the line break in the text starts the second line.
    DrawTextW(dc, row->rowText.c_str(), -1, &t, DT_END_ELLIPSIS);
    MoveToEx(dc, rect.left, rect.bottom - 1, nullptr);
    LineTo(dc, rect.right, rect.bottom - 1);
    // The pen has to leave the DC before DeleteObject can free it.
    SelectObject(dc, oldPen);
    SelectObject(dc, oldFont);
    SetTextColor(dc, oldColour);
    SetBkColor(dc, oldBackground);
    SetBkMode(dc, oldMode);
    DeleteObject(pen);
}

LRESULT ContactView::OnCreate(LPCREATESTRUCTW create) {
    LRESULT result = DefWindowProc(WM_CREATE, 0, reinterpret_cast<LPARAM>(create));
    // Subscribing before the load means that a change made while the contacts are being read still
    // brings a message and another load.
    subscribe();
    loadContacts();
    return result;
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

LRESULT ContactView::OnStoreChange(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
    const LRESULT result = DefWindowProc(msg, wParam, lParam);
    // The message's parameters are not used to find what changed; the whole list is read again.
    loadContacts();
    handled = true;
    return result;
}

} // namespace contacts
