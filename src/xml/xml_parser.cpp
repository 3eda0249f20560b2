// The forgiving single-pass parser: tokenizer, element parser, text flushing, raw sections and parseText.
//
// Tokens are pointers into the input, which is never copied. While an element is open, its attributes,
// children, texts and raw sections collect on the parse's working stacks; when it closes they are copied once
// into arrays of their exact size, so that a finished tree holds no spare room. Element and attribute names
// are shared within one parse: a provisioning answer repeats a handful of names thousands of times.
#include "xml/xml_parser.h"

#include "xml/xml_entities.h"
#include "xml/xml_memory.h"
#include "xml/xml_node_body.h"
#include "xml/xml_scan.h"
#include "xml/xml_text.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

const XmlRawMarker kXmlRawMarkers[kXmlRawMarkerCount] = {
    {u"<![CDATA[", 9, u"]]>"}, {u"<!DOCTYPE", 9, u">"},        {u"<!--", 4, u"-->"},
    {u"<PRE>", 5, u"</PRE>"},  {u"<Script>", 8, u"</Script>"},
};
const XmlChar* const kXmlDoctypeSubsetClosing = u"]>";

namespace {

constexpr std::size_t kContentGrowth = 50; // the room that the parse's stacks start with, in entries

// Character classes, as bit masks over the characters below 64, where every character that the parser
// treats specially lies: testing one is a compare and a shift, without a table in memory.
constexpr std::uint64_t bit(char c) {
    return std::uint64_t(1) << static_cast<unsigned>(c);
}
constexpr std::uint64_t kSpaceMask = bit(' ') | bit('\t') | bit('\n') | bit('\r');
// Ends a Text token: NUL, whitespace, "<", ">", "=", and "/" when ">" follows it.
constexpr std::uint64_t kTextStopMask = kSpaceMask | 1 | bit('<') | bit('>') | bit('=') | bit('/');

inline bool inMask(XmlChar c, std::uint64_t mask) {
    return c < 64 && ((mask >> c) & 1) != 0;
}
inline bool isSpace(XmlChar c) {
    return inMask(c, kSpaceMask);
}

// Shares the names of one parse. The owners that the uses add to each name's allocation are settled when the
// parse ends, before any node of it can be freed.
//
// A provisioning answer repeats the same few sequences of names ("parm", then "name", then "value"), so
// each name remembers the one that followed it last time: a name that follows as it did before is found with
// one comparison, without hashing.
class NameTable {
public:
    NameTable() : slots_(kInitialSlots, kNone) { entries_.reserve(kInitialSlots / 2); }
    NameTable(const NameTable&) = delete;
    NameTable& operator=(const NameTable&) = delete;

    // Which name a guess follows from: the element name before (for element names), or the element's own
    // name or its attribute before (for attribute names).
    enum class Chain { Element, Attribute };

    // The shared copy of a name; previous is the entry of the name it follows in its chain, and becomes this
    // name's entry.
    [[gnu::always_inline]] XmlChar* intern(const XmlChar* s, int length, std::uint32_t& previous,
                                           Chain chain) {
        if (previous != kNone) {
            const std::uint32_t* guesses = links(entries_[previous], chain);
            for (int i = 0; i < guessesOf(chain); ++i) {
                std::uint32_t guess = guesses[i];
                if (guess == kNone)
                    break;
                Entry& e = entries_[guess];
                if (e.length == length && sameName(e.text, s, length)) {
                    ++e.uses;
                    previous = last_ = guess;
                    return e.text;
                }
            }
        }
        return internMissed(s, length, previous, chain);
    }

    // One of the two entries that followed previous in its chain the last times, when that name stands at p;
    // kNone otherwise.
    // The caller checks what follows the name. Names that start with a quote are never guessed, since there
    // the tokenizer may find a quoted text instead, nor names that end with "/", which a following ">" would
    // take from the name.
    [[nodiscard]] std::uint32_t guessAt(std::uint32_t previous, Chain chain, const XmlChar* p) const {
        if (previous == kNone)
            return kNone;
        const std::uint32_t* guesses = links(entries_[previous], chain);
        for (int i = 0; i < guessesOf(chain); ++i) {
            std::uint32_t guess = guesses[i];
            if (guess == kNone)
                return kNone;
            const Entry& e = entries_[guess];
            if (e.guessable && matchesAt(e, p))
                return guess;
        }
        return kNone;
    }

    // Takes a guessed entry as a use of its name, as intern would.
    XmlChar* take(std::uint32_t entry, std::uint32_t& previous) {
        Entry& e = entries_[entry];
        ++e.uses;
        previous = last_ = entry;
        return e.text;
    }

