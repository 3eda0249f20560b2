#include "os/kernel/wformat.h"

#include "os/kernel/codepage.h"
#include "os/kernel/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace port {

namespace {

void pad(std::u16string& out, std::size_t n, char16_t c) {
    out.append(n, c);
}

void emit(std::u16string& out, std::u16string_view body, int width, bool left, char16_t fill) {
    std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
    if (body.size() >= w) {
        out += body;
        return;
    }
    if (left) {
        out += body;
        pad(out, w - body.size(), u' ');
    } else if (fill == u'0' && !body.empty() && body[0] == u'-') {
        out += u'-';
        pad(out, w - body.size(), u'0');
        out += body.substr(1);
    } else {
        pad(out, w - body.size(), fill);
        out += body;
    }
}

// Widths and precisions, whether written as digits or taken from the arguments, stop at one bound: the
// platform's own output is at most 1024 units, and a larger field could only make the formatter run out of
// memory.
constexpr int kMaxField = 4096;

int capped(long long n) {
    return static_cast<int>(std::min<long long>(n, kMaxField));
}

// Reads a run of digits at `p` (moving past it) as a capped field size.
int cappedDigits(const WCHAR*& p) {
    int n = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p)
        n = std::min(n * 10 + (*p - u'0'), kMaxField);
    return n;
}

std::u16string digits(unsigned long long v, unsigned base, bool upper) {
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char16_t buf[32];
    int n = 0;
    do {
        buf[n++] = static_cast<char16_t>(set[v % base]);
        v /= base;
    } while (v);
    std::u16string s;
    while (n)
        s += buf[--n];
    return s;
}

} // namespace

namespace {

std::u16string formatInto(LPCWSTR format, va_list args) {
    std::u16string out;
    if (!format)
        return out;
    for (const WCHAR* p = format; *p; ++p) {
        if (*p != u'%') {
            out += *p;
            continue;
        }
        const WCHAR* start = p++;
        bool left = false;
        char16_t fill = u' ';
        for (; *p == u'-' || *p == u'0'; ++p) {
            if (*p == u'-')
                left = true;
            else
                fill = u'0';
        }
        int width = 0;
        if (*p == u'*') {
            // A negative width from the arguments asks for left alignment; its size is capped like any other
            // (INT_MIN included, which has no positive counterpart).
            const long long w = va_arg(args, int);
            if (w < 0)
                left = true;
            width = capped(w < 0 ? -w : w);
            ++p;
        } else {
            width = cappedDigits(p);
        }
        int precision = -1;
        if (*p == u'.') {
            ++p;
            if (*p == u'*') {
                // A negative precision from the arguments counts as none, as in C.
                const int given = va_arg(args, int);
                precision = given < 0 ? -1 : capped(given);
                ++p;
            } else {
                precision = cappedDigits(p);
            }
        }
        if (left)
            fill = u' ';
        char size = 0;
        if (*p == u'l' || *p == u'h') {
            size = static_cast<char>(*p);
            ++p;
        }
        switch (*p) {
        case u'%':
            out += u'%';
            break;
        case u'c': {
            char16_t c = static_cast<char16_t>(va_arg(args, int));
            emit(out, std::u16string_view(&c, 1), width, left, u' ');
            break;
        }
        case u's':
        case u'S': {
            bool narrow = (*p == u'S') ? size != 'l' : size == 'h';
            std::u16string text;
            if (narrow) {
                const char* s = va_arg(args, const char*);
                if (!s) {
                    text = u"(null)";
                } else {
                    std::size_t n = std::strlen(s);
                    if (precision >= 0)
                        n = std::min(n, static_cast<std::size_t>(precision));
                    text = ansiToWide(std::string_view(s, n));
                }
            } else {
                const WCHAR* s = va_arg(args, const WCHAR*);
                if (!s) {
                    text = u"(null)";
                } else {
                    std::size_t n = 0;
                    while (s[n] && (precision < 0 || n < static_cast<std::size_t>(precision)))
                        ++n;
                    text.assign(s, n);
                }
            }
            emit(out, text, width, left, u' ');
            break;
        }
        case u'd':
        case u'i': {
            // The port's LONG is 32 bits wide, so `l` reads the same int as no modifier, never a 64-bit long.
            long long v = va_arg(args, std::int32_t);
            if (size == 'h')
                v = static_cast<short>(v);
            std::u16string body = v < 0 ? u"-" + digits(0ULL - static_cast<unsigned long long>(v), 10, false)
                                        : digits(static_cast<unsigned long long>(v), 10, false);
            emit(out, body, width, left, fill);
            break;
        }
        case u'u':
        case u'x':
        case u'X': {
            unsigned long long v = va_arg(args, std::uint32_t);
            if (size == 'h')
                v = static_cast<unsigned short>(v);
            emit(out, digits(v, *p == u'u' ? 10 : 16, *p == u'X'), width, left, fill);
            break;
        }
        default:
            // Not a conversion that the port knows: keep the text as written.
            out.append(start, static_cast<std::size_t>(p - start) + (*p ? 1 : 0));
            if (!*p)
                return out;
            break;
        }
    }
    return out;
}

} // namespace

std::u16string vformatW(LPCWSTR format, va_list args) noexcept {
    // Callers are C-style: running out of memory gives empty text, never an exception through them.
    try {
        return formatInto(format, args);
    } catch (const std::bad_alloc&) {
        return {};
    } catch (const std::length_error&) {
        return {};
    }
}

std::u16string formatW(LPCWSTR format, ...) noexcept {
    va_list args;
    va_start(args, format);
    std::u16string s = vformatW(format, args);
    va_end(args);
    return s;
}

} // namespace port

int wvsprintfW(LPWSTR out, LPCWSTR format, va_list args) {
    if (!out)
        return 0;
    std::u16string s = port::vformatW(format, args);
    std::size_t n = std::min<std::size_t>(s.size(), 1023);
    std::memcpy(out, s.data(), n * sizeof(WCHAR));
    out[n] = 0;
    return static_cast<int>(n);
}

int wsprintfW(LPWSTR out, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    int n = wvsprintfW(out, format, args);
    va_end(args);
    return n;
}

int _snwprintf(LPWSTR out, std::size_t count, LPCWSTR format, ...) {
    va_list args;
    va_start(args, format);
    std::u16string s = port::vformatW(format, args);
    va_end(args);
    if (!out)
        return -1;
    if (s.size() > count) {
        std::memcpy(out, s.data(), count * sizeof(WCHAR));
        return -1;
    }
    std::memcpy(out, s.data(), s.size() * sizeof(WCHAR));
    if (s.size() < count)
        out[s.size()] = 0;
    return static_cast<int>(s.size());
}
