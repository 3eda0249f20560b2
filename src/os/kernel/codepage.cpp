// MultiByteToWideChar, WideCharToMultiByte, GetACP: code pages 1252 (the default ANSI code page), 28591
// (Latin-1) and 65001 (UTF-8). Counts of -1 take a NUL-terminated input and count its terminator; an output
// count of 0 asks for the size needed; a short buffer fails with ERROR_INSUFFICIENT_BUFFER.
#include "os/kernel/codepage.h"

#include "os/kernel/kernel.h"
#include "os/kernel/text.h"

#include <atomic>
#include <cstring>

namespace {

// Windows-1252 at 0x80-0x9F; the five unassigned bytes map to the C1 controls of the same value, as the
// platform's converter does, so that every byte survives a round trip.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Holds a real code page, not an alias: setAnsiCodePage admits only the known ones, so resolve
// needs a single step.
std::atomic<UINT> g_ansiCodePage{CP_1252};

// Each conversion calls this once at its start and keeps the result, so a change of the device's
// code page does not affect a conversion under way. Unknown values pass through and are refused by
// isKnownCodePage.
UINT resolve(UINT codePage) {
    if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP)
        return g_ansiCodePage.load();
    return codePage;
}

// Only 0x80-0x9F of 1252 needs the table: byte 0x80 becomes U+20AC there but U+0080 in Latin-1.
// Elsewhere the byte is the code point.
char16_t singleByteToWide(UINT cp, unsigned char b) {
    if (cp == CP_1252 && b >= 0x80 && b < 0xA0)
        return kCp1252High[b - 0x80];
    return b;
}

// The byte for a UTF-16 unit in a single-byte code page, or -1 when the code page has none.
int wideToSingleByte(UINT cp, char16_t c) {
    if (cp == CP_LATIN1)
        return c < 0x100 ? c : -1;
    // Outside 0x80-0x9F, code page 1252 agrees with Unicode below 0x100. Units in that gap go to
    // the table search, which finds U+0081 at index 1 (byte 0x81) but has no entry for U+0080, so
    // that gives -1.
    if (c < 0x80 || (c >= 0xA0 && c < 0x100))
        return c;
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == c)
            return 0x80 + i;
    return -1;
}

// Strict UTF-8 validation for MB_ERR_INVALID_CHARS: the converter in text.cpp replaces what it cannot read.
bool validUtf8(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n;) {
        unsigned char b = p[i];
        std::size_t len;
        std::uint32_t c, min;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            // `min` is the smallest code point that needs this many bytes; the check after the
            // loop uses it to refuse overlong forms.
            len = 2, c = b & 0x1F, min = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3, c = b & 0x0F, min = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4, c = b & 0x07, min = 0x10000;
        } else {
            // A continuation byte without a lead byte, or a byte from 0xF8 up.
            return false;
        }
        // Must come before the loop below, which would otherwise read past the input when a
        // sequence is cut off at its end.
        if (i + len > n)
            return false;
        for (std::size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (p[i + k] & 0x3F);
        }
        // Refuses overlong forms (C0 80 decodes to 0, below 0x80), values past Unicode's end (F5
        // 80 80 80 gives 0x140000) and encoded surrogates (ED A0 80 gives 0xD800).
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

int fail(DWORD error) {
    SetLastError(error);
    return 0;
}

} // namespace