    // The entry of the name interned last, or kNone.
    [[nodiscard]] std::uint32_t last() const { return last_; }
    // The length of an entry's name; -1 for kNone.
    [[nodiscard]] int lengthOf(std::uint32_t entry) const {
        return entry == kNone ? -1 : entries_[entry].length;
    }
    static constexpr std::uint32_t kNone = ~std::uint32_t(0);

    // A name that did not follow as guessed: looked up by its hash.
    [[gnu::noinline]] XmlChar* internMissed(const XmlChar* s, int length, std::uint32_t& previous,
                                            Chain chain) {
        std::uint32_t found = lookup(s, length);
        if (found == kNone) {
            previous = last_ = kNone;
            return xmlCopyText(s, static_cast<std::size_t>(length));
        }
        if (previous != kNone) {
            std::uint32_t* guesses = links(entries_[previous], chain);
            if (guesses[0] != found) {
                guesses[1] = guesses[0];
                guesses[0] = found;
            }
        }
        previous = last_ = found;
        return entries_[found].text;
    }

    // Each use of a shared name frees it once, so its allocation gains one owner per use beyond the first.
    void settle() {
        for (Entry& e : entries_)
            xmlarena::addOwners(e.text, e.uses - 1);
        entries_.clear();
        std::fill(slots_.begin(), slots_.end(), kNone);
        last_ = kNone;
    }

private:
    struct Entry {
        XmlChar* text;
        int length;
        std::uint32_t hash;
        std::int64_t uses;
        // The bits of a block compare that a name of at most eight characters covers, and whether the name
        // may be guessed at all (see guessAt).
        unsigned firstBlock;
        bool guessable;
        // The two entries that followed this one the last times, latest first, in each chain (kNone where
        // there is none yet): an element name is followed now by a sibling of its own name, now by another,
        // as "parm" is by "parm" and by "characteristic".
        std::uint32_t next[2][2];
    };

    // Attribute names follow each other in a fixed order, so only element names try a second guess.
    static constexpr int guessesOf(Chain chain) { return chain == Chain::Element ? 2 : 1; }

    static std::uint32_t* links(Entry& e, Chain chain) { return e.next[chain == Chain::Element ? 0 : 1]; }
    static const std::uint32_t* links(const Entry& e, Chain chain) {
        return e.next[chain == Chain::Element ? 0 : 1];
    }

    // Whether the shared copy a holds the length characters at b. The copies are padded with zeros to whole
    // blocks of eight, so they are compared a block at a time.
    static bool sameName(const XmlChar* a, const XmlChar* b, int length) {
        return xmlscan::samePrefix(a, b, length);
    }

    // Whether the name of e stands at p: a name of up to eight characters takes one block compare.
    static bool matchesAt(const Entry& e, const XmlChar* p) {
        if (e.length <= 8) {
            if (std::optional<unsigned> equal = xmlscan::blockEqual(e.text, p))
                return (*equal & e.firstBlock) == e.firstBlock;
        }
        return sameName(e.text, p, e.length);
    }

    // A shared copy of a name, padded with zeros to whole blocks of eight characters.
    static XmlChar* paddedCopy(const XmlChar* s, int length) {
        std::size_t n = static_cast<std::size_t>(length);
        std::size_t padded = (n + 8) & ~std::size_t(7); // the terminator included
        XmlChar* copy = xmlAllocText(padded - 1);
        std::memcpy(copy, s, n * sizeof(XmlChar));
        std::memset(copy + n, 0, (padded - n) * sizeof(XmlChar));
        return copy;
    }

    // The entry of a name, made on its first use; kNone once the table is full.
    std::uint32_t lookup(const XmlChar* s, int length) {
        // Names are short and few: their length and three of their characters tell them apart well enough,
        // and equal hashes are compared in full.
        std::uint32_t hash = static_cast<std::uint32_t>(length) * 0x9E3779B1u;
        if (length > 0)
            hash =
                (hash ^ s[0] ^ (std::uint32_t(s[length / 2]) << 8) ^ (std::uint32_t(s[length - 1]) << 16)) *
                0x85EBCA6Bu;
        hash ^= hash >> 15;
        std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            std::uint32_t index = slots_[i];
            if (index == kNone) {
                if (entries_.size() >= kMaxNames)
                    return kNone;
                index = static_cast<std::uint32_t>(entries_.size());
                bool guessable = length > 0 && s[0] != u'"' && s[0] != u'\'' && s[length - 1] != u'/';
                unsigned firstBlock = length >= 8 ? 0xFFFFu : (1u << (2 * length)) - 1;
                entries_.push_back({paddedCopy(s, length),
                                    length,
                                    hash,
                                    1,
                                    firstBlock,
                                    guessable,
                                    {{kNone, kNone}, {kNone, kNone}}});
                slots_[i] = index;
                if (entries_.size() * 2 > slots_.size())
                    grow();
                return index;
            }
            Entry& e = entries_[index];
            if (e.hash == hash && e.length == length && sameName(e.text, s, length)) {
                ++e.uses;
                return index;
            }
        }
    }

