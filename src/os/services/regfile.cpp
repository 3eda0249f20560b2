// Registry text files: reading them into the store in one transaction, and writing a key's tree out.
#include "os/services/regfile.h"

#include "os/kernel/codepage.h"
#include "os/kernel/text.h"
#include "os/services/csp_tree_reader.h"
#include "os/services/device.h"
#include "os/services/hex.h"
#include "os/services/registry.h"
#include "os/services/store.h"
#include "os/services/text_rules.h"

#include <sqlite3.h>

#include <cstdio>
#include <mutex>
#include <vector>

namespace port {

namespace {

constexpr std::u16string_view kHeader5 = u"Windows Registry Editor Version 5.00";
// Selects the older form, whose hex-coded texts are in the ANSI code page. The export writes only
// the version 5 header.
constexpr std::u16string_view kHeader4 = u"REGEDIT4";

bool isSpace(WCHAR c) {
    return c == u' ' || c == u'\t';
}

std::u16string_view trimLeft(std::u16string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    return s;
}

// The result is a view into the same characters, so it lasts only as long as the text it was cut
// from.
std::u16string_view trim(std::u16string_view s) {
    s = trimLeft(s);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Ends a line at CR LF, a lone CR or a lone LF. Empty lines are kept, so that an index plus one is
// the line number in the file: "a\r\n\r\nb" gives "a", "" and "b". The views point into `text`.
std::vector<std::u16string_view> splitLines(std::u16string_view text) {
    std::vector<std::u16string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' || text[i] == u'\r') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

bool parseHexNumber(std::u16string_view s, std::size_t maxDigits, std::uint64_t* out) {
    // The digit limit also keeps the shift below from overflowing: callers pass 2 or 8, well
    // inside 64 bits. On failure `out` is not touched.
    if (s.empty() || s.size() > maxDigits)
        return false;
    std::uint64_t v = 0;
    for (WCHAR c : s) {
        int d = hexDigitValue(c);
        if (d < 0)
            return false;
        v = (v << 4) | static_cast<std::uint64_t>(d);
    }
    *out = v;
    return true;
}

// Low byte first, as the registry holds text: "A" becomes 41 00. No terminator is added; a caller
// that needs one appends it.
std::vector<BYTE> utf16Bytes(std::u16string_view text) {
    std::vector<BYTE> bytes;
    bytes.reserve(text.size() * 2);
    for (WCHAR c : text) {
        bytes.push_back(static_cast<BYTE>(c & 0xFF));
        bytes.push_back(static_cast<BYTE>(c >> 8));
    }
    return bytes;
}

// Whether "%XX" at `i` stands for one character: a control character, which would break the line that the
// name stands on, or the percent sign itself.
int escapedAt(std::u16string_view text, std::size_t i) {
    if (i + 2 >= text.size() || text[i] != u'%')
        return -1;
    const int high = hexDigitValue(text[i + 1]), low = hexDigitValue(text[i + 2]);
    if (high < 0 || low < 0)
        return -1;
    const int c = high * 16 + low;
    // Other codes are not escapes: "%0A" gives 10 and "%25" gives 37, but "%41" gives -1 and stays
    // three plain characters.
    return text_rules::isControl(static_cast<char16_t>(c)) || c == '%' ? c : -1;
}

// A key or value name as a file line holds it: control characters as %XX, and a percent sign that would
// read as such an escape as %25, so that a name that the store holds always comes back the same.
void appendName(std::u16string* out, std::u16string_view name) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    for (std::size_t i = 0; i < name.size(); ++i) {
        const WCHAR c = name[i];
        // A percent sign is escaped only where readName would otherwise take it for an escape.
        // "100%" stays as it is, while the name "a%25" is written "a%2525" and read back as
        // "a%25".
        if (text_rules::isControl(c) || (c == u'%' && escapedAt(name, i) >= 0)) {
            out->push_back(u'%');
            out->push_back(digits[c >> 4]);
            out->push_back(digits[c & 15]);
        } else {
            out->push_back(c);
        }
    }
}

// The name that a file line's text stands for (the reverse of appendName); false when it holds a raw
// control character.
bool readName(std::u16string_view text, std::u16string* name) {
    name->clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text_rules::isControl(text[i]))
            return false;
        if (int c = escapedAt(text, i); c >= 0) {
            name->push_back(static_cast<WCHAR>(c));
            // With the loop's own step this passes all three characters, so a decoded percent sign
            // is never joined with the digits that follow it.
            i += 2;
        } else {
            name->push_back(text[i]);
        }
    }
    return true;
}

// Reads one file. `run` walks the lines, `keyLine` opens the key that `valueLine` then writes to,
// and each failure goes through `fail` and returns false up to the transaction in importRegText.
// `lines` holds views, so the text given to `run` must outlive the reading.
struct Importer {
    std::vector<std::u16string_view> lines;
    std::size_t line = 0; // index of the line being read
    bool ansi = false;
    // The key of the latest key line, owned here. Null before the first key line, after a deletion
    // and after a key line that failed; values are refused then.
    HKEY current = nullptr;
    std::string error;

