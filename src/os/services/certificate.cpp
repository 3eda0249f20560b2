// Certificate reading for the certificate store (certificate.h): a bounds-checked DER walk of the few fields
// shown, SHA-1 for the thumbprint, strict base64.
#include "os/services/certificate.h"

#include "os/kernel/text.h"

#include <cstring>

namespace port::csp {
namespace {

// Reads subject, issuer and expiry out of a DER certificate, hashes bytes with SHA-1 and decodes
// base64. readCertificate steps down through nested elements with readTlv, which yields views into
// the caller's bytes and moves a cursor past each element, so fields must be read in their encoded
// order. readName and readTime turn those views into text that CertificateInfo owns. The bytes
// from base64Decode can go to readCertificate and thumbprintText in either order, as no state is
// kept between calls.
struct Tlv {
    std::uint8_t tag = 0;
    // Points into the caller's buffer and owns nothing, so a Tlv is valid only as long as those
    // bytes are.
    const std::uint8_t* body = nullptr;
    std::size_t size = 0;
};

// Reads one DER element from [*p, end); definite lengths only, as DER requires.
bool readTlv(const std::uint8_t** p, const std::uint8_t* end, Tlv* out) {
    // Works on a copy of the cursor, so *p stays where it was when the element is refused.
    const std::uint8_t* q = *p;
    if (end - q < 2)
        return false;
    out->tag = *q++;
    std::size_t length = *q++;
    // With the high bit set, the low seven bits count the length bytes that follow: 82 01 0A gives
    // count 2 and length 266. Otherwise the byte is the length itself, 0 to 127.
    if (length & 0x80) {
        std::size_t count = length & 0x7F;
        // Count 0 is the indefinite form. At most four bytes keep the length within 32 bits.
        if (count == 0 || count > 4 || static_cast<std::size_t>(end - q) < count)
            return false;
        length = 0;
        for (std::size_t i = 0; i < count; ++i)
            length = (length << 8) | *q++;
    }
    // Compares with what is left, as q + length could point past the buffer.
    if (static_cast<std::size_t>(end - q) < length)
        return false;
    out->body = q;
    out->size = length;
    *p = q + length;
    return true;
}

std::u16string attributeName(const Tlv& oid) {
    static const struct {
        std::uint8_t bytes[3];
        const char16_t* name;
    } known[] = {{{0x55, 0x04, 0x03}, u"CN"}, {{0x55, 0x04, 0x06}, u"C"}, {{0x55, 0x04, 0x07}, u"L"},
                 {{0x55, 0x04, 0x08}, u"ST"}, {{0x55, 0x04, 0x0A}, u"O"}, {{0x55, 0x04, 0x0B}, u"OU"}};
    // The table's entries are three bytes long, so the size is checked before memcmp reads that
    // many.
    if (oid.size == 3)
        for (const auto& k : known)
            if (std::memcmp(k.bytes, oid.body, 3) == 0)
                return k.name;
    // Other attributes by their dotted number.
    std::string dotted;
    if (oid.size > 0) {
        // The first byte packs two numbers as 40 * first + second: 2A is 42, giving "1.2".
        dotted = std::to_string(oid.body[0] / 40) + "." + std::to_string(oid.body[0] % 40);
        unsigned long v = 0;
        // Later numbers are base 128 with the top bit set on all bytes but the last: 86 48 gives 6
        // * 128 + 72 = 840.
        for (std::size_t i = 1; i < oid.size; ++i) {
            v = (v << 7) | (oid.body[i] & 0x7F);
            if (!(oid.body[i] & 0x80)) {
                dotted += "." + std::to_string(v);
                v = 0;
            }
        }
    }
    return fromUtf8(dotted);
}

std::u16string stringValue(const Tlv& v) {
    std::string_view bytes(reinterpret_cast<const char*>(v.body), v.size);
    if (v.tag == 0x1E) { // BMPString: big-endian UTF-16
        std::u16string out;
        for (std::size_t i = 0; i + 1 < v.size; i += 2)
            out.push_back(static_cast<char16_t>((v.body[i] << 8) | v.body[i + 1]));
        return out;
    }
    return fromUtf8(bytes);
}

// Appends to *out, which must start empty, since its content decides whether a separator is
// written. Pairs from one set and from separate sets are joined alike, as in "C=DE, CN=Test". An
// empty name succeeds and adds nothing.
bool readName(const Tlv& name, std::u16string* out) {
    if (name.tag != 0x30)
        return false;
    const std::uint8_t* p = name.body;
    const std::uint8_t* end = name.body + name.size;
    while (p < end) {
        Tlv set;
        if (!readTlv(&p, end, &set) || set.tag != 0x31)
            return false;
        const std::uint8_t* q = set.body;
        const std::uint8_t* setEnd = set.body + set.size;
        while (q < setEnd) {
            Tlv pair, oid, value;
            if (!readTlv(&q, setEnd, &pair) || pair.tag != 0x30)
                return false;
            const std::uint8_t* r = pair.body;
            const std::uint8_t* pairEnd = pair.body + pair.size;
            if (!readTlv(&r, pairEnd, &oid) || oid.tag != 0x06 || !readTlv(&r, pairEnd, &value))
                return false;
            if (!out->empty())
                *out += u", ";
            *out += attributeName(oid);
            *out += u'=';
            *out += stringValue(value);
        }
    }
    return true;
}

// Both forms are cut down to the same eleven characters, MMDDHHMMSSZ, with the year set aside, so
// one check and one layout serve both.
bool readTime(const Tlv& t, std::u16string* out) {
    std::string s(reinterpret_cast<const char*>(t.body), t.size);
    std::string year;
    if (t.tag == 0x17 && s.size() == 13) { // UTCTime YYMMDDHHMMSSZ
        // Two-digit years turn at 50: "49" becomes 2049 and "50" becomes 1950.
        year = (s[0] < '5' ? "20" : "19") + s.substr(0, 2);
        s = s.substr(2);
    } else if (t.tag == 0x18 && s.size() == 15) { // GeneralizedTime YYYYMMDDHHMMSSZ
        year = s.substr(0, 4);
        s = s.substr(4);
    } else {
        return false;
    }
    for (std::size_t i = 0; i < 10; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    if (s[10] != 'Z')
        return false;
    *out = fromUtf8(year + "-" + s.substr(0, 2) + "-" + s.substr(2, 2) + "T" + s.substr(4, 2) + ":" +
                    s.substr(6, 2) + ":" + s.substr(8, 2) + "Z");
    return true;
}

int base64Digit(char16_t c) {
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'a' && c <= u'z')
        return c - u'a' + 26;
    if (c >= u'0' && c <= u'9')
        return c - u'0' + 52;
    if (c == u'+')
        return 62;
    if (c == u'/')
        return 63;
    return -1;
}

// n must be from 1 to 31, as a shift by 32 is undefined.
std::uint32_t rotl(std::uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

} // namespace

std::optional<std::vector<std::uint8_t>> base64Decode(std::u16string_view text) {
    // White space is dropped first, so groups of four count only digits and padding. Empty text
    // gives an empty vector, not nullopt.
    std::u16string digits;
    for (char16_t c : text)
        if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
            digits.push_back(c);
    if (digits.size() % 4 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(digits.size() / 4 * 3);
    for (std::size_t i = 0; i < digits.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char16_t c = digits[i + k];
            // Padding counts only as the third or fourth character of the last group; elsewhere
            // `=` reaches base64Digit and is refused.
            if (c == u'=' && i + 4 == digits.size() && k >= 2) {
                v[k] = 0;
                ++pad;
                continue;
            }
            if (pad > 0 || (v[k] = base64Digit(c)) < 0)
                return std::nullopt;
        }
        // Each `=` drops one output byte: "TWE=" gives 19, 22, 4, 0, the group 0x4D6100 and the
        // two bytes 4D 61.
        std::uint32_t group = (v[0] << 18) | (v[1] << 12) | (v[2] << 6) | v[3];
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (pad < 2)
            out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (pad < 1)
            out.push_back(static_cast<std::uint8_t>(group));
    }
    return out;
}

std::array<std::uint8_t, 20> sha1(const std::vector<std::uint8_t>& data) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::vector<std::uint8_t> m(data);
    const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
    m.push_back(0x80);
    // Stops eight bytes short of a block to leave room for the bit length. 55 data bytes need no
    // zeros and fill one block; 56 are padded to 120 and make two.
    while (m.size() % 64 != 56)
        m.push_back(0);
    for (int i = 7; i >= 0; --i)
        m.push_back(static_cast<std::uint8_t>(bits >> (i * 8)));
    for (std::size_t block = 0; block < m.size(); block += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = (std::uint32_t{m[block + 4 * i]} << 24) | (std::uint32_t{m[block + 4 * i + 1]} << 16) |
                   (std::uint32_t{m[block + 4 * i + 2]} << 8) | std::uint32_t{m[block + 4 * i + 3]};
        for (int i = 16; i < 80; ++i)
            w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f, k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDC;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6;
            }
            std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
            // The order matters: each variable takes its neighbour's old value, so `a` is
            // overwritten last.
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<std::uint8_t, 20> out{};
    // Writes each word high byte first: byte 5 is h[1] >> 16.
    for (int i = 0; i < 20; ++i)
        out[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return out;
}

std::u16string thumbprintText(const std::vector<std::uint8_t>& der) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    std::u16string out;
    for (std::uint8_t b : sha1(der)) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::optional<CertificateInfo> readCertificate(const std::vector<std::uint8_t>& der) {
    const std::uint8_t* p = der.data();
    const std::uint8_t* end = der.data() + der.size();
    Tlv cert, tbs;
    // The outer element must span the whole input; bytes after it are refused.
    if (!readTlv(&p, end, &cert) || cert.tag != 0x30 || p != end)
        return std::nullopt;
    const std::uint8_t* q = cert.body;
    const std::uint8_t* certEnd = cert.body + cert.size;
    if (!readTlv(&q, certEnd, &tbs) || tbs.tag != 0x30)
        return std::nullopt;
    const std::uint8_t* r = tbs.body;
    const std::uint8_t* tbsEnd = tbs.body + tbs.size;
    Tlv field;
    if (!readTlv(&r, tbsEnd, &field))
        return std::nullopt;
    // When a version is present, the next element replaces it, so `field` holds the serial either
    // way.
    if (field.tag == 0xA0 && !readTlv(&r, tbsEnd, &field)) // the explicit version comes before the serial
        return std::nullopt;
    Tlv algorithm, issuer, validity, subject;
    // The chain runs left to right and each read moves r, so reordering it would put elements into
    // the wrong variables.
    if (field.tag != 0x02 || !readTlv(&r, tbsEnd, &algorithm) || !readTlv(&r, tbsEnd, &issuer) ||
        !readTlv(&r, tbsEnd, &validity) || !readTlv(&r, tbsEnd, &subject) || validity.tag != 0x30)
        return std::nullopt;
    CertificateInfo info;
    const std::uint8_t* v = validity.body;
    const std::uint8_t* validityEnd = validity.body + validity.size;
    Tlv notBefore, notAfter;
    // notBefore is read only to step over it to notAfter.
    if (!readTlv(&v, validityEnd, &notBefore) || !readTlv(&v, validityEnd, &notAfter) ||
        !readTime(notAfter, &info.validTo) || !readName(issuer, &info.issuer) ||
        !readName(subject, &info.subject))
        return std::nullopt;
    return info;
}

} // namespace port::csp