    static constexpr std::size_t kInitialSlots = 256;
    // Names beyond this many are copied per use: a document of endless distinct names gains nothing here.
    static constexpr std::size_t kMaxNames = 8192;

    void grow() {
        slots_.assign(slots_.size() * 2, kNone);
        std::size_t mask = slots_.size() - 1;
        for (std::uint32_t index = 0; index < entries_.size(); ++index) {
            std::size_t i = entries_[index].hash & mask;
            while (slots_[i] != kNone)
                i = (i + 1) & mask;
            slots_[i] = index;
        }
    }

    std::vector<Entry> entries_;
    std::vector<std::uint32_t> slots_; // entry indexes by hash, kNone where empty
    std::uint32_t last_ = kNone;       // the entry interned last
};

} // namespace

// The parse's working stacks: the items of every open element, innermost last.
struct XmlParseScratch {
    xmlarena::ScratchStack<XmlNodeBody*> children{kContentGrowth};
    xmlarena::ScratchStack<XmlAttrSlot> attrs{kContentGrowth};
    xmlarena::ScratchStack<XmlChar*> texts{kContentGrowth};
    xmlarena::ScratchStack<XmlRawSection> raws{kContentGrowth};
    xmlarena::ScratchStack<std::uint8_t> order{kContentGrowth *
                                               3}; // kinds only; indexes are counted when the element closes
    NameTable names;
    std::uint32_t lastElement = NameTable::kNone; // the entry of the element name read last
    xmlarena::ThreadArena* arena = nullptr;
    bool dropWhitespace = true;
    bool mergeComments = true;
    std::size_t orderStart = 0; // where the open element's own entries begin in order
};

namespace {

struct Frame {
    std::size_t children, attrs, texts, raws, order;
};

Frame mark(const XmlParseScratch& s) {
    return {s.children.size(), s.attrs.size(), s.texts.size(), s.raws.size(), s.order.size()};
}

template <class T>
T* settleArray(xmlarena::ThreadArena& arena, xmlarena::ScratchStack<T>& stack, std::size_t from,
               std::int32_t& count) {
    std::size_t n = stack.size() - from;
    count = static_cast<std::int32_t>(n);
    if (n == 0)
        return nullptr;
    auto* array = static_cast<T*>(arena.allocate(n * sizeof(T), alignof(T)));
    // Most arrays hold a few items: copied one by one without a call.
    const T* items = stack.data() + from;
    if (n <= 8) {
        for (std::size_t i = 0; i < n; ++i)
            __builtin_memcpy(static_cast<void*>(array + i), items + i, sizeof(T));
    } else {
        std::memcpy(static_cast<void*>(array), items, n * sizeof(T));
    }
    stack.truncate(from);
    return array;
}

// Moves an element's items from the working stacks into arrays of their exact sizes.
void settle(XmlNodeBody* node, XmlParseScratch& s, const Frame& f) {
    std::size_t n = s.order.size() - f.order;
    // Most elements hold attributes only: their content stacks have not moved.
    if (n == 0) {
        node->attrs = settleArray(*s.arena, s.attrs, f.attrs, node->attrCount);
        return;
    }
    bool mixed = false;
    for (std::size_t i = 1; i < n && !mixed; ++i)
        mixed = s.order[f.order + i] != s.order[f.order];
    if (mixed) {
        auto* order =
            static_cast<std::int32_t*>(s.arena->allocate(n * sizeof(std::int32_t), alignof(std::int32_t)));
        std::int32_t next[4] = {};
        for (std::size_t i = 0; i < n; ++i) {
            int kind = s.order[f.order + i];
            order[i] = next[kind]++ * 4 + kind;
        }
        node->order = order;
    }
    s.order.truncate(f.order);
    node->attrs = settleArray(*s.arena, s.attrs, f.attrs, node->attrCount);
    node->children = settleArray(*s.arena, s.children, f.children, node->childCount);
    node->texts = settleArray(*s.arena, s.texts, f.texts, node->textCount);
    node->raws = settleArray(*s.arena, s.raws, f.raws, node->rawCount);
}

// Ends a Text token at q, a character of kTextStopMask, unless it is a "/" that ">" does not follow; true
// when the token ends there.
inline bool endsText(const XmlChar* q, XmlParseCursor& c) {
    XmlChar ch = *q;
    if (!inMask(ch, kTextStopMask) || (ch == u'/' && q[1] != u'>'))
        return false;
    c.position = isSpace(ch) ? q + 1 : q;
    return true;
}

// The end of a Text token starting at p. Names and unquoted values end at a character below 64, so a block of
// eight is tested at once for such characters and only those are looked at one by one.
const XmlChar* scanText(const XmlChar* p, XmlParseCursor& c) {
    for (;;) {
#if defined(__SSE2__)
        if (xmlscan::blockFits(p)) {
            for (unsigned low = xmlscan::blockLow(p); low != 0; low &= low - 1) {
                const XmlChar* q = p + (std::countr_zero(low) >> 1);
                if (endsText(q, c))
                    return q;
            }
            p += 8;
            continue;
        }
#endif
        if (endsText(p, c))
            return p;
        ++p;
    }
}

// Finds the quote that closes a quoted text starting at p (just past the opening quote); none when NUL or
// "<" comes first. amp tells whether a "&" lies between, so that a value without references is copied as it
// stands.
inline const XmlChar* closingQuote(const XmlChar* p, XmlChar quote, bool& amp) {
    bool found = false;
    for (;;) {
        p = xmlscan::findAny(p, quote, 0, u'<', u'&');
        if (*p != u'&') {
            amp = found;
            return *p == quote ? p : nullptr;
        }
        found = true;
        ++p;
    }
}

// Compares character by character, so that it never reads past the terminator of a short input.
inline bool startsWith(const XmlChar* p, const XmlChar* marker, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        if (p[i] != marker[i])
            return false;
    }
    return true;
}

