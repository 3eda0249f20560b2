// Reference decoding (the parser's and decodeReferences) and XmlEscaper.
#include "xml/xml_entities.h"

#include "xml/xml_arena.h"
#include "xml/xml_memory.h"
#include "xml/xml_scan.h"

#include <bit>
#include <cstring>

namespace {

// The reference is stored in lower case with its "&" and ";", and length counts both. matchEntity
// lowers only the input, so a row with a capital letter would never match.
struct Entity {
    const XmlChar* reference;
    int length;
    XmlChar character;
};

// Searched both ways: by text in matchEntity when decoding, by character in referenceFor when
// escaping. escapedLength holds each length less one in a table of its own, so a change here has
// to be made there too.
constexpr Entity kEntities[] = {
    {u"&amp;", 5, u'&'}, {u"&lt;", 4, u'<'}, {u"&gt;", 4, u'>'}, {u"&quot;", 6, u'"'}, {u"&apos;", 6, u'\''},
};

XmlChar lower(XmlChar c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<XmlChar>(c + 32) : c;
}

// The entity row that matches at p with `remaining` characters left, or none.
const Entity* matchEntity(const XmlChar* p, std::size_t remaining) {
    for (const Entity& e : kEntities) {
        // Checked before the characters are compared, so that nothing past the run is read: with
        // "&am" left, every row is longer than the 3 characters and none matches.
        if (static_cast<std::size_t>(e.length) > remaining)
            continue;
        int i = 0;
        while (i < e.length && lower(p[i]) == e.reference[i])
            ++i;
        if (i == e.length)
            return &e;
    }
    return nullptr;
}

// Returns 0 to 15, or -1 for a character that is no digit of the base. Letters count only when hex
// is set, so "&#1F;" fails where "&#x1F;" gives 31.
int digitValue(XmlChar c, bool hex) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (hex && c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (hex && c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Decodes into out (room for length + 1); returns the characters written, or -1 when a reference is bad.
// A numeric reference is at least three characters and yields at most two, so the output never outgrows the
// input.
long decodeInto(XmlChar* out, const XmlChar* p, std::size_t length) {
    const XmlChar* end = p + length;
    XmlChar* o = out;
    while (p < end && *p != 0) {
        if (*p != u'&') {
            *o++ = *p++;
            continue;
        }
        std::size_t remaining = static_cast<std::size_t>(end - p);
        // More than two characters must remain so that p[2] can be read. A run that ends in "&#"
        // goes on to matchEntity instead, which finds no row, and fails there.
        if (remaining > 2 && p[1] == u'#') {
            p += 2;
            bool hex = *p == u'x' || *p == u'X';
            if (hex)
                ++p;
            std::uint32_t value = 0;
            bool digits = false;
            while (p < end && *p != 0 && *p != u';') {
                int d = digitValue(*p, hex);
                if (d < 0)
                    return -1;
                value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
                // Tested after each digit, not once at the end: value is then at most 0x10FFFF
                // before the next multiplication, which therefore cannot overflow 32 bits however
                // many digits follow.
                if (value > 0x10FFFF)
                    return -1;
                digits = true;
                ++p;
            }
            // The loop also stops at the end of the run and at a NUL, so the ";" has to be
            // confirmed. "&#;" fails for want of digits, and "&#0;" because a zero would end the
            // output early.
            if (p >= end || *p != u';' || !digits || value == 0)
                return -1;
            ++p;
            if (value > 0xFFFF) {
                // For "&#x1F600;" the value becomes 0xF600: its upper bits 0x3D give 0xD83D and
                // its lower ten bits 0x200 give 0xDE00.
                value -= 0x10000;
                *o++ = static_cast<XmlChar>(0xD800 + (value >> 10));
                *o++ = static_cast<XmlChar>(0xDC00 + (value & 0x3FF));
            } else {
                *o++ = static_cast<XmlChar>(value);
            }
            continue;
        }
        const Entity* e = matchEntity(p, remaining);
        if (e == nullptr)
            return -1;
        *o++ = e->character;
        p += e->length;
    }
    *o = 0;
    return o - out;
}

} // namespace

namespace xmlentities {

// Sets length only when a row matches; otherwise the caller's value stays as it was.
const XmlChar* referenceFor(XmlChar c, int* length) {
    for (const Entity& e : kEntities) {
        if (e.character == c) {
            *length = e.length;
            return e.reference;
        }
    }
    return nullptr;
}

XmlChar* decodeRun(xmlarena::ThreadArena& arena, const XmlChar* run, std::size_t length,
                   XmlParseCursor& cursor) {
    // Room for the whole run and a terminator is enough, since no reference decodes to more
    // characters than it has. The unused tail goes back through shrinkLast, which works only while
    // this is the arena's latest allocation.
    std::size_t bytes = (length + 1) * sizeof(XmlChar);
    auto* out = static_cast<XmlChar*>(arena.allocate(bytes, alignof(XmlChar)));
    // Values and texts are mostly short and free of references: copy while looking for "&", a block of eight
    // at a time while a whole block lies within the run.
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i amp = _mm_set1_epi16('&');
    const __m128i zero = _mm_setzero_si128();
    while (i + 8 <= length && xmlscan::blockFits(run + i)) {
        unsigned hits = xmlscan::blockHits(run + i, amp, zero, amp, zero);
        // The block is copied before its hits are looked at. Characters from the first hit on are
        // overwritten later, by the terminator or by decodeInto.
        xmlscan::copyBlock(out + i, run + i);
        if (hits != 0) {
            // The mask has two bits for each character, so half the bit index is the character
            // index: a lowest set bit of 6 means character 3.
            i += static_cast<std::size_t>(std::countr_zero(hits) >> 1);
            break;
        }
        i += 8;
    }
#endif
    for (; i < length; ++i) {
        XmlChar c = run[i];
        if (c == u'&' || c == 0)
            break;
        out[i] = c;
    }
    // The length is compared first because run[length] may lie outside the run. Reaching either
    // end here means that no "&" was met and the copy is complete.
    if (i == length || run[i] == 0) {
        out[i] = 0;
        arena.shrinkLast(out, bytes, (i + 1) * sizeof(XmlChar));
        return out;
    }
    // The plain characters before the first "&" stay in place, and decoding continues right behind
    // them with the room that is left.
    long written = decodeInto(out + i, run + i, length - i);
    if (written < 0) {
        xmlFree(out);
        cursor.code = XmlErrUnknownCharacterEntity;
        return nullptr;
    }
    arena.shrinkLast(out, bytes, (i + static_cast<std::size_t>(written) + 1) * sizeof(XmlChar));
    return out;
}

} // namespace xmlentities

XmlChar* decodeReferences(const XmlChar* run, int length, XmlParseCursor& cursor) {
    // Bad arguments give none without touching the cursor's code, unlike a bad reference.
    if (run == nullptr || length < 0)
        return nullptr;
    return xmlentities::decodeRun(xmlarena::threadArena(), run, static_cast<std::size_t>(length), cursor);
}

XmlEscaper::~XmlEscaper() {
    xmlFree(buffer_);
}

std::size_t XmlEscaper::escapedLength(const XmlChar* text) {
    if (text == nullptr)
        return 0;
    // What each character below 64 adds beyond itself; all others add nothing.
    static constexpr struct Extra {
        std::uint8_t bytes[64] = {};
        constexpr Extra() {
            bytes[static_cast<unsigned char>('&')] = 4;
            bytes[static_cast<unsigned char>('<')] = 3;
            bytes[static_cast<unsigned char>('>')] = 3;
            bytes[static_cast<unsigned char>('"')] = 5;
            bytes[static_cast<unsigned char>('\'')] = 5;
        }
    } kExtra;
    std::size_t n = 0;
    std::size_t extra = 0;
    for (;; ++n) {
        XmlChar c = text[n];
        // The bound keeps the table index in range; the highest special character, ">", is 62. For
        // "a<b" the loop counts 3 characters and 3 extra, the 6 of "a&lt;b".
        if (c < 64) {
            if (c == 0)
                break;
            extra += kExtra.bytes[c];
        }
    }
    return n + extra;
}

void XmlEscaper::escapeInto(XmlChar* destination, const XmlChar* text) {
    XmlChar* o = destination;
    if (text != nullptr) {
        for (const XmlChar* p = text; *p != 0; ++p) {
            int length = 0;
            const XmlChar* reference = nullptr;
            // Only the five special characters reach the table search; the rest are copied
            // directly.
            if (*p == u'&' || *p == u'<' || *p == u'>' || *p == u'"' || *p == u'\'')
                reference = xmlentities::referenceFor(*p, &length);
            if (reference != nullptr) {
                std::memcpy(o, reference, static_cast<std::size_t>(length) * sizeof(XmlChar));
                o += length;
            } else {
                *o++ = *p;
            }
        }
    }
    *o = 0;
}

// A null text is escaped as an empty one, so it needs one character, the terminator.
const XmlChar* XmlEscaper::escape(const XmlChar* text) {
    std::size_t needed = escapedLength(text) + 1;
    if (needed > capacity_) {
        // The old text is not needed any more, so the buffer is freed and allocated anew rather
        // than copied. capacity_ counts the terminator, while xmlAllocText is passed the length
        // without it.
        xmlFree(buffer_);
        buffer_ = xmlAllocText(needed - 1);
        capacity_ = needed;
    }
    escapeInto(buffer_, text);
    return buffer_;
}
