// Counted texts and variant dates (oleaut.h).
#include "os/services/oleaut.h"

#include "os/kernel/text.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <locale.h>

namespace {

// The length in bytes sits in the four bytes before the text, as on the platform.
BSTR allocate(const WCHAR* text, UINT length) {
    // The block holds the count, the characters and one terminator: a length of 3 asks for 4 + 4 *
    // 2 = 12 bytes.
    auto* block =
        static_cast<std::uint8_t*>(std::malloc(sizeof(std::uint32_t) + (length + 1) * sizeof(WCHAR)));
    if (!block)
        return nullptr;
    // The count leaves the terminator out: three characters are stored as 6.
    const std::uint32_t bytes = length * static_cast<std::uint32_t>(sizeof(WCHAR));
    std::memcpy(block, &bytes, sizeof(bytes));
    // Callers get a pointer just past the count, so SysStringLen and SysFreeString step back four
    // bytes to reach it. A pointer that did not come from here must not be given to them.
    auto* chars = reinterpret_cast<WCHAR*>(block + sizeof(std::uint32_t));
    if (text)
        std::memcpy(chars, text, length * sizeof(WCHAR));
    else
        std::memset(chars, 0, length * sizeof(WCHAR));
    chars[length] = 0;
    return chars;
}

// Days of 1899-12-30 counted from 1970-01-01 are -25569.
constexpr double kVariantEpochOffset = 25569.0;

// Variant dates of 1 January 100 and 31 December 9999.
constexpr double kMinDate = -657434.0;
// The last moment lies within the final second: 0.99999 * 86400 is about 86399.1, which rounds to
// 23:59:59 and so cannot carry into the year 10000.
constexpr double kMaxDate = 2958465.99999;

locale_t timeLocale() {
    // Built once, on first use, and kept for the life of the process, so a later change of the
    // environment has no effect. It can still be null when both calls fail, which VarBstrFromDate
    // allows for.
    static locale_t locale = [] {
        locale_t l = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
        return l ? l : ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    }();
    return locale;
}

} // namespace

BSTR SysAllocString(const WCHAR* text) {
    // An empty text still gets a block, with a count of 0; only a null text or a failed allocation
    // gives null.
    return text ? allocate(text, static_cast<UINT>(port::wideLength(text))) : nullptr;
}

BSTR SysAllocStringLen(const WCHAR* text, UINT length) {
    // A null text gives `length` zeroed characters for the caller to fill, and NULs inside a given
    // text are copied like other characters.
    return allocate(text, length);
}

void SysFreeString(BSTR text) {
    if (text)
        std::free(reinterpret_cast<std::uint8_t*>(text) - sizeof(std::uint32_t));
}

UINT SysStringLen(BSTR text) {
    if (!text)
        return 0;
    std::uint32_t bytes = 0;
    // The stored count is read instead of searching for a NUL, so a text with NULs inside reports
    // its full length.
    std::memcpy(&bytes, reinterpret_cast<std::uint8_t*>(text) - sizeof(std::uint32_t), sizeof(bytes));
    return bytes / static_cast<UINT>(sizeof(WCHAR));
}

INT SystemTimeToVariantTime(LPSYSTEMTIME systemTime, DATE* variantTime) {
    if (!systemTime || !variantTime)
        return FALSE;
    const SYSTEMTIME& st = *systemTime;
    if (st.wYear < 100 || st.wYear > 9999 || !port::isValidCalendarTime(st))
        return FALSE;
    // The fraction is added away from zero. 29 December 1899 at 06:00 is day -25570 + 25569 = -1,
    // and -1 - 0.25 gives -1.25.
    const double days =
        static_cast<double>(port::daysFromCivil(st.wYear, st.wMonth, st.wDay)) + kVariantEpochOffset;
    // The platform drops the milliseconds.
    const double fraction = (st.wHour * 3600.0 + st.wMinute * 60.0 + st.wSecond) / 86400.0;
    *variantTime = days >= 0 ? days + fraction : days - fraction;
    return TRUE;
}

INT VariantTimeToSystemTime(DATE variantTime, LPSYSTEMTIME systemTime) {
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // too.
    if (!systemTime || !(variantTime >= kMinDate && variantTime <= kMaxDate))
        return FALSE;
    double whole = std::trunc(variantTime);
    // The sign belongs to the day alone: -1.25 splits into day -1 and 0.25, which is 06:00.
    double fraction = std::fabs(variantTime - whole);
    std::int64_t seconds = std::llround(fraction * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += variantTime >= 0 ? 1 : -1;
    }
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    const std::int64_t unixDays =
        static_cast<std::int64_t>(whole) - static_cast<std::int64_t>(kVariantEpochOffset);
    port::civilFromDays(unixDays, &year, &month, &day);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    // Day 0, 1 January 1970, was a Thursday (4). The remainder runs from -6 to 6, so 4 + 7 keeps
    // the sum positive: day -1 gives 10 % 7 = 3, a Wednesday.
    st.wDayOfWeek = static_cast<WORD>((((unixDays % 7) + 11) % 7));
    st.wHour = static_cast<WORD>(seconds / 3600);
    st.wMinute = static_cast<WORD>(seconds / 60 % 60);
    st.wSecond = static_cast<WORD>(seconds % 60);
    *systemTime = st;
    return TRUE;
}

HRESULT VarBstrFromDate(DATE date, LCID, ULONG, BSTR* out) {
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    SYSTEMTIME st{};
    if (!VariantTimeToSystemTime(date, &st))
        return DISP_E_OVERFLOW;
    std::tm tm{};
    tm.tm_year = st.wYear - 1900;
    tm.tm_mon = st.wMonth - 1;
    tm.tm_mday = st.wDay;
    tm.tm_wday = st.wDayOfWeek;
    tm.tm_hour = st.wHour;
    tm.tm_min = st.wMinute;
    tm.tm_sec = st.wSecond;
    tm.tm_isdst = -1;
    const bool hasTime = st.wHour != 0 || st.wMinute != 0 || st.wSecond != 0;
    // 0.5 shows the time alone, 2.5 both parts and 2.0 the date alone. Exactly 0 has no time of
    // day and so takes "%x".
    const char* format = std::trunc(date) == 0 && hasTime ? "%X" : (hasTime ? "%x %X" : "%x");
    char text[256] = {};
    const locale_t locale = timeLocale();
    const std::size_t length = locale ? ::strftime_l(text, sizeof(text), format, &tm, locale)
                                      : std::strftime(text, sizeof(text), format, &tm);
    const std::u16string wide = port::fromUtf8(std::string_view(text, length));
    *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

namespace port {

std::u16string fromBstr(BSTR text) {
    // Built from the count, so NULs inside the text are kept.
    return text ? std::u16string(text, SysStringLen(text)) : std::u16string();
}

} // namespace port