inline bool rawMarkerFits(const XmlChar* p, const XmlRawMarker& m) {
    return startsWith(p, m.opening, static_cast<std::size_t>(m.length));
}

// A token that starts at p, a character that is not whitespace.
[[gnu::always_inline]] inline XmlToken tokenAt(const XmlChar* p, XmlParseCursor& c) {
    XmlToken t;
    t.start = p;
    XmlChar ch = *p;
    switch (ch) {
    case 0:
        c.position = p;
        t.kind = XmlTokenKind::EndOfInput;
        return t;
    case u'<':
        if (p[1] == u'!' || p[1] == u'P' || p[1] == u'S') {
            for (const XmlRawMarker& m : kXmlRawMarkers) {
                if (rawMarkerFits(p, m)) {
                    c.position = p + m.length;
                    t.kind = XmlTokenKind::RawOpen;
                    t.marker = &m;
                    return t;
                }
            }
        }
        if (p[1] == u'/') {
            c.position = p + 2;
            t.kind = XmlTokenKind::EndTagOpen;
            t.length = 2;
        } else if (p[1] == u'?') {
            c.position = p + 2;
            t.kind = XmlTokenKind::DeclarationOpen;
            t.length = 2;
        } else {
            c.position = p + 1;
            t.kind = XmlTokenKind::TagOpen;
            t.length = 1;
        }
        return t;
    case u'"':
    case u'\'': {
        bool amp = false;
        if (const XmlChar* q = closingQuote(p + 1, ch, amp)) {
            c.position = q + 1;
            t.kind = XmlTokenKind::QuotedText;
            t.length = static_cast<int>(q + 1 - p);
            return t;
        }
        const XmlChar* end = scanText(p + 1, c);
        t.kind = XmlTokenKind::Text;
        t.length = static_cast<int>(end - p);
        return t;
    }
    case u'/':
        if (p[1] == u'>') {
            c.position = p + 2;
            t.kind = XmlTokenKind::EmptyTagClose;
            t.length = 2;
            return t;
        }
        break;
    case u'=':
        c.position = p + 1;
        t.kind = XmlTokenKind::Equals;
        t.length = 1;
        return t;
    case u'>':
        c.position = p + 1;
        t.kind = XmlTokenKind::TagClose;
        t.length = 1;
        return t;
    default:
        break;
    }
    const XmlChar* end = scanText(p, c);
    t.kind = XmlTokenKind::Text;
    t.length = static_cast<int>(end - p);
    return t;
}

// The first character at or after p that is not whitespace. A line end and indentation take one block.
inline const XmlChar* skipSpaces(const XmlChar* p) {
#if defined(__SSE2__)
    while (xmlscan::blockFits(p)) {
        unsigned other = ~xmlscan::blockSpaces(p) & 0x5555u;
        if (other != 0)
            return p + (std::countr_zero(other) >> 1);
        p += 8;
    }
#endif
    while (isSpace(*p))
        ++p;
    return p;
}

inline XmlToken readToken(XmlParseCursor& c) {
    const XmlChar* p = c.position;
    while (isSpace(*p))
        ++p;
    return tokenAt(p, c);
}

