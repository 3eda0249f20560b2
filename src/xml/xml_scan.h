// Vector scanning for the parser and the writer, eight characters at a time with SSE2 where the target has
// it. Internal to the library.
//
// A block is an unaligned load of sixteen bytes, which may reach past the terminator of the text. Such a read
// is harmless while it stays within the 4 KB page of the character it starts at, since memory is mapped a
// page at a time; near the end of a page the scan goes on one character at a time until it has crossed into
// the next page, which the text then reaches itself. The sanitizer would still call the bytes past the
// terminator an overflow, so these functions are left uninstrumented; the fuzz targets place their input at
// the very end of a page before an inaccessible one, where a read past the guard would fault.
#pragma once

#include "xml/xml_types.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xmlscan {

inline constexpr std::uintptr_t kPage = 4096;

// Whether a block of eight characters starting at p stays within p's page.
inline bool blockFits(const XmlChar* p) {
    return (reinterpret_cast<std::uintptr_t>(p) & (kPage - 1)) <= kPage - 16;
}

#if defined(__SSE2__)
inline constexpr bool kAvailable = true;

// Bit 2k of the result is set when character k of the block at p is one of a to d.
[[gnu::no_sanitize_address]] inline unsigned blockHits(const XmlChar* p, __m128i a, __m128i b, __m128i c,
                                                       __m128i d) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, a), _mm_cmpeq_epi16(v, b)),
                                _mm_or_si128(_mm_cmpeq_epi16(v, c), _mm_cmpeq_epi16(v, d)));
    return static_cast<unsigned>(_mm_movemask_epi8(hits)) & 0x5555u;
}

// Bit 2k of the result is set when character k of the block at p is below 64, where every character that
// ends a name or an unquoted value lies.
[[gnu::no_sanitize_address]] inline unsigned blockLow(const XmlChar* p) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i low = _mm_cmpeq_epi16(_mm_subs_epu16(v, _mm_set1_epi16(63)), _mm_setzero_si128());
    return static_cast<unsigned>(_mm_movemask_epi8(low)) & 0x5555u;
}

// Bit 2k of the result is set when character k of the block at p is whitespace.
[[gnu::no_sanitize_address]] inline unsigned blockSpaces(const XmlChar* p) {
    return blockHits(p, _mm_set1_epi16(' '), _mm_set1_epi16('\r'), _mm_set1_epi16('\n'),
                     _mm_set1_epi16('\t'));
}

// The length of the NUL-terminated text s, and whether it holds a character that escaping replaces.
inline std::size_t lengthAndSpecial(const XmlChar* s, bool& special) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i amp = _mm_set1_epi16('&');
    const __m128i lt = _mm_set1_epi16('<');
    const __m128i gt = _mm_set1_epi16('>');
    const __m128i quot = _mm_set1_epi16('"');
    const __m128i apos = _mm_set1_epi16('\'');
    bool found = false;
    const XmlChar* p = s;
    for (;;) {
        if (blockFits(p)) {
            unsigned ends = blockHits(p, zero, zero, zero, zero);
            unsigned hits = blockHits(p, amp, lt, gt, quot) | blockHits(p, apos, apos, apos, apos);
            if (ends != 0) {
                unsigned before = ends & (0u - ends); // the terminator's bit
                found |= (hits & (before - 1)) != 0;
                special = found;
                return static_cast<std::size_t>(p - s) + (std::countr_zero(ends) >> 1);
            }
            found |= hits != 0;
            p += 8;
            continue;
        }
        XmlChar c = *p;
        if (c == 0) {
            special = found;
            return static_cast<std::size_t>(p - s);
        }
        found |= c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'';
        ++p;
    }
}

// Whether the first length characters of a and b are equal, where a is padded to whole blocks of eight.
[[gnu::no_sanitize_address]] inline bool samePrefix(const XmlChar* a, const XmlChar* b, int length) {
    int i = 0;
    for (; i < length; i += 8) {
        if (!blockFits(b + i))
            break;
        __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        unsigned equal = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(x, y)));
        if (equal != 0xFFFFu) {
            // Only the characters within the length count.
            unsigned rest = static_cast<unsigned>(length - i);
            return rest < 8 && static_cast<unsigned>(std::countr_one(equal)) >= 2 * rest;
        }
    }
    for (; i < length; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

// Bit 2k (and 2k + 1) of the result is set when character k of the blocks at a and b is the same; none when
// the block at b would leave its page. a is a padded copy that holds a whole block.
[[gnu::no_sanitize_address]] inline std::optional<unsigned> blockEqual(const XmlChar* a, const XmlChar* b) {
    if (!blockFits(b))
        return std::nullopt;
    __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(x, y)));
}

// Copies the block of eight characters at from to to, when it stays within from's page; to has room for
// eight.
[[gnu::no_sanitize_address]] inline bool copyBlock(XmlChar* to, const XmlChar* from) {
    if (!blockFits(from))
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)));
    return true;
}

// Eight spaces at to, which has room for them.
inline void spaceBlock(XmlChar* to) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm_set1_epi16(' '));
}

// The first of a to d at or after p; one of them (the terminator) is sure to come.
inline const XmlChar* findAny(const XmlChar* p, XmlChar a, XmlChar b, XmlChar c, XmlChar d) {
    const __m128i va = _mm_set1_epi16(static_cast<short>(a));
    const __m128i vb = _mm_set1_epi16(static_cast<short>(b));
    const __m128i vc = _mm_set1_epi16(static_cast<short>(c));
    const __m128i vd = _mm_set1_epi16(static_cast<short>(d));
    for (;;) {
        if (blockFits(p)) {
            if (unsigned hits = blockHits(p, va, vb, vc, vd))
                return p + (std::countr_zero(hits) >> 1);
            p += 8;
            continue;
        }
        XmlChar ch = *p;
        if (ch == a || ch == b || ch == c || ch == d)
            return p;
        ++p;
    }
}
#else
inline constexpr bool kAvailable = false;

inline std::size_t lengthAndSpecial(const XmlChar* s, bool& special) {
    std::size_t n = 0;
    bool found = false;
    for (XmlChar c; (c = s[n]) != 0; ++n)
        found |= c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'';
    special = found;
    return n;
}

inline bool samePrefix(const XmlChar* a, const XmlChar* b, int length) {
    for (int i = 0; i < length; ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

inline std::optional<unsigned> blockEqual(const XmlChar*, const XmlChar*) {
    return std::nullopt;
}

inline bool copyBlock(XmlChar*, const XmlChar*) {
    return false;
}

inline void spaceBlock(XmlChar* to) {
    for (int i = 0; i < 8; ++i)
        to[i] = u' ';
}

inline const XmlChar* findAny(const XmlChar* p, XmlChar a, XmlChar b, XmlChar c, XmlChar d) {
    for (;; ++p) {
        XmlChar ch = *p;
        if (ch == a || ch == b || ch == c || ch == d)
            return p;
    }
}
#endif

} // namespace xmlscan