    ~Importer() { closeCurrent(); }

    void closeCurrent() {
        if (current)
            RegCloseKey(current);
        // Clearing the handle makes a second call harmless: importRegText closes the key itself
        // and the destructor calls this again.
        current = nullptr;
    }

    bool fail(const std::string& message) {
        error = "line " + std::to_string(line + 1) + ": " + message;
        return false;
    }

    // Splits "HKEY_...\path" into its root and the path below it.
    bool parseKeyPath(std::u16string_view path, HKEY* root, std::u16string_view* rest) {
        // Without a backslash the whole text is the root name and `rest` becomes empty, which
        // names the root itself.
        std::size_t slash = path.find(u'\\');
        std::u16string_view rootName = path.substr(0, slash);
        *rest = slash == std::u16string_view::npos ? std::u16string_view() : path.substr(slash + 1);
        if (equalsNoCase(rootName, u"HKEY_LOCAL_MACHINE") || equalsNoCase(rootName, u"HKLM"))
            *root = HKEY_LOCAL_MACHINE;
        else if (equalsNoCase(rootName, u"HKEY_CURRENT_USER") || equalsNoCase(rootName, u"HKCU"))
            *root = HKEY_CURRENT_USER;
        else
            return fail("unknown root \"" + toUtf8(rootName) + "\"");
        return true;
    }

    // A failed registry call in words.
    bool failCall(const std::string& what, LONG rc) {
        // Causes that a user can act on get words; other codes keep their number.
        switch (static_cast<DWORD>(rc)) {
        case ERROR_DISK_FULL:
            return fail(what + ": the device folder's disk is full");
        case ERROR_TIMEOUT:
            return fail(what + ": another program holds the device's store");
        case ERROR_ACCESS_DENIED:
            return fail(what + ": the device's store is read-only");
        case ERROR_INVALID_PARAMETER:
            return fail(what + ": a name is longer than the registry allows");
        default:
            return fail(what + " (error " + std::to_string(rc) + ")");
        }
    }

    bool keyLine(std::u16string_view text) {
        // Closed before anything is checked, so that values after a deletion line cannot land in
        // the key that was open before it.
        closeCurrent();
        // The size test catches a lone "[", for which `size() - 2` below would wrap around.
        if (text.size() < 2 || text.back() != u']')
            return fail("a key line must end with ']'");
        std::u16string_view inner = text.substr(1, text.size() - 2);
        // "[-HKLM\Name]" asks for the deletion of the key; the minus sign is dropped before the
        // root is looked up.
        bool remove = !inner.empty() && inner.front() == u'-';
        if (remove)
            inner.remove_prefix(1);
        if (!inner.empty() && inner.back() == u'\\')
            return fail("a key path must not end with a backslash");
        HKEY root = nullptr;
        std::u16string_view path;
        if (!parseKeyPath(inner, &root, &path))
            return false;
        std::u16string subkey;
        // Decoding cannot add a path separator: "%5C" is neither a control character nor a percent
        // sign, so it stays as written.
        if (!readName(path, &subkey))
            return fail("a control character in a key name (a file writes it as %XX)");
        if (remove) {
            // An empty or blank path would aim the deletion at the root itself.
            if (trim(path).empty())
                return fail("a root cannot be deleted");
            LONG rc = RegDeleteKeyW(root, subkey.c_str());
            // A key that is already gone counts as deleted, so the same file can be imported
            // again.
            if (rc != static_cast<LONG>(ERROR_SUCCESS) && rc != static_cast<LONG>(ERROR_FILE_NOT_FOUND))
                return failCall("cannot delete the key", rc);
            return true;
        }
        LONG rc = RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                  nullptr, &current, nullptr);
        if (rc != static_cast<LONG>(ERROR_SUCCESS)) {
            // After a failed call the handle must not be used or closed, so it goes back to null.
            current = nullptr;
            return failCall("cannot create the key", rc);
        }
        return true;
    }