// Outside a tag only markup matters: every "<" starts a token there and character data is taken by position
// when it is flushed, so the tokens in between can be skipped without reading them one by one.
inline XmlToken readMarkup(XmlParseCursor& c, bool dropWhitespace) {
    const XmlChar* p = c.position;
    // Between two tags there is mostly a line end and indentation. Such a run flushes to nothing while
    // whitespace is dropped, so it is settled here rather than read a second time by flushText.
    if (dropWhitespace && c.textStart == p) {
        p = skipSpaces(p);
        if (*p == u'<') {
            c.textStart = nullptr;
            return tokenAt(p, c);
        }
    }
    for (;;) {
        XmlChar ch = *p;
        if (ch == u'<' || ch == 0)
            break;
        ch = p[1];
        if (ch == u'<' || ch == 0) {
            ++p;
            break;
        }
        ch = p[2];
        if (ch == u'<' || ch == 0) {
            p += 2;
            break;
        }
        ch = p[3];
        if (ch == u'<' || ch == 0) {
            p += 3;
            break;
        }
        p += 4;
    }
    return tokenAt(p, c);
}

bool flushRun(XmlParseCursor& c, const XmlChar* s, const XmlChar* end);

// Flushes the pending character data up to end into a text item. Returns true on failure (code 12). The
// common case, the line end and indentation between two tags, is settled here without a call.
inline bool flushText(XmlNodeBody* node, XmlParseCursor& c, const XmlChar* end) {
    (void)node;
    const XmlChar* s = c.textStart;
    if (s == nullptr)
        return false;
    if (c.scratch->dropWhitespace) {
        while (s < end && isSpace(*s))
            ++s;
    }
    if (s >= end) {
        c.textStart = nullptr;
        return false;
    }
    return flushRun(c, s, end);
}

bool flushRun(XmlParseCursor& c, const XmlChar* s, const XmlChar* end) {
    XmlParseScratch& scratch = *c.scratch;
    if (scratch.dropWhitespace) {
        while (end > s && isSpace(end[-1]))
            --end;
    }
    XmlChar* text = xmlentities::decodeRun(*scratch.arena, s, static_cast<std::size_t>(end - s), c);
    if (text == nullptr)
        return true;
    c.textStart = nullptr;
    std::size_t n = scratch.order.size();
    if (scratch.mergeComments && n >= scratch.orderStart + 2 && scratch.order[n - 1] == kOrderRaw &&
        scratch.order[n - 2] == kOrderText &&
        scratch.raws.back().opening == kXmlRawMarkers[kXmlRawComment].opening) {
        xmlFree(scratch.raws.back().value);
        scratch.raws.pop_back();
        scratch.order.pop_back();
        XmlChar*& previous = scratch.texts.back();
        std::size_t a = xmltext::length(previous);
        std::size_t b = xmltext::length(text);
        XmlChar* joined = xmlAllocText(a + b);
        std::memcpy(joined, previous, a * sizeof(XmlChar));
        std::memcpy(joined + a, text, b * sizeof(XmlChar));
        xmlFree(previous);
        xmlFree(text);
        previous = joined;
        return false;
    }
    scratch.texts.push_back(text);
    scratch.order.push_back(kOrderText);
    return false;
}

// Reads a raw section whose opening marker has just been read. Returns true on failure (code 7).
bool parseRaw(XmlNodeBody* node, XmlParseCursor& c, const XmlRawMarker& marker) {
    (void)node;
    const XmlChar* start = c.position;
    const XmlChar* end = nullptr;
    const XmlChar* closing = marker.closing;
    std::size_t closingLength = xmltext::length(closing);
    if (&marker == &kXmlRawMarkers[kXmlRawDoctype]) {
        const XmlChar* p = start;
        while (*p != 0 && *p != u'<' && *p != u'>')
            ++p;
        if (*p == u'<') {
            closing = kXmlDoctypeSubsetClosing;
            closingLength = 2;
            for (const XmlChar* q = start; *q != 0; ++q) {
                if (q[0] == u']' && q[1] == u'>') {
                    end = q;
                    break;
                }
            }
        } else if (*p == u'>') {
            end = p;
        }
    } else {
        for (const XmlChar* q = start; *q != 0; ++q) {
            if (*q == closing[0] && startsWith(q, closing, closingLength)) {
                end = q;
                break;
            }
        }
    }
    if (end == nullptr) {
        c.code = XmlErrUnmatchedClearTagEnd;
        return true;
    }
    XmlParseScratch& s = *c.scratch;
    s.raws.push_back({xmlCopyText(start, static_cast<std::size_t>(end - start)), marker.opening, closing});
    s.order.push_back(kOrderRaw);
    c.position = end + closingLength;
    return false;
}

