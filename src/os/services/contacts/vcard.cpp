// The vCard reader (vcard.h).
#include "os/services/contacts/vcard.h"

#include "os/kernel/codepage.h"
#include "os/kernel/text.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <optional>
#include <tuple>

namespace port::contacts {

namespace {

// Changes a to z and nothing else, whatever the locale, so the bytes of UTF-8 sequences pass
// through unchanged.
char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool equalsAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i]))
            return false;
    return true;
}

bool startsWithAscii(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsAscii(text.substr(0, prefix.size()), prefix);
}

// Returns a view into the same bytes, so the result lasts no longer than the text it was cut from.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

std::u16string trimmedWide(std::u16string s) {
    std::size_t b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t'))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t'))
        --e;
    // Most values have no blanks around them: they are kept as they are, without a copy.
    if (b == 0 && e == s.size())
        return s;
    return s.substr(b, e - b);
}

// The physical lines of the text, each without its line end (CR LF, LF or a lone CR).
class LineSource {
public:
    explicit LineSource(std::string_view text) : text_(text) {}
    // A line end at the very end of the text does not start another line: "A" followed by CR LF
    // gives one line, not two.
    bool atEnd() const { return pos_ >= text_.size(); }
    // The next line without taking it; looked up once, however often it is asked for.
    std::string_view peek() {
        // peekedAt_ starts at npos, which no position equals, so the first call looks the line up.
        if (peekedAt_ != pos_) {
            std::tie(peeked_, peekedAfter_) = lineAt(pos_);
            peekedAt_ = pos_;
        }
        return peeked_;
    }
    std::string_view next() {
        // Goes through peek so that a line already looked at by the folding loop is not scanned
        // again.
        const std::string_view line = peek();
        pos_ = peekedAfter_;
        return line;
    }

private:
    // Returns the line and the position after its line end. For "AB", CR, LF, "CD" from 0, the
    // scan stops at 2 and the result is "AB" with 4, where "CD" begins.
    std::pair<std::string_view, std::size_t> lineAt(std::size_t from) const {
        if (from >= text_.size())
            return {{}, text_.size()};
        // A plain scan: find_first_of looks each character up in the set, which costs more than the line.
        std::size_t end = from;
        while (end < text_.size() && text_[end] != '\r' && text_[end] != '\n')
            ++end;
        if (end == text_.size())
            return {text_.substr(from), text_.size()};
        std::size_t after = end + 1;
        // CR LF counts as one line end; without this the LF would show up as an empty line and
        // stop a folded value.
        if (text_[end] == '\r' && after < text_.size() && text_[after] == '\n')
            ++after;
        return {text_.substr(from, end - from), after};
    }
    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t peekedAt_ = std::string_view::npos;
    std::string_view peeked_;
    std::size_t peekedAfter_ = 0;
};

// A logical line that keeps at most kMaxLineBytes, while remembering how the whole of it ended.
struct LogicalLine {
    std::string text;
    bool endsWithEquals = false;
    void append(std::string_view part) {
        // Looks at the whole part, not at what fits below, so a quoted-printable value beyond the
        // limit is still followed to its real end and its remaining lines are not taken for
        // properties.
        endsWithEquals = !part.empty() && part.back() == '=';
        // The inner min keeps this unsigned subtraction from wrapping round. Once the text is
        // full, room is 0 and further parts are dropped.
        const std::size_t room = kMaxLineBytes - std::min(kMaxLineBytes, text.size());
        text.append(part.substr(0, std::min(room, part.size())));
    }
};

struct Param {
    std::string name; // upper case; empty for a bare 2.1 value
    // Upper case and without quotes, so they are compared with upper-case constants directly.
    std::vector<std::string> values;
};

struct ContentLine {
    std::string name; // upper case, without its group
    std::vector<Param> params;
    // Points into the line given to parseLine, which must stay unchanged while this is in use.
    std::string_view value;
};

