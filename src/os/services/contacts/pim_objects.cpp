// The contact store's component-model objects (pimstore.h).
#include "os/services/contacts/pimstore.h"

#include "os/services/contacts/contact_card.h"
#include "os/services/contacts/contact_store.h"
#include "os/user/user.h"

#include <atomic>
#include <memory>
#include <vector>

namespace port::contacts {

namespace {

// Reference counting shared by the objects below; each one answers its own interfaces in QueryInterface.
template <class Self> class Counted {
public:
    // The count starts at 1 for whoever calls new, so a freshly made object is handed to a caller
    // without a further addRef.
    ULONG addRef() { return ++count_; }
    // The result comes from the decrement itself, because the object may be gone, or its count
    // changed by another thread, before a second read. The delete goes through Self since Counted
    // has no virtual destructor.
    ULONG release() {
        const ULONG left = --count_;
        if (left == 0)
            delete static_cast<Self*>(this);
        return left;
    }

private:
    std::atomic<ULONG> count_{1};
};

// The IDispatch operations of every object here: the program calls the interfaces directly.
template <class Interface> class DispatchStubs : public Interface {
public:
    // Reports zero type descriptions as well as failing, so a caller that looks at the count alone
    // also finds none.
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count)
            *count = 0;
        return E_NOTIMPL;
    }
    HRESULT GetTypeInfo(UINT, LCID, void**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, void*, void*, void*, UINT*) override { return E_NOTIMPL; }

protected:
    // Protected and not virtual: objects are destroyed through Counted::release, which knows the
    // final class, and not through an interface pointer.
    ~DispatchStubs() = default;
};

// QueryInterface for the objects below: IUnknown, IDispatch and `primary` give the object's main interface,
// IID_IItem its item interface when it has one.
template <class Main>
HRESULT answerInterface(Main* main, IItem* item, const IID& primary, REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    // IUnknown gets the same pointer as the main interface, even for an object that also has IItem
    // with its own IUnknown base. Callers that compare IUnknown pointers to tell objects apart
    // depend on this.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == primary)
        *object = main;
    else if (iid == IID_IItem && item)
        *object = item;
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The main and item pointers belong to one object with one count, so counting through main is
    // right for either answer.
    main->AddRef();
    return S_OK;
}

// The caller owns the string and frees it with SysFreeString. An empty text still yields an
// allocated, empty BSTR, so a null result can be reported as lack of memory.
HRESULT copyText(const std::u16string& text, BSTR* out) {
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The log-on state that an application object shares with the folders it hands out.
struct Session {
    bool loggedOn = false;
    // May be null while logged on; a folder then refuses to subscribe.
    HWND window = nullptr;
    // True from a successful request in Folder::SetProps until unsubscribe runs.
    bool subscribed = false;
    // Can be called repeatedly, as the flag makes later calls do nothing. It reads the window
    // stored here, so it has to run before that handle is replaced or cleared.
    void unsubscribe() {
        if (subscribed && window)
            ContactStore::instance().unsubscribe(window);
        subscribed = false;
    }
};

// One contact record behind two interfaces. The shared pointer keeps the record alive after the
// collection that handed it out is released. AddRef, Release and get_Oid each override the method
// of both bases.
class Contact final : public DispatchStubs<IContact>, public IItem, public Counted<Contact> {
public:
    explicit Contact(std::shared_ptr<const StoredContact> c) : contact_(std::move(c)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        // The two bases sit at different addresses within the object, so each pointer is cast to
        // its own interface before it becomes a void pointer.
        return answerInterface(static_cast<IContact*>(this), static_cast<IItem*>(this), IID_IContact, iid,
                               object);
    }
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }

    HRESULT get_Oid(LONG* oid) override {
        if (!oid)
            return E_POINTER;
        *oid = static_cast<LONG>(contact_->oid);
        return S_OK;
    }
    HRESULT get_FirstName(BSTR* text) override { return copyText(card().firstName, text); }
    HRESULT get_LastName(BSTR* text) override { return copyText(card().lastName, text); }
    // Builds "last, first" and leaves the comma out when a part is missing: "Smith" and "Ann" give
    // "Smith, Ann", while "Ann" alone gives "Ann".
    HRESULT get_FileAs(BSTR* text) override {
        std::u16string fileAs = card().lastName;
        if (!card().firstName.empty())
            fileAs += (fileAs.empty() ? u"" : u", ") + card().firstName;
        return copyText(fileAs, text);
    }
    HRESULT get_MobileTelephoneNumber(BSTR* text) override { return copyText(card().mobileNumber(), text); }
    HRESULT get_BusinessTelephoneNumber(BSTR* text) override {
        return copyText(card().businessNumber(), text);
    }
    // Takes the first plain home number in card order; unlike the mobile and business getters it
    // does not look at the preferred mark. Without a match the text is empty and the call still
    // succeeds.
    HRESULT get_HomeTelephoneNumber(BSTR* text) override {
        for (const VCardPhone& p : card().phones)
            if (p.home && !p.cell && !p.fax && !p.pager)
                return copyText(p.number, text);
        return copyText(u"", text);
    }
    HRESULT get_Email1Address(BSTR* text) override {
        return copyText(card().emails.empty() ? std::u16string() : card().emails.front(), text);
    }
    HRESULT get_CompanyName(BSTR* text) override { return copyText(card().organisation, text); }
    HRESULT get_JobTitle(BSTR* text) override { return copyText(card().title, text); }
    HRESULT Display() override { return showContactCard(card()); }
    HRESULT Save() override { return E_ACCESSDENIED; }
    HRESULT Delete() override { return E_ACCESSDENIED; }

    // IItem
    HRESULT GetProps(const CEPROPID*, ULONG, WORD, CEPROPVAL**, ULONG*, HANDLE) override { return E_NOTIMPL; }
    HRESULT SetProps(ULONG, WORD, CEPROPVAL*) override { return E_ACCESSDENIED; }
    // The parent window is not used; the card is shown as by the IContact form.
    HRESULT Display(HWND) override { return showContactCard(card()); }

private:
    const VCard& card() const { return contact_->card; }
    std::shared_ptr<const StoredContact> contact_;
};

