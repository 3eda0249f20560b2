// loadFile, openFileOrExit, looksLikeWideText and the conversions of 8-bit file text (UTF-8 and
// Windows-1252, the ANSI code page of the device) to UTF-16.
#include "xml/xml_file.h"

#include "xml/xml_node.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace {

// Windows-1252 bytes 0x80-0x9F; the five unassigned ones map to the C1 control of the same value, as the
// platform's conversion does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Each byte becomes exactly one unit, so this conversion cannot fail. Only 0x80 to 0x9F go through
// the table: 0x80 becomes 0x20AC, while 0xE9 stays 0x00E9.
void fromAnsi(const unsigned char* p, std::size_t n, std::u16string& out) {
    out.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char b = p[i];
        out[i] = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : static_cast<char16_t>(b);
    }
}

// Strict UTF-8: overlong forms, surrogates, values beyond U+10FFFF and cut sequences fail the conversion.
bool fromUtf8(const unsigned char* p, std::size_t n, std::u16string& out) {
    out.clear();
    // UTF-16 never needs more units than UTF-8 has bytes (four bytes make at most two units), so
    // the pushes below do not reallocate.
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int extra;
        std::uint32_t value;
        std::uint32_t minimum;
        // The top bits of the first byte tell how many bytes follow. minimum is the smallest value
        // that needs this length, which exposes overlong forms: C0 80 decodes to 0, below 0x80,
        // and is refused.
        if ((b & 0xE0) == 0xC0) {
            extra = 1;
            value = b & 0x1F;
            minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            extra = 2;
            value = b & 0x0F;
            minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            extra = 3;
            value = b & 0x07;
            minimum = 0x10000;
        } else {
            // Either a continuation byte where a sequence should start, or a byte from 0xF8 up,
            // which starts none.
            return false;
        }
        // n - i includes the first byte, so it must exceed extra. E2 82 at the end of the input
        // has 2 bytes left with extra 2, and fails before anything past the end is read.
        if (n - i <= static_cast<std::size_t>(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            unsigned char c = p[i + static_cast<std::size_t>(k)];
            if ((c & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
            value = (value << 6) | (c & 0x3F);
        }
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        if (value >= 0x10000) {
            value -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (value >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (value & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(value));
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return true;
}

void fromUtf16le(const unsigned char* p, std::size_t n, std::u16string& out) {
    // An odd last byte pairs with a zero byte, as in a buffer that ends in zeros.
    out.resize((n + 1) / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        unsigned lo = p[2 * i];
        unsigned hi = 2 * i + 1 < n ? p[2 * i + 1] : 0;
        // The unit is put together from its two bytes, so the result does not depend on the byte
        // order of the machine or on the alignment of p.
        out[i] = static_cast<char16_t>(lo | (hi << 8));
    }
}

// Appends to what out already holds; a null s adds nothing.
void appendUtf8(std::string& out, const XmlChar* s) {
    if (s == nullptr)
        return;
    for (; *s != 0; ++s) {
        std::uint32_t c = *s;
        // Reading s[1] is within bounds because s[0] is not the terminator; at worst s[1] is, and
        // it fails the range test.
        if (c >= 0xD800 && c <= 0xDBFF && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[1] - 0xDC00);
            // Steps over the low half of the pair; the loop's own step then passes the high half.
            ++s;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner has no UTF-8 form, so the replacement character is
            // written and the conversion never fails.
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // 0xE9, for example, becomes C3 A9: the upper bits 3 go into the first byte, the lower
            // six bits 0x29 into the second.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
}

// Reads a whole file; false when it cannot be opened as a file.
bool readFile(const char* path, std::vector<unsigned char>& bytes) {
    std::error_code ec;
    // Opening a directory for reading can succeed on some systems, so it is ruled out first. With
    // the error code no exception is thrown, and a path that cannot be examined is left for fopen
    // to refuse.
    if (std::filesystem::is_directory(path, ec))
        return false;
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        return false;
    // Read in blocks rather than trusting a size from seeking, which a pipe or a special file does not have.
    unsigned char block[65536];
    for (;;) {
        std::size_t n = std::fread(block, 1, sizeof(block), file);
        bytes.insert(bytes.end(), block, block + n);
        if (n < sizeof(block))
            break;
    }
    std::fclose(file);
    return true;
}

} // namespace

bool looksLikeWideText(const void* bytes, std::size_t byteCount) {
    if (bytes == nullptr || byteCount < 2 || byteCount % 2 != 0)
        return false;
    const auto* p = static_cast<const unsigned char*>(bytes);
    // At most the first 256 units are examined, so the cost does not grow with the file.
    std::size_t m = std::min<std::size_t>(256, byteCount / 2);
    std::size_t low = 0;
    for (std::size_t i = 0; i < m; ++i) {
        unsigned unit = p[2 * i] | (unsigned(p[2 * i + 1]) << 8);
        if (i == 0 && (unit == 0xFEFF || unit == 0xFFFE))
            return true;
        // A zero unit is taken as proof of wide text at once, whatever the units before it were.
        if (unit == 0)
            return true;
        if (unit < 256)
            ++low;
    }
    // Latin text in UTF-16 has mostly units below 256, whereas two 8-bit characters read as one
    // unit are large: "<a" gives 0x613C. Exactly half is not enough.
    return low > m / 2;
}

XmlError decodeXmlFileBytes(const void* bytes, std::size_t byteCount, std::u16string& text) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    if (p == nullptr)
        byteCount = 0;
    const XmlOptions options = xmlOptions();
    // Without guessing, all input is taken as little-endian UTF-16, and a byte order mark stays in
    // the text as its first unit.
    if (!options.guessWideText) {
        fromUtf16le(p, byteCount, text);
        return XmlNoError;
    }
    if (looksLikeWideText(p, byteCount)) {
        // Both bytes exist, since looksLikeWideText accepts nothing shorter than 2 bytes.
        if (p[0] == 0xFF && p[1] == 0xFE) {
            p += 2;
            byteCount -= 2;
        }
        fromUtf16le(p, byteCount, text);
        return XmlNoError;
    }
    // The UTF-8 mark is dropped before the encoding is chosen, so it does not show up as three
    // characters in ANSI text either.
    if (byteCount >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        p += 3;
        byteCount -= 3;
    }
    // Only the value 1 selects UTF-8; any other setting reads the bytes as Windows-1252.
    if (options.characterEncoding != 1) {
        fromAnsi(p, byteCount, text);
        return XmlNoError;
    }
    if (!fromUtf8(p, byteCount, text)) {
        // fromUtf8 leaves what it converted before the bad sequence, so the partial text is
        // removed.
        text.clear();
        return XmlErrConversion;
    }
    return XmlNoError;
}

bool xmlUtf8ToWide(const char* text, std::size_t length, std::u16string& wide) {
    // A null text counts as empty: the result is true with wide empty.
    if (text == nullptr)
        length = 0;
    if (fromUtf8(reinterpret_cast<const unsigned char*>(text), length, wide))
        return true;
    wide.clear();
    return false;
}

std::string xmlPathToUtf8(const XmlChar* path) {
    std::string out;
    appendUtf8(out, path);
    return out;
}

XmlNodeRef XmlNodeRef::loadFile(const XmlChar* path, const XmlChar* rootName, XmlParseReport* report) {
    std::string narrow = xmlPathToUtf8(path);
    // A null path is passed on as null, not as the empty string it was converted to, so that the
    // other overload reports it as a file not found.
    return loadFile(path != nullptr ? narrow.c_str() : nullptr, rootName, report);
}

XmlNodeRef XmlNodeRef::loadFile(const char* path, const XmlChar* rootName, XmlParseReport* report) {
    XmlParseReport local;
    // The local report stands in when the caller wants none, so the steps below can write to r
    // unconditionally.
    XmlParseReport& r = report != nullptr ? *report : local;
    // The position is cleared first, so a failure before parsing does not carry a line and column
    // left from an earlier use of the report.
    r.line = 0;
    r.column = 0;
    std::vector<unsigned char> bytes;
    if (path == nullptr || !readFile(path, bytes)) {
        r.code = XmlErrFileNotFound;
        return {};
    }
    if (bytes.empty()) {
        r.code = XmlErrNoXmlData;
        return {};
    }
    std::u16string text;
    XmlError code = decodeXmlFileBytes(bytes.data(), bytes.size(), text);
    if (code != XmlNoError) {
        r.code = code;
        return {};
    }
    bytes = {};
    return parseText(text.c_str(), rootName, &r);
}

std::string xmlOpenFileMessage(const XmlChar* path, const XmlParseReport& report, const XmlChar* rootName) {
    std::string message = "XML Parsing error inside file '";
    appendUtf8(message, path);
    message += "'.\n";
    appendUtf8(message, xmlErrorText(report.code));
    message +=
        "\nAt line " + std::to_string(report.line) + ", column " + std::to_string(report.column) + ".\n";
    // The expected root name is added for this code alone; other errors are described by their
    // text and position.
    if (report.code == XmlErrFirstTagNotFound) {
        message += "First Tag should be '";
        appendUtf8(message, rootName);
        message += "'.\n";
    }
    // At most 2000 characters, counted as UTF-8 sequences so that the cut never splits one.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < message.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a sequence and are not counted. The cut falls on the
        // first byte of sequence 2001, which leaves exactly 2000 whole ones.
        if ((static_cast<unsigned char>(message[i]) & 0xC0) != 0x80 && ++characters > 2000) {
            message.resize(i);
            break;
        }
    }
    return message;
}

XmlNodeRef XmlNodeRef::openFileOrExit(const XmlChar* path, const XmlChar* rootName) {
    XmlParseReport report;
    XmlNodeRef result = loadFile(path, rootName, &report);
    // The report's code decides, not whether the node is empty. On an error the message goes to
    // standard output and the program ends with status 255, so callers get a result only after a
    // load without error.
    if (report.code != XmlNoError) {
        std::string message = xmlOpenFileMessage(path, report, rootName);
        std::fwrite(message.data(), 1, message.size(), stdout);
        std::fflush(stdout);
        std::exit(255);
    }
    return result;
}

XmlNodeRef XmlNodeRef::openFileOrExit(const char* path, const XmlChar* rootName) {
    std::u16string wide;
    if (path != nullptr) {
        // The message names the file as given: as UTF-8, or byte for byte where it is not.
        const auto* bytes = reinterpret_cast<const unsigned char*>(path);
        std::size_t n = std::char_traits<char>::length(path);
        // assign replaces whatever fromUtf8 had converted before it failed. Each byte becomes the
        // unit of the same value, so 0xE9 is shown as U+00E9.
        if (!fromUtf8(bytes, n, wide))
            wide.assign(bytes, bytes + n);
    }
    XmlParseReport report;
    // The file is opened with the path's original bytes; wide serves only the message. A path that
    // is not UTF-8 can therefore still be loaded, and a null one is reported with an empty name.
    XmlNodeRef result = loadFile(path, rootName, &report);
    if (report.code != XmlNoError) {
        std::string message = xmlOpenFileMessage(wide.c_str(), report, rootName);
        std::fwrite(message.data(), 1, message.size(), stdout);
        std::fflush(stdout);
        std::exit(255);
    }
    return result;
}
