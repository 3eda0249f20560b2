// The store's component-model objects as the Contacts view calls them: the class and interface numbers, the
// log-on rules, the folder's items in the store's order, read-only refusals, the change subscription through
// the folder's properties, and the card that Display shows (its rows, its links through the desktop's
// opener with nothing of the card's text able to add to the URI, and Done).
#include "os/services/contacts/contact_card.h"
#include "os/services/contacts/contact_store.h"
#include "os/services/contacts/pimstore.h"

#include "os/kernel/text.h"
#include "os/shell/chrome.h"
#include "os/shell/shellexec.h"
#include "os/user/dialog.h"
#include "os/user/keys.h"
#include "os/user/user.h"
#include "support/input_helpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// StringFromCLSID allocates the text for the caller, so it is copied and then given back with
// CoTaskMemFree. If no text comes back, the pointer is null, the result is empty and the free does
// nothing.
std::u16string guidText(const GUID& g) {
    LPOLESTR text = nullptr;
    EXPECT_EQ(StringFromCLSID(g, &text), S_OK);
    std::u16string out = text ? std::u16string(text) : std::u16string();
    CoTaskMemFree(text);
    return out;
}

// Takes ownership of the string: it is copied first and freed after, so a test can hand the same
// BSTR variable to the next getter without a leak.
std::u16string take(BSTR text) {
    std::u16string out = port::fromBstr(text);
    SysFreeString(text);
    return out;
}

class PimTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tess-pim-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        // Baker is written before Adams, so finding Adams as item 1 shows sorting and not the
        // order of writing. Both streams are temporaries that close at the end of their statement,
        // so the files are complete before the store is registered.
        std::ofstream(dir_ / "b.vcf")
            << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Baker;Bob;;;\r\nTEL;TYPE=WORK:555-2\r\n"
               "END:VCARD\r\n";
        std::ofstream(dir_ / "a.vcf")
            << "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Adams;Ann;;;\r\nORG:Adams & Co\r\nTITLE:Boss\r\n"
               "TEL;TYPE=CELL:+1 555 "
               "0101\r\nTEL;TYPE=WORK:555-2\r\nEMAIL:ann@adams.test?attach=/etc/passwd\r\n"
               "END:VCARD\r\n";
        port::contacts::registerContactStore(dir_.string());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        void* app = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, IID_IPOutlookApp, &app),
                  S_OK);
        app_ = static_cast<IPOutlookApp*>(app);
    }
    // Runs even when an assertion ended SetUp early, hence the check of app_ for null. The object
    // is released while COM is still initialised, and the folder goes last, after the store has
    // been switched away from it.
    void TearDown() override {
        if (HWND card = port::contacts::contactCardWindow())
            DestroyWindow(card);
        if (app_)
            app_->Release();
        CoUninitialize();
        port::contacts::registerContactStore("");
        fs::remove_all(dir_);
    }

    // Needs a Logon first: without one GetDefaultFolder gives E_FAIL and this returns null. The
    // caller releases the folder.
    IFolder* folder() {
        IFolder* f = nullptr;
        EXPECT_EQ(app_->GetDefaultFolder(olFolderContacts, &f), S_OK);
        return f;
    }
    // The index counts from 1. Item gives an IDispatch, and QueryInterface adds a reference of its
    // own, so the first one is released here and the caller has just the contact to release.
    IContact* contactAt(IPOutlookItemCollection* items, int index) {
        IDispatch* item = nullptr;
        EXPECT_EQ(items->Item(index, &item), S_OK);
        void* contact = nullptr;
        EXPECT_EQ(item->QueryInterface(IID_IContact, &contact), S_OK);
        item->Release();
        return static_cast<IContact*>(contact);
    }

    fs::path dir_;
    IPOutlookApp* app_ = nullptr;
};