XmlChar* attrValue(XmlParseCursor& c, const XmlChar* p, int length) {
    return xmlentities::decodeRun(*c.scratch->arena, p, static_cast<std::size_t>(length), c);
}

XmlChar* copyRun(xmlarena::ThreadArena& arena, const XmlChar* p, std::size_t length) {
    auto* out = static_cast<XmlChar*>(arena.allocate((length + 1) * sizeof(XmlChar), alignof(XmlChar)));
    std::memcpy(out, p, length * sizeof(XmlChar));
    out[length] = 0;
    return out;
}

enum class AttrState { ExpectName, ExpectEquals, ExpectValue };

// Parses the content of node (and, unless it is the nameless root, the rest of its start tag). Returns true
// when the element was closed and parsing may go on, false when the parse must stop.
bool parseElement(XmlNodeBody* node, XmlParseCursor& c);

bool parseElementBody(XmlNodeBody* node, XmlParseCursor& c) {
    XmlParseScratch& s = *c.scratch;
    bool outside = false;
    if (c.firstCall) {
        c.firstCall = false;
        outside = true;
    }
    AttrState state = AttrState::ExpectName;
    const XmlChar* pending = nullptr;
    int pendingLength = 0;
    bool declaration = node->declaration != 0;

    // The element's own name was interned last, just before this call; its attributes follow from it.
    std::uint32_t previousName = s.names.last();
    const int ownLength = s.names.lengthOf(previousName); // -1 when the name is not shared
    auto appendAttr = [&](const XmlChar* name, int length, XmlChar* value) {
        s.attrs.push_back({s.names.intern(name, length, previousName, NameTable::Chain::Attribute), value});
    };

    for (;;) {
        if (!outside && state == AttrState::ExpectName) {
            // The attribute that followed last time, written as name="value": its name is checked in place
            // and the value read at once, as the tokens would give them.
            // One space stands between attributes as a rule.
            const XmlChar* p = c.position;
            p = p[0] == u' ' && p[1] > u' ' ? p + 1 : skipSpaces(p);
            // The end of the start tag, as the tokens would give it.
            if (p[0] == u'/' && p[1] == u'>') {
                c.position = c.textStart = p + 2;
                return true;
            }
            if (p[0] == u'>') {
                c.position = c.textStart = p + 1;
                outside = true;
                continue;
            }
            std::uint32_t guess = s.names.guessAt(previousName, NameTable::Chain::Attribute, p);
            if (guess != NameTable::kNone) {
                const XmlChar* after = p + s.names.lengthOf(guess);
                XmlChar quote = after[0] == u'=' ? after[1] : XmlChar(0);
                bool amp = false;
                const XmlChar* q =
                    quote == u'"' || quote == u'\'' ? closingQuote(after + 2, quote, amp) : nullptr;
                if (q != nullptr) {
                    std::size_t length = static_cast<std::size_t>(q - (after + 2));
                    XmlChar* value = amp ? attrValue(c, after + 2, static_cast<int>(length))
                                         : copyRun(*s.arena, after + 2, length);
                    if (value == nullptr)
                        return false;
                    s.attrs.push_back({s.names.take(guess, previousName), value});
                    c.position = q + 1;
                    continue;
                }
            }
        }
        XmlToken t = outside ? readMarkup(c, s.dropWhitespace) : readToken(c);
        if (t.kind == XmlTokenKind::EndOfInput) {
            if (!declaration && node->parent != nullptr) {
                c.code = XmlWarnUnmatchedEndTag;
                c.missingEnd = c.position;
            }
            (void)flushText(node, c, c.position);
            return false;
        }
        if (!outside) {
            switch (state) {
            case AttrState::ExpectName:
                switch (t.kind) {
                case XmlTokenKind::Text: {
                    pending = t.start;
                    pendingLength = t.length;
                    // The common form name="value" with nothing between: read the equals sign and the quoted
                    // value at once, as the next two tokens would give them.
                    const XmlChar* p = c.position;
                    XmlChar quote = p[0] == u'=' ? p[1] : XmlChar(0);
                    if (quote == u'"' || quote == u'\'') {
                        bool amp = false;
                        if (const XmlChar* q = closingQuote(p + 2, quote, amp)) {
                            c.position = q + 1;
                            std::size_t length = static_cast<std::size_t>(q - (p + 2));
                            XmlChar* value = amp ? attrValue(c, p + 2, static_cast<int>(length))
                                                 : copyRun(*s.arena, p + 2, length);
                            if (value == nullptr)
                                return false;
                            appendAttr(pending, pendingLength, value);
                            pendingLength = 0;
                            continue;
                        }
                    }
                    state = AttrState::ExpectEquals;
                    continue;
                }
                case XmlTokenKind::TagClose:
                    outside = true;
                    c.textStart = c.position;
                    continue;
                case XmlTokenKind::EmptyTagClose:
                    c.textStart = c.position;
                    return true;
                default:
                    c.code = XmlErrUnexpectedToken;
                    return false;
                }
            case AttrState::ExpectEquals:
                switch (t.kind) {
                case XmlTokenKind::Text:
                    appendAttr(pending, pendingLength, nullptr);
                    pending = t.start;
                    pendingLength = t.length;
                    continue;
                case XmlTokenKind::TagClose:
                case XmlTokenKind::EmptyTagClose: {
                    c.textStart = c.position;
                    bool empty = t.kind == XmlTokenKind::EmptyTagClose;
                    if (declaration && pendingLength > 0 && pending[pendingLength - 1] == u'?') {
                        --pendingLength;
                        if (node->parent != nullptr && node->parent->parent != nullptr)
                            empty = true;
                    }
                    if (pendingLength > 0)
                        appendAttr(pending, pendingLength, nullptr);
                    pendingLength = 0;
                    if (empty)
                        return true;
                    outside = true;
                    continue;
                }
                case XmlTokenKind::Equals:
                    state = AttrState::ExpectValue;
                    continue;
                default:
                    c.code = XmlErrUnexpectedToken;
                    return false;
                }
            case AttrState::ExpectValue:
                if (t.kind != XmlTokenKind::Text && t.kind != XmlTokenKind::QuotedText) {
                    c.code = XmlErrUnexpectedToken;
                    return false;
                }
                {
                    const XmlChar* v = t.start;
                    int length = t.length;
                    if (declaration && length > 0 && v[length - 1] == u'?')
                        --length;
                    if (pendingLength > 0) {
                        if (t.kind == XmlTokenKind::QuotedText) {
                            ++v;
                            length = length >= 2 ? length - 2 : 0;
                        }
                        XmlChar* value = attrValue(c, v, length);
                        if (value == nullptr)
                            return false;
                        appendAttr(pending, pendingLength, value);
                    }
                    pendingLength = 0;
                    state = AttrState::ExpectName;
                }
                continue;
            }
        }

        switch (t.kind) {
        case XmlTokenKind::TagOpen:
        case XmlTokenKind::DeclarationOpen: {
            if (flushText(node, c, t.start))
                return false;
            // The element name that followed last time, checked in place: it is the whole name token when a
            // character that ends a Text token comes right after it.
            std::uint32_t guess = s.names.guessAt(s.lastElement, NameTable::Chain::Element, c.position);
            XmlToken name;
            if (guess != NameTable::kNone && endsText(c.position + s.names.lengthOf(guess), c)) {
                name.kind = XmlTokenKind::Text;
            } else {
                guess = NameTable::kNone;
                name = readToken(c);
            }
            if (name.kind != XmlTokenKind::Text) {
                c.code = XmlErrMissingStartTagName;
                return false;
            }
            if (c.depth >= kXmlMaxNestingDepth) {
                c.code = XmlErrNestingTooDeep;
                return false;
            }
            XmlChar* childName =
                guess != NameTable::kNone
                    ? s.names.take(guess, s.lastElement)
                    : s.names.intern(name.start, name.length, s.lastElement, NameTable::Chain::Element);
            XmlNodeBody* child =
                xmlnode::newBody(*s.arena, childName, t.kind == XmlTokenKind::DeclarationOpen, node);
            s.children.push_back(child);
            s.order.push_back(kOrderElement);
            if (!parseElement(child, c))
                return false;
            if (c.pendingEndLength != 0) {
                if (node->name == nullptr) {
                    c.code = XmlErrUnmatchedEndTag;
                    return false;
                }
                if (tagMatches(node->name, c.pendingEndName)) {
                    c.pendingEndName = nullptr;
                    c.pendingEndLength = 0;
                }
                return true;
            }
            continue;
        }
        case XmlTokenKind::EndTagOpen: {
            if (flushText(node, c, t.start))
                return false;
            // Most end tags repeat the shared name exactly and close at once. The name is compared first, so
            // that the character after it is read only when the text reaches that far.
            if (ownLength >= 0 && xmlscan::samePrefix(node->name, c.position, ownLength) &&
                c.position[ownLength] == u'>') {
                c.position = c.textStart = c.position + ownLength + 1;
                return true;
            }
            XmlToken name = readToken(c);
            XmlToken close = name.kind == XmlTokenKind::Text ? readToken(c) : XmlToken{};
            if (name.kind != XmlTokenKind::Text || close.kind != XmlTokenKind::TagClose) {
                c.code = XmlErrMissingEndTagName;
                return false;
            }
            c.textStart = c.position;
            // Most end tags repeat the shared name exactly; a Text token ends at a character that tagMatches
            // accepts after the name, unless it is the terminator.
            bool same = ownLength >= 0 && name.length == ownLength && name.start[ownLength] != 0 &&
                        xmlscan::samePrefix(node->name, name.start, ownLength);
            if (!same && !tagMatches(node->name, name.start)) {
                c.code = XmlWarnUnmatchedEndTag;
                c.missingEnd = c.position;
                c.pendingEndName = name.start;
                c.pendingEndLength = name.length;
            }
            return true;
        }
        case XmlTokenKind::RawOpen:
            if (flushText(node, c, t.start) || parseRaw(node, c, *t.marker))
                return false;
            c.textStart = c.position;
            continue;
        default:
            continue;
        }
    }
}

