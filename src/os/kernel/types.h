// The platform's basic types, as the program sees them: fixed-width integers under their platform names,
// UTF-16 text, opaque handles, rectangles and points, and the status codes that several layers share.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using USHORT = std::uint16_t;
using INT = std::int32_t;
using LONG = std::int32_t;
using SHORT = std::int16_t;
using BOOL = std::int32_t;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using LONG_PTR = std::intptr_t;
using ULONG_PTR = std::uintptr_t;
using DWORD_PTR = std::uintptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HRESULT = std::int32_t;
using COLORREF = std::uint32_t;
using ATOM = std::uint16_t;
using LCID = std::uint32_t;
using ULONGLONG = std::uint64_t;
using LONGLONG = std::int64_t;

using WCHAR = char16_t;
using LPWSTR = WCHAR*;
using LPCWSTR = const WCHAR*;
using CHAR = char;
using LPSTR = char*;
using LPCSTR = const char*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Opaque handles: distinct pointer types that never point at anything the caller can read. Each layer keeps
// its own table and checks every handle that it is given (see handle_table.h).
#define TESS_DECLARE_HANDLE(name)                                                                            \
    struct name##__;                                                                                         \
    using name = name##__*
// The structs behind these handles are left incomplete here, so passing an HWND where an HDC is
// expected does not compile. HCURSOR and HMODULE below are plain aliases, so the compiler cannot
// tell them from HICON and HINSTANCE.
TESS_DECLARE_HANDLE(HWND);
TESS_DECLARE_HANDLE(HDC);
TESS_DECLARE_HANDLE(HMENU);
TESS_DECLARE_HANDLE(HINSTANCE);
TESS_DECLARE_HANDLE(HICON);
TESS_DECLARE_HANDLE(HKEY);
TESS_DECLARE_HANDLE(HACCEL);
TESS_DECLARE_HANDLE(HRSRC);
TESS_DECLARE_HANDLE(HGLOBAL);
TESS_DECLARE_HANDLE(HIMAGELIST);
TESS_DECLARE_HANDLE(HTREEITEM);
#undef TESS_DECLARE_HANDLE

// Every GDI object shares one handle space, as on the platform: a bitmap handle is a valid HGDIOBJ.
struct HGDIOBJ__ {};
using HGDIOBJ = HGDIOBJ__*;
// The inheritance is what lets an HBITMAP or HPEN convert to HGDIOBJ without a cast; going back
// needs a static_cast. These structs must stay complete types for that conversion to work.
struct HBITMAP__ : HGDIOBJ__ {};
struct HBRUSH__ : HGDIOBJ__ {};
struct HPEN__ : HGDIOBJ__ {};
struct HFONT__ : HGDIOBJ__ {};
struct HRGN__ : HGDIOBJ__ {};
using HBITMAP = HBITMAP__*;
using HBRUSH = HBRUSH__*;
using HPEN = HPEN__*;
using HFONT = HFONT__*;
using HRGN = HRGN__*;

using HANDLE = void*;
using HMODULE = HINSTANCE;
using HCURSOR = HICON;
// This cannot be constexpr, because reinterpret_cast is not allowed in a constant expression. The
// value is not null, so a test for null does not catch it.
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;
using LPPOINT = POINT*;

// The fields add up to 4 + 2 + 2 + 8 = 16 bytes with no padding between them.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};
using CLSID = GUID;
using IID = GUID;
using REFGUID = const GUID&;
using REFCLSID = const GUID&;
using REFIID = const GUID&;
inline bool operator==(const GUID& a, const GUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i])
            return false;
    return true;
}

