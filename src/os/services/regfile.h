// Registry text files for people: "Windows Registry Editor Version 5.00" (UTF-16LE with a byte-order mark, or
// UTF-8) and "REGEDIT4" (the device's ANSI code page).
//
// Read: [KEY] (created when missing), [-KEY] (deleted with everything below it), "name"="text" and @="text"
// with the escapes \\ and \", dword:XXXXXXXX, hex:bytes (REG_BINARY), hex(N):bytes for any type N (hex(2)
// REG_EXPAND_SZ, hex(7) REG_MULTI_SZ, hex(b) REG_QWORD ...), "name"=- (deleted), continuation lines ending in
// a backslash, and comment lines starting with ';'. Roots: HKEY_LOCAL_MACHINE (HKLM) and HKEY_CURRENT_USER
// (HKCU). In REGEDIT4 text the bytes of hex(2) and hex(7) are ANSI text, as that format writes them, and are
// stored as UTF-16 like every other text.
// Written: the 5.00 form, text values as "text" when they are plain NUL-terminated UTF-16 text and as hex(1)
// otherwise, so that what is exported imports back to the same bytes. Names with control characters, which
// a line cannot hold, are written with %XX for each such character (and %25 for a percent sign that would
// read as one); import reads these escapes and refuses raw control characters in names.
#pragma once

#include "os/kernel/types.h"

#include <string>
#include <string_view>

namespace port {

// Applies a whole file in one transaction of the store: all of it or, on the first error, none of it. The
// error names the line ("line 12: ...").
bool importRegText(std::u16string_view text, std::string* error);

// The key `subkey` of `root` (a predefined root; an empty subkey is the root itself) with every key and value
// below it, in enumeration order. Empty when the key cannot be opened.
std::u16string exportRegText(HKEY root, std::u16string_view subkey);

// The text of a registry file as read from disk: UTF-16LE after its byte-order mark, UTF-8 (a byte-order mark
// is dropped), or for a file that starts with "REGEDIT4" the device's ANSI code page.
std::u16string decodeRegBytes(std::string_view bytes);
// As above, but refusing what cannot be read exactly: UTF-16 big-endian files, and text that is not valid
// UTF-8 or UTF-16 (the error names the line).
bool decodeRegBytes(std::string_view bytes, std::u16string* text, std::string* error);

} // namespace port
