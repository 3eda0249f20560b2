// UTF-16 text helpers for C++ code on both sides of the port: conversion to and from UTF-8 (lone surrogates
// and malformed bytes become U+FFFD), and the NUL-terminated wide-string basics.
#pragma once

#include "os/kernel/types.h"

#include <string>
#include <string_view>

namespace port {

std::string toUtf8(std::u16string_view text);
std::u16string fromUtf8(std::string_view text);

// Length of a NUL-terminated wide string; 0 for null.
std::size_t wideLength(const WCHAR* s);
// Case-insensitive comparison of UTF-16 text, folding the Latin letters (ASCII and Latin-1) as the platform's
// ordinal-ignore-case comparison does for the names that the port compares.
int compareNoCase(std::u16string_view a, std::u16string_view b);
bool equalsNoCase(std::u16string_view a, std::u16string_view b);
WCHAR foldCase(WCHAR c);

} // namespace port