    // Reads a quoted text with its escapes from the start of `s` (at the opening quote); `s` is left after
    // the closing quote.
    bool quoted(std::u16string_view* s, std::u16string* out) {
        out->clear();
        // Starts past the opening quote, which the callers have already seen.
        std::size_t i = 1;
        for (; i < s->size(); ++i) {
            WCHAR c = (*s)[i];
            if (c == u'"')
                break;
            // Only a backslash before a backslash or a quote is an escape. In `a\nb` the backslash
            // stays and no line break is made.
            if (c == u'\\' && i + 1 < s->size() && ((*s)[i + 1] == u'\\' || (*s)[i + 1] == u'"')) {
                out->push_back((*s)[++i]);
                continue;
            }
            out->push_back(c);
        }
        // The loop ran off the end of the line: a quoted text cannot go on to the next one.
        if (i >= s->size())
            return fail("a quoted text has no closing quote");
        // For `"ab"=1` the closing quote is at index 3, so four characters go and `=1` is left for
        // the caller.
        s->remove_prefix(i + 1);
        return true;
    }

    // The bytes of a hex list, following continuation lines.
    bool hexBytes(std::u16string_view first, std::vector<BYTE>* bytes) {
        // The pieces come from separate lines, so they are joined in a text of their own; `rest`
        // below points into it.
        std::u16string all;
        std::u16string_view part = trim(first);
        while (!part.empty() && part.back() == u'\\') {
            part.remove_suffix(1);
            all.append(part);
            if (line + 1 >= lines.size())
                return fail("a continued line is the last line");
            // Moves the importer's own line index on, so that the loop in `run` continues after
            // the last line of the list.
            part = trim(lines[++line]);
        }
        all.append(part);
        std::u16string_view rest = trim(all);
        // An empty list is valid and stands for a value without data.
        if (rest.empty())
            return true;
        std::size_t start = 0;
        // The `<=` lets a comma at the end produce one more, empty piece, which is refused.
        // "01,02" has pieces at 0 and 3, then `start` is 6 and the loop ends; "01," comes back
        // with `start` at 3 and fails.
        while (start <= rest.size()) {
            std::size_t comma = rest.find(u',', start);
            if (comma == std::u16string_view::npos)
                comma = rest.size();
            std::uint64_t v = 0;
            if (!parseHexNumber(trim(rest.substr(start, comma - start)), 2, &v))
                return fail("a hex list holds something other than bytes");
            bytes->push_back(static_cast<BYTE>(v));
            start = comma + 1;
        }
        return true;
    }