class ItemCollection final : public DispatchStubs<IPOutlookItemCollection>, public Counted<ItemCollection> {
public:
    explicit ItemCollection(std::vector<std::shared_ptr<const StoredContact>> items)
        : items_(std::move(items)) {}

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return answerInterface(static_cast<IPOutlookItemCollection*>(this), nullptr,
                               IID_IPOutlookItemCollection, iid, object);
    }
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }

    HRESULT Add(IDispatch** item) override {
        if (item)
            *item = nullptr;
        return E_ACCESSDENIED;
    }
    HRESULT get_Count(int* count) override {
        if (!count)
            return E_POINTER;
        *count = static_cast<int>(items_.size());
        return S_OK;
    }
    // Makes a new Contact on each call, so asking twice for one index gives two objects that share
    // a record. The caller owns the returned reference.
    HRESULT Item(int index, IDispatch** item) override {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        // With three items the indexes 1 to 3 are valid and Item(3) reads items_[2]; 0 and 4 are
        // refused. The check for values below 1 also keeps index - 1 from going negative.
        if (index < 1 || static_cast<std::size_t>(index) > items_.size())
            return E_INVALIDARG;
        *item = static_cast<IContact*>(new Contact(items_[static_cast<std::size_t>(index - 1)]));
        return S_OK;
    }
    HRESULT Remove(int) override { return E_ACCESSDENIED; }

private:
    std::vector<std::shared_ptr<const StoredContact>> items_;
};

// The contacts folder of one application object. It reads the log-on state through the shared
// Session, so a later Logon or Logoff shows at once in folders already handed out.
class Folder final : public DispatchStubs<IFolder>, public IItem, public Counted<Folder> {
public:
    Folder(IPOutlookApp* app, std::shared_ptr<Session> session) : app_(app), session_(std::move(session)) {
        // Keeps the application alive while the folder is held, so releasing the application first
        // does not end the subscription.
        app_->AddRef();
    }
    // This may be the last reference to the application, whose destructor then ends the
    // subscription.
    ~Folder() { app_->Release(); }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return answerInterface(static_cast<IFolder*>(this), static_cast<IItem*>(this), IID_IFolder, iid,
                               object);
    }
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }

    HRESULT get_Items(IPOutlookItemCollection** items) override {
        if (!items)
            return E_POINTER;
        *items = nullptr;
        // The store is read afresh on each call, so a caller sees changes by asking for the items
        // again. If the read fails, *items stays null.
        std::vector<std::shared_ptr<const StoredContact>> contacts;
        if (!ContactStore::instance().read(&contacts))
            return E_FAIL;
        *items = new ItemCollection(std::move(contacts));
        return S_OK;
    }
    HRESULT get_DefaultItemType(int* type) override {
        if (!type)
            return E_POINTER;
        *type = olContactItem;
        return S_OK;
    }
    HRESULT get_Application(IPOutlookApp** app) override {
        if (!app)
            return E_POINTER;
        // The caller receives its own reference, separate from the one the folder holds.
        app_->AddRef();
        *app = app_;
        return S_OK;
    }

    // IItem
    HRESULT get_Oid(LONG* oid) override {
        if (!oid)
            return E_POINTER;
        *oid = olFolderContacts;
        return S_OK;
    }
    // Returns one entry per requested id, in the same order, in a single block that the caller
    // frees with CoTaskMemFree. The flags and the heap handle are ignored.
    HRESULT GetProps(const CEPROPID* ids, ULONG, WORD count, CEPROPVAL** values, ULONG* size,
                     HANDLE) override {
        if (!ids || !values || count == 0)
            return E_INVALIDARG;
        auto* out = static_cast<CEPROPVAL*>(CoTaskMemAlloc(sizeof(CEPROPVAL) * count));
        if (!out)
            return E_OUTOFMEMORY;
        for (WORD i = 0; i < count; ++i) {
            // The block comes uninitialised from CoTaskMemAlloc, so each entry is cleared before
            // its fields are set.
            out[i] = CEPROPVAL{};
            out[i].propid = ids[i];
            // An unknown property is flagged in its own entry and does not fail the call; callers
            // must look at wFlags as well as the result.
            if (ids[i] == PIMPR_FOLDERNOTIFICATIONS)
                out[i].val.ulVal = session_->subscribed ? PIMFOLDERNOTIFICATION_ALL : 0;
            else
                out[i].wFlags = CEDB_PROPNOTFOUND;
        }
        *values = out;
        // The size is optional and in bytes, not entries.
        if (size)
            *size = static_cast<ULONG>(sizeof(CEPROPVAL) * count);
        return S_OK;
    }
    HRESULT SetProps(ULONG, WORD count, CEPROPVAL* values) override {
        if (!values && count > 0)
            return E_INVALIDARG;
        // Values are applied in order, and an error stops the loop without undoing the ones before
        // it.
        for (WORD i = 0; i < count; ++i) {
            if (values[i].propid != PIMPR_FOLDERNOTIFICATIONS)
                return E_INVALIDARG;
            // Every change here comes from other programs, so the remote kind is what subscribes.
            const bool wanted = (values[i].val.ulVal & PIMFOLDERNOTIFICATION_REMOTE) != 0;
            // PIMFOLDERNOTIFICATION_ALL is 3, and 3 & 2 is non-zero, so it subscribes;
            // PIMFOLDERNOTIFICATION_LOCAL is 1, and 1 & 2 is 0, so it unsubscribes. Turning off
            // needs no log-on, but turning on without a log-on or a window fails.
            if (wanted && session_->loggedOn && session_->window) {
                ContactStore::instance().subscribe(session_->window);
                session_->subscribed = true;
            } else if (!wanted) {
                session_->unsubscribe();
            } else {
                return E_FAIL;
            }
        }
        return S_OK;
    }
    HRESULT Display(HWND) override { return E_NOTIMPL; }

