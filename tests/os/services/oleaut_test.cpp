// File times, calendar times, variant dates and their text: the conversions that a file's date goes through
// on its way to the screen, their limits, and the locale's form of the text.
#include "os/kernel/filetime.h"
#include "os/services/oleaut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace {

// Follows a date through its forms: a 64-bit count split into the two halves of a FILETIME,
// calendar fields, a DATE in days, and finally a BSTR. Each stage is checked with exact values and
// with input beyond its range, and the first two are also converted back. The local time test
// changes the process's TZ and puts it back at the end. The text test runs only where the host
// formats dates as the C locale does. Strings returned by the calls belong to the test, which
// frees them.
FILETIME fileTime(std::uint64_t v) {
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}

TEST(FileTime, CalendarConversionsRoundTripAndRefuseWhatCannotBeHeld) {
    struct Case {
        // Steps of 100 nanoseconds since the start of 1601, ten million to a second;
        // 116444736000000000 steps are 134774 days, which gives 1970-01-01.
        std::uint64_t steps;
        // weekday counts from Sunday as 0, so the Monday that opens 1601 is 1 and the Thursday
        // that opens 1970 is 4.
        WORD year, month, day, weekday, hour, minute, second, ms;
    };
    for (const Case& c :
         {Case{0, 1601, 1, 1, 1, 0, 0, 0, 0}, Case{116444736000000000ull, 1970, 1, 1, 4, 0, 0, 0, 0},
          // 2024-02-29 13:45:30.250, a leap day
          Case{133536879302500000ull, 2024, 2, 29, 4, 13, 45, 30, 250}}) {
        SYSTEMTIME st{};
        const FILETIME ft = fileTime(c.steps);
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st)) << c.steps;
        EXPECT_EQ(st.wYear, c.year);
        EXPECT_EQ(st.wMonth, c.month);
        EXPECT_EQ(st.wDay, c.day);
        EXPECT_EQ(st.wDayOfWeek, c.weekday);
        EXPECT_EQ(st.wHour, c.hour);
        EXPECT_EQ(st.wMinute, c.minute);
        EXPECT_EQ(st.wSecond, c.second);
        EXPECT_EQ(st.wMilliseconds, c.ms);
        FILETIME back{};
        ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
        // The way back can be exact because every case is a whole number of milliseconds, the
        // finest unit SYSTEMTIME holds: 2500000 of the leap day's steps are its 250 ms.
        EXPECT_EQ(back.dwLowDateTime, ft.dwLowDateTime);
        EXPECT_EQ(back.dwHighDateTime, ft.dwHighDateTime);
    }
    SYSTEMTIME st{};
    // The smallest count with the top bit set, which would be negative as a signed 64-bit number;
    // both conversions must refuse it.
    const FILETIME tooBig = fileTime(0x8000000000000000ull);
    EXPECT_FALSE(FileTimeToSystemTime(&tooBig, &st));
    FILETIME out{};
    EXPECT_FALSE(FileTimeToLocalFileTime(&tooBig, &out));
    // The third field of SYSTEMTIME is the weekday and the fourth the day, so this is 29 February
    // 2023, a day that year lacks.
    const SYSTEMTIME notADay{2023, 2, 0, 29, 0, 0, 0, 0};
    EXPECT_FALSE(SystemTimeToFileTime(&notADay, &out));
}

TEST(FileTime, LocalTimeIsTheHostZonesOffsetAtThatInstant) {
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the text that getenv points to; afterwards saved only
    // tells whether TZ was set.
    const std::string before = saved ? saved : "";
    // POSIX writes offsets west of Greenwich as positive, so CET-1 is one hour ahead of UTC.
    // Summer time runs from the last Sunday in March to the last in October. Spelling the rule out
    // avoids depending on the host's zone files.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    // 2024-01-15 12:00 UTC is 13:00 in winter, 2024-07-15 12:00 UTC 14:00 in summer.
    for (const auto& [utc, hour] :
         {std::pair{133497936000000000ull, 13}, std::pair{133655184000000000ull, 14}}) {
        const FILETIME ft = fileTime(utc);
        FILETIME local{};
        SYSTEMTIME st{};
        ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
        ASSERT_TRUE(FileTimeToSystemTime(&local, &st));
        EXPECT_EQ(st.wHour, hour);
    }
    if (saved)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");
    // The C library has to read TZ again, or later tests in this process could keep the zone set
    // above.
    tzset();
}