UINT GetACP() { return g_ansiCodePage.load(); }

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount, LPWSTR wide,
                        int wideCount) {
    UINT cp = resolve(codePage);
    // An input count of 0 is an error, not an empty conversion, which is why ansiToWide returns
    // early for empty text. A null output is accepted only with an output count of 0.
    if (!multiByte || multiByteCount == 0 || multiByteCount < -1 || wideCount < 0 || (wideCount > 0 && !wide) ||
        !port::isKnownCodePage(cp))
        return fail(ERROR_INVALID_PARAMETER);
    // With -1 the terminator is converted as part of the text, so "ab" gives 3. With an explicit
    // count no terminator is added, and NULs inside the input are kept.
    std::size_t n = multiByteCount == -1 ? std::strlen(multiByte) + 1 : static_cast<std::size_t>(multiByteCount);
    const auto* bytes = reinterpret_cast<const unsigned char*>(multiByte);

    std::u16string converted;
    if (cp == CP_UTF8) {
        // The flag matters only for UTF-8; in the single-byte code pages every byte has a
        // character.
        if ((flags & MB_ERR_INVALID_CHARS) && !validUtf8(bytes, n))
            return fail(ERROR_NO_UNICODE_TRANSLATION);
        converted = port::fromUtf8(std::string_view(multiByte, n));
    } else {
        converted.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            converted[i] = singleByteToWide(cp, bytes[i]);
    }
    if (converted.size() > 0x7FFFFFFF)
        return fail(ERROR_INVALID_PARAMETER);
    int needed = static_cast<int>(converted.size());
    if (wideCount == 0)
        return needed;
    // The text is converted in full before the size is compared, so a short buffer is left
    // untouched rather than partly filled.
    if (needed > wideCount)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(wide, converted.data(), converted.size() * sizeof(WCHAR));
    return needed;
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                        int multiByteCount, LPCSTR defaultChar, BOOL* usedDefaultChar) {
    UINT cp = resolve(codePage);
    // UTF-8 can encode every character, so asking for a default character, or whether one was
    // used, is an invalid argument there.
    if (!wide || wideCount == 0 || wideCount < -1 || multiByteCount < 0 || (multiByteCount > 0 && !multiByte) ||
        !port::isKnownCodePage(cp) || (cp == CP_UTF8 && (defaultChar || usedDefaultChar)))
        return fail(ERROR_INVALID_PARAMETER);
    (void)flags;
    std::size_t n = wideCount == -1 ? port::wideLength(wide) + 1 : static_cast<std::size_t>(wideCount);

    std::string converted;
    bool used = false;
    if (cp == CP_UTF8) {
        converted = port::toUtf8(std::u16string_view(wide, n));
    } else {
        // Only the first byte of `defaultChar` counts.
        char fallback = defaultChar ? *defaultChar : '?';
        converted.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            int b = wideToSingleByte(cp, wide[i]);
            if (b >= 0) {
                converted += static_cast<char>(b);
                continue;
            }
            // In 1252, "A" followed by the pair D83D DE00 becomes "A?", two bytes. A lone
            // surrogate also gets one default character.
            used = true;
            converted += fallback;
            // A surrogate pair is one character: one default character stands for both halves.
            if (wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < n && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF)
                ++i;
        }
    }
    if (converted.size() > 0x7FFFFFFF)
        return fail(ERROR_INVALID_PARAMETER);
    int needed = static_cast<int>(converted.size());
    // A size query does the whole conversion too, so it can already report whether a default
    // character was needed. When the buffer is too short, `usedDefaultChar` is not written.
    if (multiByteCount == 0) {
        if (usedDefaultChar)
            *usedDefaultChar = used ? TRUE : FALSE;
        return needed;
    }
    if (needed > multiByteCount)
        return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(multiByte, converted.data(), converted.size());
    if (usedDefaultChar)
        *usedDefaultChar = used ? TRUE : FALSE;
    return needed;
}

namespace port {

bool isKnownCodePage(UINT codePage) { return codePage == CP_1252 || codePage == CP_LATIN1 || codePage == CP_UTF8; }

// A refused value leaves the current code page in place. Aliases such as CP_OEMCP are refused as
// well.
bool setAnsiCodePage(UINT codePage) {
    if (!isKnownCodePage(codePage))
        return false;
    g_ansiCodePage.store(codePage);
    return true;
}

// The first call asks for the size and the second fills the string. The length is passed
// explicitly, so `text` needs no terminator and the result's size counts none. A failed conversion
// gives an empty string, with the reason in the last error.
std::u16string ansiToWide(std::string_view text, UINT codePage) {
    if (text.empty())
        return {};
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string out(static_cast<std::size_t>(n > 0 ? n : 0), u'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// Works in two calls like ansiToWide. It passes no default character, which UTF-8 would refuse, so
// a single-byte code page puts '?' for what it lacks: U+20AC is byte 0x80 in 1252 but '?' in
// Latin-1.
std::string wideToAnsi(std::u16string_view text, UINT codePage) {
    if (text.empty())
        return {};
    int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                            nullptr);
    return out;
}

} // namespace port
