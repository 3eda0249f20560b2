// The component model as far as the program needs it.
//
// Implemented: CoInitializeEx and CoUninitialize (counted per thread; a thread of a process whose
// multithreaded apartment is open may create objects without initialising itself, as on the platform),
// CoCreateInstance over a class registry that the port's services fill with port::com::registerClass, the
// IUnknown interface, StringFromCLSID and CLSIDFromString in the "{8-4-4-4-12}" upper-case form (strict:
// anything else is CO_E_CLASSSTRING), CoTaskMemAlloc and CoTaskMemFree.
#pragma once

#include "os/kernel/types.h"

#include <functional>

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using LPCLSID = CLSID*;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
constexpr HRESULT NOERROR = S_OK;
constexpr HRESULT RPC_E_CHANGED_MODE = hresult(0x80010106);
constexpr HRESULT CO_E_NOTINITIALIZED = hresult(0x800401F0);
constexpr HRESULT CLASS_E_NOAGGREGATION = hresult(0x80040110);

// {00000000-0000-0000-C000-000000000046}
constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The root of every interface: its three operations come first in every interface's table, in this order.
class IUnknown {
public:
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    // Objects are released through Release, never deleted through an interface pointer.
    ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

HRESULT CoInitializeEx(LPVOID reserved, DWORD coInit);
void CoUninitialize();
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsContext, REFIID iid, LPVOID* object);

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);

LPVOID CoTaskMemAlloc(std::size_t size);
void CoTaskMemFree(LPVOID memory);

namespace port::com {

// Makes an object of a class for CoCreateInstance: returns S_OK with *object holding the interface `iid` (one
// reference), or a failure code with *object null.
using ClassFactory = std::function<HRESULT(REFIID iid, void** object)>;

// Registers (or replaces) the factory of a class; an empty factory removes the class.
void registerClass(REFCLSID clsid, ClassFactory factory);

} // namespace port::com
