// Rules of text that the device's services check at their borders: names without control characters,
// UTF-16 without lone surrogates, and UTF-8 that decodes exactly.
#pragma once

#include "os/kernel/codepage.h"

#include <cstddef>
#include <string_view>

namespace port::text_rules {

// A control character (C0 or DEL) would break the line-based formats that names travel in.
inline bool isControl(char16_t c) {
    return c < 0x20 || c == 0x7F;
}

inline bool hasControl(std::u16string_view text) {
    for (char16_t c : text)
        if (isControl(c))
            return true;
    return false;
}

// The offset of the first lone surrogate, or npos when the text is valid UTF-16.
inline std::size_t loneSurrogate(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            return i;
    }
    return std::u16string_view::npos;
}

// The line (from 1) of the first bytes that are not well-formed UTF-8, or 0 when all of it is UTF-8. A line
// break never falls inside a UTF-8 sequence, so each line is checked on its own by the strict converter.
inline std::size_t invalidUtf8Line(std::string_view bytes) {
    std::size_t line = 1;
    for (std::size_t start = 0; start < bytes.size(); ++line) {
        std::size_t end = bytes.find('\n', start);
        if (end == bytes.npos)
            end = bytes.size();
        if (end > start && MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + start,
                                               static_cast<int>(end - start), nullptr, 0) == 0)
            return line;
        start = end + 1;
    }
    return 0;
}

// The line (from 1) on which an offset stands.
template <typename Char> std::size_t lineAt(std::basic_string_view<Char> text, std::size_t offset) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i)
        if (text[i] == Char('\n'))
            ++line;
    return line;
}

} // namespace port::text_rules