// Splits at `sep` outside double quotes.
std::vector<std::string_view> splitOutsideQuotes(std::string_view s, char sep) {
    // There is at least one part, since even an empty text gives one empty part; callers use
    // front() on that ground. After an unclosed quote, the rest stays in one part.
    std::vector<std::string_view> parts;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"')
            quoted = !quoted;
        else if (s[i] == sep && !quoted) {
            parts.push_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(s.substr(start));
    return parts;
}

// Removes the blanks outside the quotes, then one pair of quotes; blanks within the quotes are
// kept.
std::string unquoted(std::string_view s) {
    s = trimmed(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        s = s.substr(1, s.size() - 2);
    return std::string(s);
}

std::string upperText(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = upper(c);
    return out;
}

// Cuts a logical line into name, parameters and raw value. For item1.TEL;TYPE="work,voice":123 the
// name is TEL, TYPE has the values WORK and VOICE, and the value is 123. A line without a colon
// outside quotes, or without a name, gives nothing.
std::optional<ContentLine> parseLine(std::string_view line) {
    bool quoted = false;
    std::size_t colon = std::string_view::npos;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            // The first colon outside quotes ends the header; later ones, as in "tel:" values,
            // belong to the value.
            colon = i;
            break;
        }
    }
    if (colon == std::string_view::npos)
        return std::nullopt;
    ContentLine out;
    out.value = line.substr(colon + 1);
    const std::vector<std::string_view> header = splitOutsideQuotes(line.substr(0, colon), ';');
    std::string_view name = trimmed(header.front());
    // Drops a group prefix, so item1.TEL is read as TEL.
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos)
        name = name.substr(dot + 1);
    if (name.empty())
        return std::nullopt;
    out.name = upperText(name);
    for (std::size_t i = 1; i < header.size(); ++i) {
        Param p;
        std::string_view raw = header[i];
        const std::size_t eq = raw.find('=');
        std::string_view values = raw;
        // An equals sign after a quote is part of a quoted value and does not separate a name.
        // Such a parameter, like one with no equals sign, keeps an empty name and counts as bare.
        if (eq != std::string_view::npos && raw.substr(0, eq).find('"') == std::string_view::npos) {
            p.name = upperText(trimmed(raw.substr(0, eq)));
            values = raw.substr(eq + 1);
        }
        // A quoted list ("work,voice") holds several values, as an unquoted one does.
        for (std::string_view v : splitOutsideQuotes(values, ',')) {
            const std::string inner = unquoted(v);
            for (std::string_view w : splitOutsideQuotes(inner, ','))
                p.values.push_back(upperText(unquoted(w)));
        }
        out.params.push_back(std::move(p));
    }
    return out;
}

// Whether a parameter (named, or bare as 2.1 writes them) has this value.
bool hasParamValue(const ContentLine& line, std::string_view name, std::string_view value) {
    // A bare value matches whatever name is asked for, so TEL;CELL and TEL;TYPE=CELL are alike
    // here. The value asked for has to be in upper case.
    for (const Param& p : line.params)
        if (p.name.empty() || p.name == name)
            for (const std::string& v : p.values)
                if (v == value)
                    return true;
    return false;
}

// Finds parameters written with a name, but no bare ones; the first of several with the same name
// is used.
const Param* paramNamed(const ContentLine& line, std::string_view name) {
    for (const Param& p : line.params)
        if (p.name == name)
            return &p;
    return nullptr;
}

bool isQuotedPrintable(const ContentLine& line) {
    return hasParamValue(line, "ENCODING", "QUOTED-PRINTABLE");
}

// Whether the header of a raw line asks for quoted-printable, before the line is complete.
bool headerIsQuotedPrintable(std::string_view line) {
    // A header whose colon has not been reached yet does not parse and counts as not
    // quoted-printable.
    const std::optional<ContentLine> parsed = parseLine(line);
    return parsed && isQuotedPrintable(*parsed);
}