    bool valueLine(std::u16string_view text) {
        std::u16string name;
        std::u16string_view rest = text;
        // `@` stands for the key's default value, whose name is empty. Looking at the first
        // character needs a line that is not empty, which `run` ensures.
        if (rest.front() == u'@') {
            rest.remove_prefix(1);
        } else {
            std::u16string written;
            if (!quoted(&rest, &written))
                return false;
            // Names are coded twice: the quotes' backslashes are undone first, then %XX. The
            // export applies the two in the opposite order.
            if (!readName(written, &name))
                return fail("a control character in a value name (a file writes it as %XX)");
        }
        rest = trimLeft(rest);
        if (rest.empty() || rest.front() != u'=')
            return fail("a value name must be followed by '='");
        rest = trimLeft(rest.substr(1));
        if (!current)
            return fail("a value outside a key");
        DWORD type = REG_SZ;
        std::vector<BYTE> data;
        // Only a bare minus sign deletes; `"-"` in quotes is a text of one character.
        if (rest == u"-") {
            LONG rc = RegDeleteValueW(current, name.c_str());
            // As with keys, a value that does not exist counts as deleted.
            if (rc != static_cast<LONG>(ERROR_SUCCESS) && rc != static_cast<LONG>(ERROR_FILE_NOT_FOUND))
                return failCall("cannot delete the value", rc);
            return true;
        }
        if (!rest.empty() && rest.front() == u'"') {
            std::u16string value;
            if (!quoted(&rest, &value))
                return false;
            if (!trim(rest).empty())
                return fail("text after the closing quote");
            data = utf16Bytes(value);
            // The two zero bytes are the UTF-16 terminator, which is part of the stored data: "Hi"
            // becomes 48 00 69 00 00 00.
            data.push_back(0);
            data.push_back(0);
        } else if (rest.substr(0, 6) == u"dword:") {
            std::uint64_t v = 0;
            if (!parseHexNumber(trim(rest.substr(6)), 8, &v))
                return fail("a dword needs 1 to 8 hex digits");
            type = REG_DWORD;
            // Stored low byte first: "dword:0000001f" gives 1f 00 00 00.
            for (int i = 0; i < 4; ++i)
                data.push_back(static_cast<BYTE>(v >> (8 * i)));
        } else if (rest.substr(0, 4) == u"hex:") {
            type = REG_BINARY;
            if (!hexBytes(rest.substr(4), &data))
                return false;
        } else if (rest.substr(0, 4) == u"hex(") {
            // In "hex(7):" the closing bracket is at 5, so the type is the one character from 4.
            // Empty brackets leave no digits and are refused.
            std::size_t close = rest.find(u"):");
            std::uint64_t v = 0;
            if (close == std::u16string_view::npos || !parseHexNumber(rest.substr(4, close - 4), 8, &v))
                return fail("hex(N) needs a hex type number");
            // The type number is taken as it is, without checking that the data suits it. This is
            // how the export can write back a REG_SZ or REG_DWORD whose bytes do not fit the short
            // forms.
            type = static_cast<DWORD>(v);
            if (!hexBytes(rest.substr(close + 2), &data))
                return false;
            // Other types keep the listed bytes in both kinds of file; in a version 5 file these
            // texts are UTF-16 already.
            if (ansi && (type == REG_EXPAND_SZ || type == REG_MULTI_SZ)) {
                // REGEDIT4 writes these texts in the ANSI code page; the store keeps UTF-16 text.
                std::u16string wide =
                    ansiToWide(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
                data = utf16Bytes(wide);
            }
        } else {
            return fail("unknown kind of value");
        }
        LONG rc =
            RegSetValueExW(current, name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size()));
        if (rc != static_cast<LONG>(ERROR_SUCCESS))
            return failCall("cannot set the value", rc);
        return true;
    }

    // Returning true lets the transaction commit; false at whatever line undoes the lines before
    // it too.
    bool run(std::u16string_view text) {
        if (!text.empty() && text.front() == 0xFEFF)
            text.remove_prefix(1);
        lines = splitLines(text);
        line = 0;
        // Blank lines may come before the header but comments may not: the first line with text
        // must be the header. `line` counts the skipped ones, so that messages keep the file's
        // numbering.
        while (line < lines.size() && trim(lines[line]).empty())
            ++line;
        if (line >= lines.size())
            return fail("empty registry file");
        std::u16string_view header = trim(lines[line]);
        if (header == kHeader4)
            ansi = true;
        else if (header != kHeader5)
            return fail("not a registry file (no \"Windows Registry Editor Version 5.00\" or \"REGEDIT4\")");
        // `line` is a member and not a loop variable because hexBytes moves it over continuation
        // lines.
        for (++line; line < lines.size(); ++line) {
            std::u16string_view t = trim(lines[line]);
            // A semicolon makes a comment only at the start of a line.
            if (t.empty() || t.front() == u';')
                continue;
            // The registry calls take names as NUL-terminated text: a NUL would silently cut a name short.
            if (t.find(u'\0') != std::u16string_view::npos)
                return fail("a NUL character");
            if (t.front() == u'[') {
                if (!keyLine(t))
                    return false;
            } else if (t.front() == u'"' || t.front() == u'@') {
                if (!valueLine(t))
                    return false;
            } else {
                return fail("neither a key nor a value");
            }
        }
        return true;
    }
};

