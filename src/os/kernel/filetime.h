// File times and calendar times.
//
// Implemented: SYSTEMTIME, FileTimeToLocalFileTime, LocalFileTimeToFileTime, FileTimeToSystemTime,
// SystemTimeToFileTime. File times count 100 ns steps from 1 January 1601; local time is the host's time
// zone (TZ), with the offset that applied at that instant.
#pragma once

#include "os/kernel/types.h"

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
using LPSYSTEMTIME = SYSTEMTIME*;
using LPFILETIME = FILETIME*;

// FALSE with ERROR_INVALID_PARAMETER for a null argument or a time that the conversion would carry out of
// range (the top bit of a file time must be clear).
BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, LPFILETIME localFileTime);
BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, LPFILETIME fileTime);
BOOL FileTimeToSystemTime(const FILETIME* fileTime, LPSYSTEMTIME systemTime);
// FALSE for fields out of range (month 1-12, a day of that month, hour, minute, second, millisecond).
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, LPFILETIME fileTime);

namespace port {

// Days since 1970-01-01 of a proleptic Gregorian date, and the date of such a day.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day);
void civilFromDays(std::int64_t days, std::int64_t* year, unsigned* month, unsigned* day);
// Whether the fields name a real day and time of day (milliseconds not checked).
bool isValidCalendarTime(const SYSTEMTIME& time);

} // namespace port
