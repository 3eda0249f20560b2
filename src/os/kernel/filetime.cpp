// File-time and calendar conversions (filetime.h).
#include "os/kernel/filetime.h"

#include "os/kernel/kernel.h"

#include <cstdint>
#include <ctime>

namespace {

// File times count in 100 ns steps, so both constants are in that unit, whereas the epoch offset
// below is in whole seconds and has to be scaled before the two are mixed.
constexpr std::int64_t kStepsPerSecond = 10000000;
constexpr std::int64_t kStepsPerDay = kStepsPerSecond * 86400;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochSeconds = 11644473600;

std::uint64_t valueOf(const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

FILETIME fileTimeOf(std::uint64_t v) {
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

// Sets the last error and yields FALSE in one expression, so each caller can reject its input
// before it has written to the output.
BOOL invalid() {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

// The host's offset from UTC, in seconds, at the UTC instant `unixSeconds`.
std::int64_t offsetAt(std::int64_t unixSeconds) {
    // If the host cannot break the instant down, the offset counts as zero and the time passes
    // through unshifted.
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (!localtime_r(&t, &local))
        return 0;
    return local.tm_gmtoff;
}

// `direction` is 1 to add the host's offset (UTC to local) and -1 to subtract it.
BOOL shifted(const FILETIME* in, LPFILETIME out, int direction) {
    if (!in || !out)
        return invalid();
    const std::uint64_t v = valueOf(*in);
    // With the top bit clear, the value fits a signed 64-bit integer, which the signed shift below
    // relies on.
    if (v >> 63)
        return invalid();
    const std::int64_t unixSeconds = static_cast<std::int64_t>(v / kStepsPerSecond) - kUnixEpochSeconds;
    const std::int64_t shift = direction * offsetAt(unixSeconds) * kStepsPerSecond;
    const std::int64_t result = static_cast<std::int64_t>(v) + shift;
    // A shift can reach back before 1601: an input of 0 with an offset of -5 hours gives
    // -180000000000 steps, which a file time cannot hold.
    if (result < 0)
        return invalid();
    *out = fileTimeOf(static_cast<std::uint64_t>(result));
    return TRUE;
}

} // namespace

namespace port {

std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as months 10 and 11 of the previous year, which puts the leap day
    // last. 1970-01-01 becomes year 1969, era 4, year of era 369, day of year 306, day of era
    // 135080; 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    // Division truncates towards zero, so negative years are moved down first to get the floor and
    // keep `yoe` within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, std::int64_t* y, unsigned* m, unsigned* d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes the leap days out before dividing by 365. On the era's last day, 146096, the final
    // term makes it 145999 / 365 = 399; without it the result would be 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2);
}

bool isValidCalendarTime(const SYSTEMTIME& st) {
    static constexpr unsigned kMonthDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (st.wYear % 4 == 0 && st.wYear % 100 != 0) || st.wYear % 400 == 0;
    // The month range is tested first because it guards the table index.
    return st.wMonth >= 1 && st.wMonth <= 12 && st.wDay >= 1 && st.wDay <= kMonthDays[st.wMonth - 1] &&
           !(st.wMonth == 2 && st.wDay == 29 && !leap) && st.wHour <= 23 && st.wMinute <= 59 &&
           st.wSecond <= 59;
}

} // namespace port

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime) {
    return shifted(fileTime, localFileTime, 1);
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime) {
    return shifted(localFileTime, fileTime, -1);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime) {
    if (!fileTime || !systemTime)
        return invalid();
    const std::uint64_t v = valueOf(*fileTime);
    if (v >> 63)
        return invalid();
    const std::int64_t days = static_cast<std::int64_t>(v / kStepsPerDay);
    const std::int64_t rest = static_cast<std::int64_t>(v % kStepsPerDay);
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    // Negative before 1970, hence the 11 (4 + 7) in the weekday formula: 1601-01-01 is day
    // -134774, remainder -3, giving 8 % 7 = 1, Monday.
    const std::int64_t unixDays = days - kUnixEpochSeconds / 86400;
    port::civilFromDays(unixDays, &year, &month, &day);
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    // 1970-01-01 was a Thursday (4).
    st.wDayOfWeek = static_cast<WORD>(((unixDays % 7) + 11) % 7);
    st.wHour = static_cast<WORD>(rest / (kStepsPerSecond * 3600));
    st.wMinute = static_cast<WORD>(rest / (kStepsPerSecond * 60) % 60);
    st.wSecond = static_cast<WORD>(rest / kStepsPerSecond % 60);
    // Steps below a millisecond are dropped, so converting back can give a slightly earlier file
    // time.
    st.wMilliseconds = static_cast<WORD>(rest / 10000 % 1000);
    *systemTime = st;
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime) {
    if (!systemTime || !fileTime)
        return invalid();
    const SYSTEMTIME& st = *systemTime;
    // Year 30827 is the last one that fits completely below 2^63 steps. The given weekday is not
    // looked at.
    if (st.wYear < 1601 || st.wYear > 30827 || !port::isValidCalendarTime(st) || st.wMilliseconds > 999)
        return invalid();
    const std::int64_t days = port::daysFromCivil(st.wYear, st.wMonth, st.wDay) + kUnixEpochSeconds / 86400;
    const std::int64_t steps =
        days * kStepsPerDay +
        (static_cast<std::int64_t>(st.wHour) * 3600 + st.wMinute * 60 + st.wSecond) * kStepsPerSecond +
        static_cast<std::int64_t>(st.wMilliseconds) * 10000;
    *fileTime = fileTimeOf(static_cast<std::uint64_t>(steps));
    return TRUE;
}