void appendEscaped(std::u16string* out, std::u16string_view text) {
    for (WCHAR c : text) {
        // The reverse of `Importer::quoted`: `C:\a` is written as `C:\\a`.
        if (c == u'\\' || c == u'"')
            out->push_back(u'\\');
        out->push_back(c);
    }
}

// True when the bytes are UTF-16 text ending in its only NUL and without line breaks or other controls, so
// that the quoted form gives back exactly these bytes.
bool plainText(const std::vector<BYTE>& data, std::u16string* text) {
    if (data.size() < 2 || data.size() % 2 != 0)
        return false;
    text->clear();
    // Stops before the last pair, which is tested as the terminator below. For the six bytes of
    // "Hi" it reads the pairs at 0 and 2 and leaves the one at 4.
    for (std::size_t i = 0; i + 2 < data.size(); i += 2) {
        auto c = static_cast<WCHAR>(data[i] | (data[i + 1] << 8));
        // Also refuses a NUL before the end. On a false result `text` may be partly filled and
        // must not be used.
        if (c < 0x20)
            return false;
        text->push_back(c);
    }
    // A lone surrogate would not survive the file's UTF-8 or UTF-16 text: such data goes out as bytes.
    return data[data.size() - 2] == 0 && data[data.size() - 1] == 0 &&
           text_rules::loneSurrogate(*text) == std::u16string::npos;
}

void appendHex(std::u16string* out, std::size_t prefixLength, const std::vector<BYTE>& data) {
    static constexpr char16_t digits[] = u"0123456789abcdef";
    // The text already on the line counts, so a long name makes the first row shorter.
    std::size_t column = prefixLength;
    for (std::size_t i = 0; i < data.size(); ++i) {
        out->push_back(digits[data[i] >> 4]);
        out->push_back(digits[data[i] & 0xF]);
        column += 2;
        if (i + 1 < data.size()) {
            out->push_back(u',');
            ++column;
            // Tested after a comma only, so the last byte is never followed by a continuation.
            // Behind the 8 characters of `"a"=hex:` the first row takes 23 bytes (8 + 23 * 3 =
            // 77); later rows start at 2 and take 25.
            if (column > 76) {
                out->append(u"\\\r\n  ");
                column = 2;
            }
        }
    }
}

void exportValue(std::u16string* out, std::u16string_view name, DWORD type, const std::vector<BYTE>& data) {
    // Marks where the line begins, so that appendHex can be told how wide the part before the
    // bytes is.
    std::size_t start = out->size();
    if (name.empty()) {
        out->push_back(u'@');
    } else {
        std::u16string escaped;
        // Control characters become %XX first, then quotes and backslashes are escaped: the order
        // that valueLine undoes.
        appendName(&escaped, name);
        out->push_back(u'"');
        appendEscaped(out, escaped);
        out->push_back(u'"');
    }
    out->push_back(u'=');
    std::u16string text;
    // A REG_SZ that the quoted form could not give back exactly, such as one without a terminator,
    // falls through to `hex(1):`.
    if (type == REG_SZ && plainText(data, &text)) {
        out->push_back(u'"');
        appendEscaped(out, text);
        out->push_back(u'"');
    } else if (type == REG_DWORD && data.size() == 4) {
        // Put together byte by byte, low byte first, to match valueLine on a host of either byte
        // order. A REG_DWORD of another size goes out as `hex(4):`.
        DWORD v = static_cast<DWORD>(data[0]) | (static_cast<DWORD>(data[1]) << 8) |
                  (static_cast<DWORD>(data[2]) << 16) | (static_cast<DWORD>(data[3]) << 24);
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "dword:%08x", v);
        out->append(fromUtf8(buffer));
    } else {
        if (type == REG_BINARY) {
            out->append(u"hex:");
        } else {
            char buffer[24];
            std::snprintf(buffer, sizeof buffer, "hex(%x):", type);
            out->append(fromUtf8(buffer));
        }
        appendHex(out, out->size() - start, data);
    }
    out->append(u"\r\n");
}