TEST(VariantDate, DaysCountFromTheEndOf1899AndTheRangeIsKept) {
    SYSTEMTIME noon{1900, 1, 0, 1, 12, 0, 0, 0};
    DATE date = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&noon, &date));
    // Day 0 is 1899-12-30, which makes 1900-01-01 day 2, and noon adds half a day.
    EXPECT_DOUBLE_EQ(date, 2.5);
    SYSTEMTIME back{};
    ASSERT_TRUE(VariantTimeToSystemTime(date, &back));
    EXPECT_EQ(back.wYear, 1900);
    EXPECT_EQ(back.wDay, 1);
    EXPECT_EQ(back.wHour, 12);

    // Before the epoch the fraction still counts forward from midnight: 1899-12-29 06:00 is -1.25.
    SYSTEMTIME early{1899, 12, 0, 29, 6, 0, 0, 0};
    ASSERT_TRUE(SystemTimeToVariantTime(&early, &date));
    // The whole part -1 names the day and .25 the time, whatever the sign; simply adding them
    // would give -0.75.
    EXPECT_DOUBLE_EQ(date, -1.25);

    // Year 99 is meant literally, not as 1999, and lies just below the first year a DATE can hold,
    // 100.
    SYSTEMTIME tooEarly{99, 12, 0, 31, 0, 0, 0, 0};
    EXPECT_FALSE(SystemTimeToVariantTime(&tooEarly, &date));
    BSTR text = nullptr;
    EXPECT_EQ(VarBstrFromDate(1e9, LANG_USER_DEFAULT, 0, &text), DISP_E_OVERFLOW);
    // On failure there is no string to free.
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(VarBstrFromDate(2.5, LANG_USER_DEFAULT, 0, nullptr), E_INVALIDARG);
}

TEST(VariantDate, TextIsTheLocalesDateAndTimeForm) {
    // The texts below are the C locale's forms; under another LC_TIME the locale's own apply.
    locale_t host = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    // The null check comes first because newlocale can fail, and nl_langinfo_l needs a valid
    // locale. A failure counts as not the C form and leads to the skip.
    const bool cForm = host && std::string(::nl_langinfo_l(D_T_FMT, host)) == "%a %b %e %H:%M:%S %Y" &&
                       std::string(::nl_langinfo_l(D_FMT, host)) == "%m/%d/%y";
    if (host)
        ::freelocale(host);
    if (!cForm)
        GTEST_SKIP() << "the host's LC_TIME is not the C locale's";
    SYSTEMTIME st{2026, 12, 0, 26, 11, 22, 31, 0};
    DATE date = 0;
    ASSERT_TRUE(SystemTimeToVariantTime(&st, &date));
    struct Case {
        DATE date;
        const char16_t* text;
    };
    // What is printed depends on the value: a whole number has no time and gives only the date,
    // while 0.5 falls on day 0 and gives only the time.
    for (const Case& c :
         {Case{date, u"12/26/26 11:22:31"}, Case{std::trunc(date), u"12/26/26"}, Case{0.5, u"12:00:00"}}) {
        BSTR text = nullptr;
        ASSERT_EQ(VarBstrFromDate(c.date, LANG_USER_DEFAULT, 0, &text), S_OK);
        EXPECT_EQ(port::fromBstr(text), c.text);
        EXPECT_EQ(SysStringLen(text), std::u16string(c.text).size());
        SysFreeString(text);
    }
}

TEST(Bstr, KeepsItsLengthAndEmbeddedNuls) {
    const char16_t withNul[] = {u'a', 0, u'b'};
    // The length is passed explicitly, since a scan for the terminator would stop after the first
    // character.
    BSTR s = SysAllocStringLen(withNul, 3);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(port::fromBstr(s), std::u16string(withNul, 3));
    // The source array has just three elements, so this terminator was added by the allocation; it
    // is not counted in the length.
    EXPECT_EQ(s[3], 0);
    SysFreeString(s);
    // Null stands for an absent string throughout: it allocates nothing, has length 0 and may be
    // freed.
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    SysFreeString(nullptr);
}

} // namespace
