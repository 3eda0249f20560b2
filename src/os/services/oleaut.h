// Automation texts and dates: the counted texts that component-model interfaces hand out, and variant dates.
//
// Implemented: BSTR with SysAllocString, SysAllocStringLen, SysFreeString, SysStringLen;
// SystemTimeToVariantTime, VariantTimeToSystemTime; VarBstrFromDate for the user's default locale.
//
// A variant date counts days from 30 December 1899, the time of day as the fraction (for dates before it the
// fraction still counts forward from midnight). Years 100 to 9999 can be held. VarBstrFromDate writes the
// locale's own date and time form, the host's LC_TIME ("C" when that is not set or not installed); a date
// without a time of day shows as the date alone, and the date 0 as the time alone, as on the device.
#pragma once

#include "os/kernel/filetime.h"
#include "os/kernel/types.h"

#include <string>

using BSTR = WCHAR*;
using DATE = double;

constexpr LCID LANG_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr HRESULT DISP_E_TYPEMISMATCH = hresult(0x80020005);
constexpr HRESULT DISP_E_OVERFLOW = hresult(0x8002000A);

// A copy of the text with its length kept before it; null for a null text or when memory runs out.
BSTR SysAllocString(const WCHAR* text);
BSTR SysAllocStringLen(const WCHAR* text, UINT length);
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);

// TRUE on success, FALSE for a time outside the years 100 to 9999 or a bad field.
INT SystemTimeToVariantTime(LPSYSTEMTIME systemTime, DATE* variantTime);
INT VariantTimeToSystemTime(DATE variantTime, LPSYSTEMTIME systemTime);
// S_OK with *out owned by the caller; E_INVALIDARG for a null out, DISP_E_OVERFLOW for a date out of range.
HRESULT VarBstrFromDate(DATE date, LCID locale, ULONG flags, BSTR* out);

namespace port {

// A BSTR as a string (empty for null).
std::u16string fromBstr(BSTR text);

} // namespace port