// The key's tree, depth first in enumeration order, read straight from the store in one snapshot: one
// statement per key for its values and one for its subkeys, so that the export is linear in the size of
// the tree, and a loop instead of recursion, so that no depth reaches the depth of the stack.
bool exportTree(std::u16string* out, std::int64_t top, std::u16string path) {
    device::Store& store = device::Store::instance();
    struct Pending {
        std::int64_t id;
        std::size_t parentLength; // of `path`, before this key's name is added
        std::u16string name;      // empty for the top key, whose path is given
    };
    // The top key's parent length is the whole given path, so the first cut below removes nothing.
    std::vector<Pending> pending{{top, path.size(), {}}};
    std::vector<Pending> children;
    std::vector<BYTE> data;
    while (!pending.empty()) {
        // Moved out before the pop, because the pop destroys the element.
        Pending key = std::move(pending.back());
        pending.pop_back();
        // All keys share one path buffer. Whatever the subtree written before has added is cut
        // off: after everything below `HKEY_LOCAL_MACHINE\A\B`, its sibling C goes back to length
        // 20 and appends `\C`.
        path.resize(key.parentLength);
        if (!key.name.empty()) {
            path.push_back(u'\\');
            appendName(&path, key.name);
        }
        out->append(u"[");
        out->append(path);
        out->append(u"]\r\n");
        {
            device::Statement s =
                store.prepare("SELECT name, type, data FROM reg_values WHERE key = ?1 ORDER BY rowid");
            s.bind(1, key.id);
            int rc;
            while ((rc = s.step()) == SQLITE_ROW) {
                const auto* p = static_cast<const BYTE*>(s.blob(2));
                data.assign(p, p + s.bytes(2));
                exportValue(out, fromUtf8(s.text(0)), static_cast<DWORD>(s.int64(1)), data);
            }
            // Rows that stop for another reason than the end mean a failed read; the export fails
            // as a whole instead of giving out a tree with values left out.
            if (rc != SQLITE_DONE)
                return false;
        }
        out->append(u"\r\n");
        device::Statement s =
            store.prepare("SELECT id, name FROM reg_keys WHERE parent = ?1 ORDER BY fold, id");
        s.bind(1, key.id);
        children.clear();
        int rc;
        while ((rc = s.step()) == SQLITE_ROW)
            children.push_back({s.int64(0), path.size(), fromUtf8(s.text(1))});
        if (rc != SQLITE_DONE)
            return false;
        // Pushed in reverse because the stack gives the last one first: with children A and B, A
        // is popped next and its whole subtree is written before B.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(std::move(*it));
    }
    return true;
}

} // namespace

bool importRegText(std::u16string_view text, std::string* error) {
    Importer importer;
    // The whole file is one transaction, so a bad line near the end leaves none of the earlier
    // keys and values behind.
    device::TxResult result = device::transaction([&] { return importer.run(text); });
    importer.closeCurrent();
    std::string message;
    switch (result) {
    case device::TxResult::committed:
        return true;
    // When a line was at fault, the importer's own message, with its line number, is the one to
    // report.
    case device::TxResult::rolledBack:
        message = importer.error.empty() ? "the import was rolled back" : importer.error;
        break;
    case device::TxResult::busy:
        message = "the registry is busy";
        break;
    case device::TxResult::failed:
        // Tells a store that could not be written from having no device at all.
        message = device::isOpen() ? "the registry could not be written: " + device::storeProblem()
                                   : "no device is open";
        break;
    }
    // `error` may be null for a caller that needs only the result; a successful import does not
    // touch it.
    if (error)
        *error = message;
    return false;
}