private:
    // A plain pointer that stands for one counted reference, taken in the constructor and given
    // back in the destructor.
    IPOutlookApp* app_;
    std::shared_ptr<Session> session_;
};

class Application final : public DispatchStubs<IPOutlookApp>, public Counted<Application> {
public:
    // Covers a program that releases everything without calling Logoff. Folders hold references,
    // so this runs after the last of them is gone.
    ~Application() { session_->unsubscribe(); }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        return answerInterface(static_cast<IPOutlookApp*>(this), nullptr, IID_IPOutlookApp, iid, object);
    }
    ULONG AddRef() override { return addRef(); }
    ULONG Release() override { return release(); }

    HRESULT Logon(LONG_PTR hwnd) override {
        HWND window = reinterpret_cast<HWND>(hwnd);
        // Checked before any state changes, so a bad handle leaves an earlier log-on as it was.
        if (window && !IsWindow(window))
            return E_INVALIDARG;
        // A second Logon replaces the first. The old window has to be unsubscribed while its
        // handle is still stored, and the new one gets no messages until a folder's SetProps asks
        // for them.
        session_->unsubscribe();
        session_->loggedOn = true;
        session_->window = window;
        return S_OK;
    }
    HRESULT Logoff() override {
        if (!session_->loggedOn)
            return E_FAIL;
        // Must come before the window is cleared, or unsubscribe would have no handle to pass to
        // the store.
        session_->unsubscribe();
        session_->loggedOn = false;
        session_->window = nullptr;
        return S_OK;
    }
    HRESULT get_Version(BSTR* version) override { return copyText(u"2.0", version); }
    HRESULT GetDefaultFolder(int folder, IFolder** result) override {
        if (!result)
            return E_POINTER;
        *result = nullptr;
        if (folder != olFolderContacts)
            return E_INVALIDARG;
        if (!session_->loggedOn)
            return E_FAIL;
        *result = new Folder(this, session_);
        return S_OK;
    }
    HRESULT GetItemFromOid(LONG oid, IDispatch** item) override {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        if (!session_->loggedOn)
            return E_FAIL;
        // Reads the whole store and searches it in order, so looking up many contacts this way
        // costs a full read each time.
        std::vector<std::shared_ptr<const StoredContact>> contacts;
        ContactStore::instance().read(&contacts);
        for (const auto& c : contacts)
            if (static_cast<LONG>(c->oid) == oid) {
                *item = static_cast<IContact*>(new Contact(c));
                return S_OK;
            }
        return E_INVALIDARG;
    }

private:
    std::shared_ptr<Session> session_ = std::make_shared<Session>();
};

} // namespace

void registerContactStore(const std::string& folder) {
    // Set before the class is registered, so objects created through the class find the folder in
    // place.
    ContactStore::instance().setFolder(folder);
    port::com::registerClass(CLSID_Application, [](REFIID iid, void** object) -> HRESULT {
        // The new object has a count of 1. A successful QueryInterface makes it 2 and Release
        // brings it back to 1, which belongs to the caller. If the interface is unknown, Release
        // reaches 0 and destroys the object.
        auto* app = new Application();
        const HRESULT hr = app->QueryInterface(iid, object);
        app->Release();
        return hr;
    });
}

} // namespace port::contacts