// The two halves form one 64-bit count, high << 32 | low. The struct is aligned for 32-bit fields,
// so join them by shifting rather than by casting its address to a 64-bit pointer.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// Packing helpers that the message parameters use.
constexpr WORD LOWORD(std::uintptr_t v) {
    return static_cast<WORD>(v & 0xFFFF);
}
// Bits above the low 32 are dropped, so a sign-extended LPARAM gives the same halves as the 32-bit
// value it came from.
constexpr WORD HIWORD(std::uintptr_t v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
constexpr BYTE LOBYTE(std::uintptr_t v) {
    return static_cast<BYTE>(v & 0xFF);
}
// Both halves are widened to DWORD first: a WORD would promote to signed int, and shifting 0x8000
// left by 16 would reach its sign bit. MAKELONG(2, 1) gives 0x00010002.
constexpr DWORD MAKELONG(WORD lo, WORD hi) {
    return static_cast<DWORD>(lo) | (static_cast<DWORD>(hi) << 16);
}
// The step through LONG sign-extends where LPARAM is 64 bits wide: halves 0 and 0xFFFF give
// -65536. MAKEWPARAM zero-extends the same bits instead.
constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) {
    return static_cast<LPARAM>(static_cast<LONG>(MAKELONG(lo, hi)));
}
constexpr WPARAM MAKEWPARAM(WORD lo, WORD hi) {
    return static_cast<WPARAM>(MAKELONG(lo, hi));
}
// Stylus coordinates travel as signed 16-bit halves.
constexpr int GET_X_LPARAM(LPARAM lp) {
    // The cast to SHORT restores the sign: a half of 0xFFFB reads as -5, not 65531.
    return static_cast<SHORT>(LOWORD(static_cast<std::uintptr_t>(lp)));
}
constexpr int GET_Y_LPARAM(LPARAM lp) {
    return static_cast<SHORT>(HIWORD(static_cast<std::uintptr_t>(lp)));
}
// Red sits in the lowest byte, so RGB(0x11, 0x22, 0x33) is 0x00332211. The image decoder's pixels
// hold red in bits 16 to 23, so the two forms need red and blue swapped between them.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return static_cast<BYTE>(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
    return static_cast<BYTE>((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
    return static_cast<BYTE>((c >> 16) & 0xFF);
}
// Integer resource identifiers travel in a name pointer.
inline LPCWSTR MAKEINTRESOURCEW(std::uintptr_t id) {
    // The result is a number in pointer form and must not be dereferenced. Identifiers are cut to
    // 16 bits, which is what IS_INTRESOURCE relies on.
    return reinterpret_cast<LPCWSTR>(id & 0xFFFF);
}
inline bool IS_INTRESOURCE(LPCWSTR p) {
    // Null passes this test as identifier 0, so code that treats null differently must check for
    // it separately.
    return (reinterpret_cast<std::uintptr_t>(p) >> 16) == 0;
}

// Status codes. HRESULTs are signed: a failure has the top bit set.
constexpr bool SUCCEEDED(HRESULT hr) {
    // S_FALSE is 1 and so counts as success; comparing with S_OK is a stricter test.
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
// Codes with the top bit set exceed the signed range, and the cast wraps them to negative values:
// 0x80004005 becomes -2147467259.
constexpr HRESULT hresult(std::uint32_t v) {
    return static_cast<HRESULT>(v);
}
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = hresult(0x80004001);
constexpr HRESULT E_NOINTERFACE = hresult(0x80004002);
constexpr HRESULT E_POINTER = hresult(0x80004003);
constexpr HRESULT E_FAIL = hresult(0x80004005);
constexpr HRESULT E_UNEXPECTED = hresult(0x8000FFFF);
constexpr HRESULT E_ACCESSDENIED = hresult(0x80070005);
constexpr HRESULT E_INVALIDARG = hresult(0x80070057);
constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000E);
constexpr HRESULT E_HANDLE = hresult(0x80070006);
constexpr HRESULT REGDB_E_CLASSNOTREG = hresult(0x80040154);
constexpr HRESULT CO_E_CLASSSTRING = hresult(0x800401F3);
// Zero is handled apart so that success does not turn into the failure 0x80070000. Error 5 becomes
// 0x80070005, which equals E_ACCESSDENIED, and 87 becomes E_INVALIDARG.
constexpr HRESULT HRESULT_FROM_WIN32(DWORD e) {
    return e == 0 ? S_OK : hresult((e & 0xFFFF) | 0x80070000u);
}

// Win32 error codes (GetLastError and the registry's results).
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
// HRESULT_FROM_WIN32 turns this into 0x80070008, which is not E_OUTOFMEMORY; ERROR_OUTOFMEMORY
// (14) is the code that maps to that.
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_OUTOFMEMORY = 14;
constexpr DWORD ERROR_NO_MORE_FILES = 18;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_OPEN_FAILED = 110;
constexpr DWORD ERROR_BUSY = 170;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_ALREADY_EXISTS = 183;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr DWORD ERROR_BADKEY = 1010;
constexpr DWORD ERROR_CANTOPEN = 1011;
constexpr DWORD ERROR_CANTREAD = 1012;
constexpr DWORD ERROR_CANTWRITE = 1013;
constexpr DWORD ERROR_KEY_DELETED = 1018;
constexpr DWORD ERROR_TIMEOUT = 1460;

// File attributes of find records and the shell's file calls.
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

// This is the largest DWORD, so test for it before adding a timeout to a 32-bit time, or the sum
// wraps.
constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