TEST_F(PimTest, ClassAndInterfacesCarryTheStoresNumbers) {
    EXPECT_EQ(guidText(CLSID_Application), u"{05058F23-20BE-11D2-8F18-0000F87A4335}");
    EXPECT_EQ(guidText(IID_IPOutlookApp), u"{05058F22-20BE-11D2-8F18-0000F87A4335}");
    EXPECT_EQ(guidText(IID_IContact), u"{7F804E40-2010-11D2-8F18-0000F87A4335}");
    EXPECT_EQ(guidText(IID_IItem), u"{FB8998D0-38F0-4D12-AC56-4EC8FCE9F3D5}");
    void* other = nullptr;
    // The application object is no contact. The refusal must also leave the out pointer null, as
    // COM asks of a failed QueryInterface.
    EXPECT_EQ(app_->QueryInterface(IID_IContact, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

TEST_F(PimTest, TheFolderNeedsALogOnAndGivesTheContactsInTheStoresOrder) {
    IFolder* f = nullptr;
    EXPECT_EQ(app_->GetDefaultFolder(olFolderContacts, &f), E_FAIL) << "before the log-on";
    EXPECT_EQ(app_->Logoff(), E_FAIL);
    ASSERT_EQ(app_->Logon(0), S_OK);
    // Asked after the log-on, so the different error is about the kind of folder and not about the
    // missing session.
    EXPECT_EQ(app_->GetDefaultFolder(olFolderCalendar, &f), E_INVALIDARG);
    f = folder();
    ASSERT_NE(f, nullptr);
    IPOutlookItemCollection* items = nullptr;
    ASSERT_EQ(f->get_Items(&items), S_OK);
    int count = 0;
    ASSERT_EQ(items->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);

    IContact* adams = contactAt(items, 1);
    BSTR text = nullptr;
    ASSERT_EQ(adams->get_LastName(&text), S_OK);
    EXPECT_EQ(take(text), u"Adams");
    ASSERT_EQ(adams->get_FirstName(&text), S_OK);
    EXPECT_EQ(take(text), u"Ann");
    ASSERT_EQ(adams->get_MobileTelephoneNumber(&text), S_OK);
    EXPECT_EQ(take(text), u"+1 555 0101");
    ASSERT_EQ(adams->get_BusinessTelephoneNumber(&text), S_OK);
    EXPECT_EQ(take(text), u"555-2");
    ASSERT_EQ(adams->get_CompanyName(&text), S_OK);
    EXPECT_EQ(take(text), u"Adams & Co");
    IContact* baker = contactAt(items, 2);
    // Baker's file has a WORK number and no CELL one. A missing field is a success with an empty
    // text, not an error.
    ASSERT_EQ(baker->get_MobileTelephoneNumber(&text), S_OK);
    EXPECT_EQ(take(text), u"");
    LONG oid = 0;
    ASSERT_EQ(baker->get_Oid(&oid), S_OK);
    IDispatch* byOid = nullptr;
    ASSERT_EQ(app_->GetItemFromOid(oid, &byOid), S_OK);
    byOid->Release();

    // Out of range, and everything that would write.
    IDispatch* none = nullptr;
    // Two contacts make 1 and 2 the valid indexes, so 0 and 3 are the nearest wrong ones on each
    // side. The pointer must stay null through both.
    EXPECT_EQ(items->Item(0, &none), E_INVALIDARG);
    EXPECT_EQ(items->Item(3, &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(items->Add(&none), E_ACCESSDENIED);
    EXPECT_EQ(items->Remove(1), E_ACCESSDENIED);
    EXPECT_EQ(adams->Save(), E_ACCESSDENIED);
    EXPECT_EQ(adams->Delete(), E_ACCESSDENIED);
    EXPECT_TRUE(fs::exists(dir_ / "a.vcf"));

    adams->Release();
    baker->Release();
    items->Release();
    f->Release();

    // A store that cannot be read gives no items.
    port::contacts::ContactStore::instance().setFolder((dir_ / "missing").string());
    // The folder object is still handed out for an unreadable store; the failure shows at
    // get_Items, which leaves the pointer null.
    f = folder();
    items = nullptr;
    EXPECT_EQ(f->get_Items(&items), E_FAIL);
    EXPECT_EQ(items, nullptr);
    f->Release();
    EXPECT_EQ(app_->Logoff(), S_OK);
}

TEST_F(PimTest, TheFoldersPropertySubscribesTheLogOnWindowUntilLogOff) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"PimTestWindow";
    RegisterClassW(&wc);
    HWND w =
        CreateWindowExW(0, u"PimTestWindow", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    auto& store = port::contacts::ContactStore::instance();
    ASSERT_EQ(app_->Logon(reinterpret_cast<LONG_PTR>(w)), S_OK);
    IFolder* f = folder();
    void* item = nullptr;
    ASSERT_EQ(f->QueryInterface(IID_IItem, &item), S_OK);
    auto* props = static_cast<IItem*>(item);
    CEPROPVAL value{};
    value.propid = PIMPR_FOLDERNOTIFICATIONS;
    value.val.ulVal = PIMFOLDERNOTIFICATION_ALL;
    ASSERT_EQ(props->SetProps(0, 1, &value), S_OK);
    EXPECT_EQ(store.subscriberCount(), 1u);

    CEPROPID id = PIMPR_FOLDERNOTIFICATIONS;
    CEPROPVAL* read = nullptr;
    ASSERT_EQ(props->GetProps(&id, 0, 1, &read, nullptr, nullptr), S_OK);
    EXPECT_EQ(read[0].val.ulVal, PIMFOLDERNOTIFICATION_ALL);
    CoTaskMemFree(read);
    value.propid = 0x12345678;
    EXPECT_EQ(props->SetProps(0, 1, &value), E_INVALIDARG);

    props->Release();
    f->Release();
    ASSERT_EQ(app_->Logoff(), S_OK);
    // The log-off itself ends the subscription; the test does not clear the property first.
    EXPECT_EQ(store.subscriberCount(), 0u);
    // A non-zero handle that is no window is refused, while 0, as the other tests pass it, logs on
    // with no window.
    EXPECT_EQ(app_->Logon(reinterpret_cast<LONG_PTR>(reinterpret_cast<HWND>(0x1230))), E_INVALIDARG);
    DestroyWindow(w);
}

TEST_F(PimTest, DisplayShowsTheCardWhoseRowsOpenTheirLinksAndDoneClosesIt) {
    // A fake opener that writes down its one argument.
    const fs::path opener = dir_ / "opener";
    const fs::path args = dir_ / "args";
    // The script appends each argument as a line of its own, so a second call or a split argument
    // would show as an extra line in the file.
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" << args.string() << "\"\n";
    fs::permissions(opener, fs::perms::owner_all);
    setenv("TESS_OPENER", opener.c_str(), 1);
    port::shell::start();

    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"PimTestOwner";
    RegisterClassW(&wc);
    HWND owner = CreateWindowExW(0, u"PimTestOwner", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr,
                                 nullptr, nullptr, nullptr);
    SetFocus(owner);

    ASSERT_EQ(app_->Logon(0), S_OK);
    IFolder* f = folder();
    IPOutlookItemCollection* items = nullptr;
    ASSERT_EQ(f->get_Items(&items), S_OK);
    IContact* adams = contactAt(items, 1);
    ASSERT_EQ(adams->Display(), S_OK);
    tess::test::pump();
    HWND card = port::contacts::contactCardWindow();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(GetForegroundWindow(), card);
    RECT r{};
    GetWindowRect(card, &r);
    EXPECT_EQ(r.right - r.left, 240) << "the card fills the screen's width";

    const auto rows = port::contacts::cardRowsOf(
        port::contacts::readVCards(
            "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Adams;Ann;;;\r\nORG:Adams & Co\r\nTITLE:Boss\r\n"
            "TEL;TYPE=CELL:+1 555 0101\r\nTEL;TYPE=WORK:555-2\r\n"
            "EMAIL:ann@adams.test?attach=/etc/passwd\r\nEND:VCARD\r\n")
            .cards.front());
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].label, u"Company");
    EXPECT_EQ(rows[0].target, u"");
    EXPECT_EQ(rows[2].label, u"Mobile");
    // Blanks are dropped from the dialled form: +1 555 0101 becomes +15550101.
    EXPECT_EQ(rows[2].target, u"tel:+15550101");
    EXPECT_EQ(rows[4].label, u"E-mail");
    // The characters ?, = and / are escaped to %3F, %3D and %2F, while the @ stays. Unescaped, the
    // text after the ? would be read as a header field of the mail link.
    EXPECT_EQ(rows[4].target, u"mailto:ann@adams.test%3Fattach%3D%2Fetc%2Fpasswd");

    // The keys: down to the mobile number, Return opens it.
    tess::test::key(VK_DOWN);
    tess::test::key(VK_DOWN);
    tess::test::key(VK_DOWN);
    tess::test::key(VK_RETURN);
    // The opener is a process of its own, so its file is read only once it has finished.
    port::shell::waitForOpeners();
    std::ifstream in(args);
    std::stringstream opened;
    opened << in.rdbuf();
    EXPECT_EQ(opened.str(), "tel:+15550101\n");

    // Done arrives as a posted IDOK command, which waits in the queue until the pump below handles
    // it.
    PostMessageW(card, WM_COMMAND, IDOK, 0);
    tess::test::pump();
    EXPECT_EQ(port::contacts::contactCardWindow(), nullptr);
    EXPECT_FALSE(IsWindow(card));
    EXPECT_EQ(GetFocus(), owner) << "the focus goes back to where it was";

    // The environment outlives the test, and the script is removed with the folder, so the
    // variable must not stay set.
    unsetenv("TESS_OPENER");
    adams->Release();
    items->Release();
    f->Release();
    DestroyWindow(owner);
}

} // namespace
