// The contact store's component-model objects, as the program reaches them.
//
// Implemented: CLSID_Application with IPOutlookApp (Logon, Logoff, get_Version, GetDefaultFolder for
// olFolderContacts, GetItemFromOid), IFolder (get_Items, get_DefaultItemType, get_Application),
// IPOutlookItemCollection (get_Count, Item), IContact (the name, numbers, e-mail, company and title getters,
// get_Oid, Display), IItem on folders and contacts (GetProps and SetProps for PIMPR_FOLDERNOTIFICATIONS, and
// Display); port::contacts::registerContactStore.
//
// The store is read only: Add, Remove, Save and Delete answer E_ACCESSDENIED. An item collection is a
// snapshot of the store's folder taken when get_Items is called; its items live on while they are held.
// Display shows the contact's card (contact_card.h). A log-on with a window and a folder's
// PIMPR_FOLDERNOTIFICATIONS set to PIMFOLDERNOTIFICATION_REMOTE (or _ALL) subscribe that window to the
// store's change messages (contact_store.h); Logoff ends the subscription. The IDispatch operations answer
// E_NOTIMPL: the program calls the interfaces directly.
#pragma once

#include "os/kernel/types.h"
#include "os/services/com.h"
#include "os/services/oleaut.h"

#include <string>

// {05058F23-20BE-11D2-8F18-0000F87A4335}
constexpr CLSID CLSID_Application = {
    0x05058F23, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {05058F22-20BE-11D2-8F18-0000F87A4335}
constexpr IID IID_IPOutlookApp = {
    0x05058F22, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {05058F24-20BE-11D2-8F18-0000F87A4335}
constexpr IID IID_IFolder = {0x05058F24, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {05058F25-20BE-11D2-8F18-0000F87A4335}
constexpr IID IID_IPOutlookItemCollection = {
    0x05058F25, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {7F804E40-2010-11D2-8F18-0000F87A4335}
constexpr IID IID_IContact = {0x7F804E40, 0x2010, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
// {FB8998D0-38F0-4D12-AC56-4EC8FCE9F3D5}
constexpr IID IID_IItem = {0xFB8998D0, 0x38F0, 0x4D12, {0xAC, 0x56, 0x4E, 0xC8, 0xFC, 0xE9, 0xF3, 0xD5}};
// {00020400-0000-0000-C000-000000000046}
constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

constexpr int olFolderCalendar = 9;
constexpr int olFolderContacts = 10;
constexpr int olFolderTasks = 13;
constexpr int olContactItem = 2;

using CEPROPID = DWORD;
constexpr CEPROPID PIMPR_FOLDERNOTIFICATIONS = 0x10010013;
constexpr ULONG PIMFOLDERNOTIFICATION_LOCAL = 0x1;
constexpr ULONG PIMFOLDERNOTIFICATION_REMOTE = 0x2;
constexpr ULONG PIMFOLDERNOTIFICATION_ALL = PIMFOLDERNOTIFICATION_LOCAL | PIMFOLDERNOTIFICATION_REMOTE;
constexpr WORD CEDB_PROPNOTFOUND = 0x0100;

union CEVALUNION {
    SHORT iVal;
    USHORT uiVal;
    LONG lVal;
    ULONG ulVal;
    FILETIME filetime;
    LPWSTR lpwstr;
    BOOL boolVal;
    double dblVal;
};

struct CEPROPVAL {
    CEPROPID propid;
    WORD wLenData;
    WORD wFlags;
    CEVALUNION val;
};

using DISPID = LONG;

class IDispatch : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, void** typeInfo) = 0;
    virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID member, REFIID iid, LCID locale, WORD flags, void* params, void* result,
                           void* exception, UINT* argError) = 0;

protected:
    ~IDispatch() = default;
};

class IFolder;
class IPOutlookItemCollection;

class IPOutlookApp : public IDispatch {
public:
    // `hwnd` is the window that change messages go to (0: none); a pointer-sized number, as window handles
    // are on this port.
    virtual HRESULT Logon(LONG_PTR hwnd) = 0;
    virtual HRESULT Logoff() = 0;
    virtual HRESULT get_Version(BSTR* version) = 0;
    virtual HRESULT GetDefaultFolder(int folder, IFolder** result) = 0;
    virtual HRESULT GetItemFromOid(LONG oid, IDispatch** item) = 0;

protected:
    ~IPOutlookApp() = default;
};

class IFolder : public IDispatch {
public:
    virtual HRESULT get_Items(IPOutlookItemCollection** items) = 0;
    virtual HRESULT get_DefaultItemType(int* type) = 0;
    virtual HRESULT get_Application(IPOutlookApp** app) = 0;

protected:
    ~IFolder() = default;
};

class IPOutlookItemCollection : public IDispatch {
public:
    virtual HRESULT Add(IDispatch** item) = 0;
    virtual HRESULT get_Count(int* count) = 0;
    // `index` counts from 1.
    virtual HRESULT Item(int index, IDispatch** item) = 0;
    virtual HRESULT Remove(int index) = 0;

protected:
    ~IPOutlookItemCollection() = default;
};

class IContact : public IDispatch {
public:
    virtual HRESULT get_Oid(LONG* oid) = 0;
    virtual HRESULT get_FirstName(BSTR* text) = 0;
    virtual HRESULT get_LastName(BSTR* text) = 0;
    virtual HRESULT get_FileAs(BSTR* text) = 0;
    virtual HRESULT get_MobileTelephoneNumber(BSTR* text) = 0;
    virtual HRESULT get_BusinessTelephoneNumber(BSTR* text) = 0;
    virtual HRESULT get_HomeTelephoneNumber(BSTR* text) = 0;
    virtual HRESULT get_Email1Address(BSTR* text) = 0;
    virtual HRESULT get_CompanyName(BSTR* text) = 0;
    virtual HRESULT get_JobTitle(BSTR* text) = 0;
    virtual HRESULT Display() = 0;
    virtual HRESULT Save() = 0;
    virtual HRESULT Delete() = 0;

protected:
    ~IContact() = default;
};

class IItem : public IUnknown {
public:
    virtual HRESULT get_Oid(LONG* oid) = 0;
    virtual HRESULT GetProps(const CEPROPID* ids, ULONG flags, WORD count, CEPROPVAL** values, ULONG* size,
                             HANDLE heap) = 0;
    virtual HRESULT SetProps(ULONG flags, WORD count, CEPROPVAL* values) = 0;
    virtual HRESULT Display(HWND parent) = 0;

protected:
    ~IItem() = default;
};

namespace port::contacts {

// Puts the store behind CLSID_Application, on `folder` (empty: no store; the objects still exist and every
// folder reads as empty). The start-up makes the device's contacts/ folder when it is missing.
void registerContactStore(const std::string& folder);

} // namespace port::contacts