bool parseElement(XmlNodeBody* node, XmlParseCursor& c) {
    XmlParseScratch& s = *c.scratch;
    Frame frame = mark(s);
    std::size_t outerOrderStart = s.orderStart;
    s.orderStart = frame.order;
    bool root = c.firstCall;
    if (!root)
        ++c.depth;
    bool closed = parseElementBody(node, c);
    if (!root)
        --c.depth;
    settle(node, s, frame);
    s.orderStart = outerOrderStart;
    return closed;
}

void locate(const XmlChar* text, const XmlChar* at, XmlParseReport& report) {
    int line = 1;
    int column = 1;
    for (const XmlChar* p = text; p < at; ++p) {
        if (*p == u'\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    report.line = line;
    report.column = column;
}

} // namespace

XmlToken nextToken(XmlParseCursor& cursor) {
    return readToken(cursor);
}

bool tagMatches(const XmlChar* name, const XmlChar* at) {
    if (name == nullptr || at == nullptr)
        return false;
    std::size_t i = 0;
    for (; name[i] != 0; ++i) {
        if (at[i] != name[i] && xmltext::foldCase(at[i]) != xmltext::foldCase(name[i]))
            return false;
    }
    XmlChar next = at[i];
    return inMask(next, kSpaceMask | bit('/') | bit('<') | bit('>') | bit('='));
}

XmlNodeRef XmlNodeRef::parseText(const XmlChar* text, const XmlChar* rootName, XmlParseReport* report) {
    if (text == nullptr) {
        if (report != nullptr)
            *report = {XmlErrNoElements, 0, 0};
        return {};
    }
    XmlParseScratch scratch;
    scratch.arena = &xmlarena::threadArena();
    const XmlOptions options = xmlOptions(); // one snapshot for the whole parse
    scratch.dropWhitespace = options.dropWhitespace;
    scratch.mergeComments = options.mergeTextAcrossComments;
    XmlParseCursor cursor(text);
    cursor.scratch = &scratch;

    XmlNodeBody* root = xmlnode::newBody(*scratch.arena, nullptr, false, nullptr);
    (void)parseElement(root, cursor);
    scratch.names.settle();

    XmlError code = cursor.code;
    // A document without elements is only a warning, unless the parse already stopped at an error: "< >"
    // must not pass for text without tags.
    if (root->childCount == 0 && code < XmlErrNoXmlData)
        code = XmlWarnNoXmlTag;
    XmlNodeRef result = XmlNodeAccess::adopt(root);
    if (root->childCount == 1 && root->textCount == 0 && root->rawCount == 0 && root->attrCount == 0)
        result = result.childAt(0); // the child loses its parent when the root goes
    if (code >= XmlErrNoXmlData) {
        result = XmlNodeRef();
    } else if (rootName != nullptr && rootName[0] != 0 && !xmltext::equalsNoCase(result.name(), rootName)) {
        XmlNodeRef searched = result;
        XmlNodeRef found;
        for (int i = 0; i < searched.childCount();) {
            XmlNodeRef child = searched.childAt(i);
            if (xmltext::equalsNoCase(child.name(), rootName)) {
                found = child;
                break;
            }
            if (child.isDeclaration()) {
                searched = child;
                i = 0;
                continue;
            }
            ++i;
        }
        result = found;
        if (found.isNull()) {
            if (report != nullptr)
                *report = {XmlErrFirstTagNotFound, 0, 0};
            return {};
        }
    }
    if (report != nullptr) {
        *report = {code, 0, 0};
        if (code != XmlNoError)
            locate(text, code == XmlWarnUnmatchedEndTag ? cursor.missingEnd : cursor.position, *report);
    }
    return result;
}
