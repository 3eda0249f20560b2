// The UTF-16 printf that the program's formats use: %s (wide text), %S (8-bit text in the ANSI code page),
// %c (a wide character), %d %i %u %x %X (with l and h modifiers; l is the port's 32-bit LONG and DWORD), %%;
// flags "-" and "0", a width and, for text, a precision ("*" takes either from the arguments). Widths and
// precisions are capped at 4096 however they are given. %hs and %ls name the text width explicitly.
// A null text prints as "(null)". Unknown conversions are copied as they stand. Nothing here throws: text
// that cannot be made for lack of memory comes out empty.
#pragma once

#include "os/kernel/types.h"

#include <cstdarg>
#include <cstddef>
#include <string>

// Writes at most 1024 units including the terminator, as the platform's wsprintfW; returns the units written
// without the terminator.
int wsprintfW(LPWSTR out, LPCWSTR format, ...);
int wvsprintfW(LPWSTR out, LPCWSTR format, va_list args);
// Writes at most `count` units; returns the length, or -1 when the text did not fit (then the buffer holds
// the first `count` units without a terminator, as the platform's _snwprintf).
int _snwprintf(LPWSTR out, std::size_t count, LPCWSTR format, ...);

namespace port {

std::u16string formatW(LPCWSTR format, ...) noexcept;
std::u16string vformatW(LPCWSTR format, va_list args) noexcept;

} // namespace port