// An empty result means failure: an unsupported root, a key not found or a failed read. A
// successful export holds at least the header and the line of the key asked for.
std::u16string exportRegText(HKEY root, std::u16string_view subkey) {
    std::u16string rootName;
    std::int64_t rootId = 0;
    if (root == HKEY_LOCAL_MACHINE)
        rootName = u"HKEY_LOCAL_MACHINE", rootId = csp::kLocalMachineKeyId;
    else if (root == HKEY_CURRENT_USER)
        rootName = u"HKEY_CURRENT_USER", rootId = csp::kCurrentUserKeyId;
    else
        return {};
    std::u16string out;
    device::Store& store = device::Store::instance();
    // Held until the function returns, so it covers the lookup of the key and the whole walk over
    // its tree.
    std::lock_guard lock(store.mutex());
    auto result = device::transaction(
        [&] {
            std::int64_t id = 0;
            std::u16string spelled;
            if (csp::findKey(rootId, subkey, &id, &spelled) != csp::Status::ok)
                return false;
            std::u16string path = rootName;
            // Cuts the path at its backslashes so that each name is encoded on its own while the
            // separators stay raw. It uses the path that findKey filled in, not the caller's
            // `subkey`.
            for (std::u16string_view rest = spelled; !rest.empty();) {
                std::size_t end = rest.find(u'\\');
                path.push_back(u'\\');
                appendName(&path, rest.substr(0, end));
                rest = end == rest.npos ? std::u16string_view() : rest.substr(end + 1);
            }
            // Assigns where the later steps append, so each run of this function starts from an
            // empty text.
            out.assign(kHeader5);
            out.append(u"\r\n\r\n");
            return exportTree(&out, id, std::move(path));
        },
        false);
    // `out` may hold part of a tree by now, so it is given out only after a commit.
    if (result != device::TxResult::committed)
        return {};
    return out;
}

// Picks the encoding from the first bytes: a byte order mark, then the REGEDIT4 header, then UTF-8
// for the rest. Unlike importRegText, it needs an `error` that is not null.
bool decodeRegBytes(std::string_view bytes, std::u16string* text, std::string* error) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    text->clear();
    if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) {
        text->reserve(bytes.size() / 2);
        // Starts behind the mark and joins the pairs low byte first: FF FE 41 00 gives "A".
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text->push_back(static_cast<WCHAR>(byte(i) | (byte(i + 1) << 8)));
        if (std::size_t at = text_rules::loneSurrogate(*text); at != std::u16string::npos) {
            *error = "line " + std::to_string(text_rules::lineAt(std::u16string_view(*text), at)) +
                     ": not UTF-16 text (a lone surrogate)";
            return false;
        }
        return true;
    }
    // Recognised only to give a useful message; the UTF-8 check would refuse these bytes as well,
    // but without naming the cause.
    if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) {
        *error = "UTF-16 big-endian registry files are not read (save it as UTF-16LE or UTF-8)";
        return false;
    }
    // Must come before the UTF-8 check, which would refuse ANSI letters above 0x7F. It looks at
    // the very first bytes, so a file that starts with a blank line is read as UTF-8.
    if (bytes.substr(0, 8) == "REGEDIT4") {
        *text = ansiToWide(bytes);
        return true;
    }
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    // The result is the number of the first bad line, counted from 1, and 0 when the text is
    // valid.
    if (std::size_t line = text_rules::invalidUtf8Line(bytes)) {
        *error = "line " + std::to_string(line) + ": not UTF-8 text";
        return false;
    }
    *text = fromUtf8(bytes);
    return true;
}

// For callers that do not need the reason of a failure. Big-endian or invalid UTF-8 bytes give an
// empty text, but UTF-16 with a lone surrogate still returns what was decoded.
std::u16string decodeRegBytes(std::string_view bytes) {
    std::u16string text;
    std::string ignored;
    decodeRegBytes(bytes, &text, &ignored);
    return text;
}

} // namespace port
