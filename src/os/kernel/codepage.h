// Code pages: the device's ANSI code page (Windows-1252 unless the device sets another) and UTF-8, for
// MultiByteToWideChar and WideCharToMultiByte with the platform's argument rules and results.
#pragma once

#include "os/kernel/types.h"

#include <string>
#include <string_view>

constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_1252 = 1252;
constexpr UINT CP_LATIN1 = 28591;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x08;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wide,
                        int wideCount);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                        int multiByteCount, LPCSTR defaultChar, BOOL* usedDefaultChar);
UINT GetACP();

namespace port {

// Sets the device's ANSI code page (1252, 28591 or 65001); false for a code page the port does not have.
bool setAnsiCodePage(UINT codePage);
bool isKnownCodePage(UINT codePage);

// Whole-string conversions for C++ code; CP_ACP means the device's ANSI code page.
std::u16string ansiToWide(std::string_view text, UINT codePage = CP_ACP);
std::string wideToAnsi(std::u16string_view text, UINT codePage = CP_ACP);

} // namespace port