// Accepts both cases and gives -1 for anything that is not a hex digit, which the decoders use to
// leave a malformed escape as it stands.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = upper(c);
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Works on bytes, before the charset is applied: "=C3=A9" becomes the two bytes C3 A9, which are
// one letter in UTF-8.
std::string decodeQuotedPrintable(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits must be present and valid; otherwise the equals sign is kept as ordinary
        // text.
        if (s[i] == '=' && i + 2 < s.size()) {
            const int hi = hexValue(s[i + 1]);
            const int lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The top bits of the first byte give the length: C3 >> 5 is 6, so two bytes, and E2 >> 4
        // is 14, so three. A continuation byte in first place gives 0 and fails the text.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

// Text without a known charset: UTF-8 when it is valid UTF-8, else the Windows code page of older phones.
std::u16string decodeUnlabelled(std::string_view bytes) {
    return isValidUtf8(bytes) ? fromUtf8(bytes) : ansiToWide(bytes, CP_1252);
}

// Text in a named charset, through iconv; bytes that the charset cannot read become U+FFFD.
std::optional<std::u16string> decodeWithIconv(std::string_view bytes, const std::string& charset) {
    // Converts to UTF-8 first, so that fromUtf8 makes the final wide text here as it does for
    // unlabelled values.
    iconv_t cd = ::iconv_open("UTF-8", charset.c_str());
    // A charset that iconv does not know gives no text, and decodeCharset then treats the value as
    // unlabelled.
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    std::string out;
    char buffer[1024];
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* o = buffer;
        std::size_t outLeft = sizeof(buffer);
        const std::size_t r = ::iconv(cd, &in, &inLeft, &o, &outLeft);
        out.append(buffer, static_cast<std::size_t>(o - buffer));
        // E2BIG means that the buffer is full, not that the input is bad; the next round goes on
        // with the buffer emptied into out.
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A byte that does not belong to the charset (or a sequence cut off at the end): skip it.
            out += "\xEF\xBF\xBD";
            // iconv leaves the input pointer at the byte it could not read. Stepping over that one
            // byte makes sure the loop ends, and the reset after it returns the converter to its
            // starting state.
            ++in;
            --inLeft;
            ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    ::iconv_close(cd);
    return fromUtf8(out);
}

// Picks the decoder from the CHARSET parameter. Its name is already in upper case from parseLine,
// so plain comparison is enough.
std::u16string decodeCharset(std::string_view bytes, const ContentLine& line) {
    const Param* charset = paramNamed(line, "CHARSET");
    if (!charset || charset->values.empty())
        return decodeUnlabelled(bytes);
    const std::string& name = charset->values.front();
    // Goes through the unlabelled path on purpose of the result: bytes that are not valid UTF-8
    // despite the label are still read as code page 1252.
    if (name == "UTF-8" || name == "US-ASCII" || name == "ASCII")
        return decodeUnlabelled(bytes);
    if (name == "ISO-8859-1" || name == "LATIN1")
        return ansiToWide(bytes, CP_LATIN1);
    if (name == "WINDOWS-1252" || name == "CP1252")
        return ansiToWide(bytes, CP_1252);
    if (std::optional<std::u16string> text = decodeWithIconv(bytes, name))
        return *text;
    return decodeUnlabelled(bytes);
}

// Splits a structured value at unescaped ";" and removes the escapes of each component. 2.1 escapes only
// ";"; 3.0 and 4.0 also "\\", "\,", "\n" and "\N".
std::vector<std::u16string> components(const std::u16string& value, bool fullEscapes, bool structured) {
    // Starts with one empty part, so the result has an element 0 even for an empty value.
    std::vector<std::u16string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char16_t c = value[i];
        if (c == u'\\' && i + 1 < value.size()) {
            const char16_t n = value[i + 1];
            // With a structured value, "Smith\;Jones;Ann" gives "Smith;Jones" and "Ann": the
            // escaped semicolon is taken as text and skipped before the split below can see it.
            if (n == u';' || (fullEscapes && (n == u'\\' || n == u',' || n == u':'))) {
                parts.back() += n;
                ++i;
                continue;
            }
            if (fullEscapes && (n == u'n' || n == u'N')) {
                parts.back() += u'\n';
                ++i;
                continue;
            }
        }
        // With structured false a bare semicolon is ordinary text, and the whole value ends up in
        // element 0.
        if (c == u';' && structured) {
            parts.emplace_back();
            continue;
        }
        parts.back() += c;
    }
    return parts;
}

// Control characters (line breaks among them) would break the one-line texts that the store hands out.
std::u16string oneLine(std::u16string s) {
    // Replaced by blanks rather than removed, so words on either side of a line break stay apart;
    // blanks left at the ends are then trimmed.
    for (char16_t& c : s)
        if (c < 0x20 || c == 0x7F)
            c = u' ';
    return trimmedWide(std::move(s));
}

int percentValue(char16_t c) {
    // The range check comes before the cast, which would otherwise cut U+0141 down to 0x41 and
    // take it for the digit A.
    return c < 0x80 ? hexValue(static_cast<char>(c)) : -1;
}

std::u16string percentDecoded(std::u16string_view s) {
    std::u16string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == u'%' && i + 2 < s.size()) {
            const int hi = percentValue(s[i + 1]);
            const int lo = percentValue(s[i + 2]);
            // An escape below 0x20 stays as written, so "%0A" cannot bring a line break in, while
            // "%20" (32) becomes a space. Each escape gives one character of its own.
            if (hi >= 0 && lo >= 0 && hi * 16 + lo >= 0x20) {
                out += static_cast<char16_t>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Builds the phone entry from the parameters and the unescaped value. The flags are independent,
// so one number may be both cell and work; the getters decide which combinations they accept.
VCardPhone phoneOf(const ContentLine& line, const std::u16string& value) {
    VCardPhone phone;
    phone.cell = hasParamValue(line, "TYPE", "CELL");
    phone.work = hasParamValue(line, "TYPE", "WORK");
    phone.home = hasParamValue(line, "TYPE", "HOME");
    phone.fax = hasParamValue(line, "TYPE", "FAX");
    phone.pager = hasParamValue(line, "TYPE", "PAGER");
    // Covers both ways of marking a preference: as a type value and as a parameter of its own,
    // whose rank is not compared.
    phone.preferred = hasParamValue(line, "TYPE", "PREF") || paramNamed(line, "PREF") != nullptr;
    const std::u16string v = oneLine(value);
    if (v.size() >= 4 && equalsNoCase(std::u16string_view(v).substr(0, 4), u"tel:")) {
        std::u16string_view rest = std::u16string_view(v).substr(4);
        // Parameters after a semicolon are cut off before decoding, so an escaped semicolon does
        // not cut the number: "tel:+1%2D555;ext=2" gives "+1-555".
        phone.number = oneLine(percentDecoded(rest.substr(0, rest.find(u';'))));
    } else {
        phone.number = v;
    }
    // The dialling form drops the spaces and keeps every other character: "555 01 02" becomes
    // "tel:5550102".
    std::u16string dial;
    for (char16_t c : phone.number)
        if (c != u' ')
            dial += c;
    phone.uri = u"tel:" + dial;
    return phone;
}

// Takes the first fitting number, and replaces it once if a later one is preferred and it is not.
// With A, B (preferred) and C (preferred) the result is B. Empty numbers are passed over; no match
// gives an empty text.
std::u16string firstOf(const std::vector<VCardPhone>& phones, bool (*fits)(const VCardPhone&)) {
    const VCardPhone* found = nullptr;
    for (const VCardPhone& p : phones)
        if (fits(p) && !p.number.empty() && (!found || (p.preferred && !found->preferred)))
            found = &p;
    return found ? found->number : std::u16string();
}

class CardBuilder {
public:
    explicit CardBuilder(bool fullEscapes) : fullEscapes_(fullEscapes) {}
    // Affects the lines added after the call, as earlier values are already unescaped.
    void setFullEscapes(bool on) { fullEscapes_ = on; }

    void add(const ContentLine& line) {
        const std::string& name = line.name;
        const bool wanted = name == "N" || name == "FN" || name == "TEL" || name == "EMAIL" ||
                            name == "ORG" || name == "TITLE";
        // Base64 values are skipped, under either spelling of the encoding, since they are not
        // decoded here.
        if (!wanted || hasParamValue(line, "ENCODING", "BASE64") || hasParamValue(line, "ENCODING", "B"))
            return;
        std::string decoded;
        std::string_view bytes = line.value;
        // The order matters: quoted-printable gives bytes, the charset turns them into text, and
        // escapes are removed last. The local string must outlive the view that points to it.
        if (isQuotedPrintable(line)) {
            decoded = decodeQuotedPrintable(line.value);
            bytes = decoded;
        }
        const std::u16string text = decodeCharset(bytes, line);
        // "Smith;Ann;;;" gives the last name Smith and the first name Ann; later components are
        // ignored. Another N line replaces both names.
        if (name == "N") {
            const auto parts = components(text, fullEscapes_, true);
            card_.lastName = oneLine(parts[0]);
            card_.firstName = parts.size() > 1 ? oneLine(parts[1]) : std::u16string();
        } else if (name == "FN") {
            card_.formattedName = oneLine(components(text, fullEscapes_, false)[0]);
        } else if (name == "TEL") {
            // Numbers beyond kMaxValues are dropped, so the first ones in the card are kept.
            if (card_.phones.size() < kMaxValues)
                card_.phones.push_back(phoneOf(line, components(text, fullEscapes_, false)[0]));
        } else if (name == "EMAIL") {
            const std::u16string address = oneLine(components(text, fullEscapes_, false)[0]);
            if (!address.empty() && card_.emails.size() < kMaxValues)
                card_.emails.push_back(address);
        } else if (name == "ORG") {
            // The first ORG with any text wins. Its non-empty components are joined, so
            // "Acme;;Sales" becomes "Acme, Sales".
            if (!card_.organisation.empty())
                return;
            std::u16string joined;
            for (const std::u16string& part : components(text, fullEscapes_, true)) {
                const std::u16string p = oneLine(part);
                if (p.empty())
                    continue;
                if (!joined.empty())
                    joined += u", ";
                joined += p;
            }
            card_.organisation = joined;
        } else if (name == "TITLE") {
            card_.title = oneLine(components(text, fullEscapes_, false)[0]);
        }
    }

    VCard finish() {
        // Without a name in N, the formatted name gives one: the part after its last space is the last name.
        if (card_.lastName.empty() && card_.firstName.empty() && !card_.formattedName.empty()) {
            // "Ann Marie Smith" becomes "Ann Marie" and "Smith". The name was trimmed when it was
            // stored, so something follows the last space.
            const std::size_t space = card_.formattedName.rfind(u' ');
            if (space == std::u16string::npos) {
                card_.lastName = card_.formattedName;
            } else {
                card_.firstName = trimmedWide(card_.formattedName.substr(0, space));
                card_.lastName = card_.formattedName.substr(space + 1);
            }
        }
        // Moves the card out, so the builder is finished with after this call; readVCards discards
        // or replaces it.
        return std::move(card_);
    }

private:
    bool fullEscapes_;
    VCard card_;
};

// The property name of a raw line (without its group), or empty when the line has none.
std::string_view propertyNameOf(std::string_view line) {
    // A cheap look at the raw line that spares parseLine's allocations for lines the reader does
    // not use, such as photos.
    const std::size_t end = line.find_first_of(";:");
    if (end == std::string_view::npos)
        return {};
    std::string_view name = trimmed(line.substr(0, end));
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos)
        name = name.substr(dot + 1);
    return name;
}

// The properties that the reader acts on; every other line is passed over without being parsed.
bool isReadProperty(std::string_view name) {
    // A property handled in CardBuilder::add must be listed here too, or its lines never reach it.
    for (std::string_view known :
         {"BEGIN", "END", "VERSION", "AGENT", "N", "FN", "TEL", "EMAIL", "ORG", "TITLE"})
        if (equalsAscii(name, known))
            return true;
    return false;
}

} // namespace

std::u16string VCard::mobileNumber() const {
    return firstOf(phones, [](const VCardPhone& p) { return p.cell; });
}

// A work number that is also a cell, fax or pager is left out; a work cell is found by
// mobileNumber instead.
std::u16string VCard::businessNumber() const {
    return firstOf(phones, [](const VCardPhone& p) { return p.work && !p.cell && !p.fax && !p.pager; });
}

// Joins physical lines into logical ones, passes over the properties it does not use, and feeds
// the rest to the builder of the open card. A card is returned when its END arrives; one that is
// cut off adds to broken and its data is dropped.
VCardReadResult readVCards(std::string_view text) {
    VCardReadResult result;
    LineSource lines(text);
    std::optional<CardBuilder> card;
    int depth = 0; // 1 inside a card, more inside a card nested in it
    // Tells a nested card, which follows an empty AGENT line, from a new card after one that was
    // cut off.
    bool afterEmptyAgent = false;
    LogicalLine logical;
    while (!lines.atEnd()) {
        logical.text.clear();
        logical.endsWithEquals = false;
        logical.append(lines.next());
        while (!lines.atEnd()) {
            const std::string_view next = lines.peek();
            if (next.empty() || (next.front() != ' ' && next.front() != '\t'))
                break;
            // Unfolding removes exactly one leading blank: "TEL:12" followed by " 34" reads as
            // "TEL:1234". Further blanks belong to the value.
            logical.append(lines.next().substr(1));
        }
        // 2.1's quoted-printable values go on after a line that ends in "=", without a leading blank.
        if (logical.endsWithEquals && headerIsQuotedPrintable(logical.text)) {
            while (logical.endsWithEquals && !lines.atEnd()) {
                // Drops the trailing equals sign that marked the break. At the size limit the last
                // byte kept need not be that sign, so it is left alone.
                if (!logical.text.empty() && logical.text.size() < kMaxLineBytes)
                    logical.text.pop_back();
                logical.append(lines.next());
            }
        }
        if (!isReadProperty(propertyNameOf(logical.text))) {
            afterEmptyAgent = false;
            continue;
        }
        const std::optional<ContentLine> line = parseLine(logical.text);
        if (!line)
            continue;
        // BEGIN and END count only for VCARD; with another value they change no depth.
        const bool cardValue = equalsAscii(trimmed(line->value), "VCARD");
        if (line->name == "BEGIN" && cardValue) {
            if (depth >= 1 && afterEmptyAgent) {
                // The nested card's lines are skipped by the depth check below, so the agent's
                // name and numbers do not mix with those of the outer card.
                ++depth;
            } else {
                // A card that begins inside another one that was never ended: the first was cut off.
                if (depth >= 1)
                    ++result.broken;
                // Starts with the 2.1 escapes until a VERSION line says otherwise, and discards
                // whatever an unfinished card had collected.
                card.emplace(false);
                depth = 1;
            }
            afterEmptyAgent = false;
            continue;
        }
        afterEmptyAgent = line->name == "AGENT" && trimmed(line->value).empty();
        if (line->name == "END" && cardValue) {
            if (depth == 1 && card)
                result.cards.push_back(card->finish());
            // An END with no open card leaves the depth at 0. Ending a nested card goes from 2 to
            // 1, and the outer card continues.
            if (depth > 0)
                --depth;
            if (depth == 0)
                card.reset();
            continue;
        }
        if (depth != 1 || !card)
            continue;
        if (line->name == "VERSION")
            card->setFullEscapes(!startsWithAscii(trimmed(line->value), "2."));
        else
            card->add(*line);
    }
    // The text ended inside a card. It counts once, however deep the nesting was.
    if (depth > 0)
        ++result.broken;
    return result;
}

} // namespace port::contacts
