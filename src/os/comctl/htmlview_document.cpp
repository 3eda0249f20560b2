// The HTML view's page reader: tags, text runs, character references and the body rule of style sheets
// (htmlview_document.h).
#include "os/comctl/htmlview_document.h"
#include "os/kernel/text.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace port::comctl::html {

namespace {

// Turns the text of an HTML page into a flat list of atoms, which are styled text runs, line
// breaks, block breaks and cell gaps, and finds the body font in style sheet text. parseHtml runs
// a Reader over the page once: read hands markup to tag, references to decodeReference and other
// text to appendText or textUnit. Tags change the open-element stack and its style counters, and
// each atom takes its style from those counters when it is added, so the order of push and adjust
// matters. The text of style elements goes to the caller's string, in a form that bodyFontOf can
// read.
struct NamedRef {
    std::u16string_view name;
    char32_t code;
};

// The Latin-1 references of HTML name the characters U+00A0 to U+00FF in order.
constexpr std::array<std::u16string_view, 96> kLatin1 = {
    u"nbsp",   u"iexcl",  u"cent",   u"pound",  u"curren", u"yen",    u"brvbar", u"sect",   u"uml",
    u"copy",   u"ordf",   u"laquo",  u"not",    u"shy",    u"reg",    u"macr",   u"deg",    u"plusmn",
    u"sup2",   u"sup3",   u"acute",  u"micro",  u"para",   u"middot", u"cedil",  u"sup1",   u"ordm",
    u"raquo",  u"frac14", u"frac12", u"frac34", u"iquest", u"Agrave", u"Aacute", u"Acirc",  u"Atilde",
    u"Auml",   u"Aring",  u"AElig",  u"Ccedil", u"Egrave", u"Eacute", u"Ecirc",  u"Euml",   u"Igrave",
    u"Iacute", u"Icirc",  u"Iuml",   u"ETH",    u"Ntilde", u"Ograve", u"Oacute", u"Ocirc",  u"Otilde",
    u"Ouml",   u"times",  u"Oslash", u"Ugrave", u"Uacute", u"Ucirc",  u"Uuml",   u"Yacute", u"THORN",
    u"szlig",  u"agrave", u"aacute", u"acirc",  u"atilde", u"auml",   u"aring",  u"aelig",  u"ccedil",
    u"egrave", u"eacute", u"ecirc",  u"euml",   u"igrave", u"iacute", u"icirc",  u"iuml",   u"eth",
    u"ntilde", u"ograve", u"oacute", u"ocirc",  u"otilde", u"ouml",   u"divide", u"oslash", u"ugrave",
    u"uacute", u"ucirc",  u"uuml",   u"yacute", u"thorn",  u"yuml"};

// The Greek letters run from U+0391 (capitals, with no letter at U+03A2) and U+03B1 (small, with the final
// sigma at U+03C2).
constexpr std::array<std::u16string_view, 25> kGreek = {
    u"alpha", u"beta",   u"gamma",   u"delta", u"epsilon", u"zeta",    u"eta",  u"theta", u"iota",
    u"kappa", u"lambda", u"mu",      u"nu",    u"xi",      u"omicron", u"pi",   u"rho",   u"sigmaf",
    u"sigma", u"tau",    u"upsilon", u"phi",   u"chi",     u"psi",     u"omega"};

// The order matters at the front: namedCode tests entries 0 to 4 by index before it looks anywhere
// else, so the five markup characters must stay first. The rest may stand in any order.
constexpr std::array<NamedRef, 58> kOther = {{
    {u"quot", 0x22},     {u"amp", 0x26},      {u"apos", 0x27},     {u"lt", 0x3C},        {u"gt", 0x3E},
    {u"OElig", 0x152},   {u"oelig", 0x153},   {u"Scaron", 0x160},  {u"scaron", 0x161},   {u"Yuml", 0x178},
    {u"fnof", 0x192},    {u"circ", 0x2C6},    {u"tilde", 0x2DC},   {u"thetasym", 0x3D1}, {u"upsih", 0x3D2},
    {u"piv", 0x3D6},     {u"ensp", 0x2002},   {u"emsp", 0x2003},   {u"thinsp", 0x2009},  {u"zwnj", 0x200C},
    {u"zwj", 0x200D},    {u"lrm", 0x200E},    {u"rlm", 0x200F},    {u"ndash", 0x2013},   {u"mdash", 0x2014},
    {u"lsquo", 0x2018},  {u"rsquo", 0x2019},  {u"sbquo", 0x201A},  {u"ldquo", 0x201C},   {u"rdquo", 0x201D},
    {u"bdquo", 0x201E},  {u"dagger", 0x2020}, {u"Dagger", 0x2021}, {u"bull", 0x2022},    {u"hellip", 0x2026},
    {u"permil", 0x2030}, {u"prime", 0x2032},  {u"Prime", 0x2033},  {u"lsaquo", 0x2039},  {u"rsaquo", 0x203A},
    {u"oline", 0x203E},  {u"frasl", 0x2044},  {u"euro", 0x20AC},   {u"trade", 0x2122},   {u"larr", 0x2190},
    {u"uarr", 0x2191},   {u"rarr", 0x2192},   {u"darr", 0x2193},   {u"harr", 0x2194},    {u"minus", 0x2212},
    {u"infin", 0x221E},  {u"ne", 0x2260},     {u"le", 0x2264},     {u"ge", 0x2265},      {u"spades", 0x2660},
    {u"clubs", 0x2663},  {u"hearts", 0x2665}, {u"diams", 0x2666},
}};

// Looks up a reference name given without its ampersand and semicolon, and returns 0 for an
// unknown one. Names are case-sensitive, so Dagger and dagger give different characters.
char32_t namedCode(std::u16string_view name) {
    // The markup's own characters first: they are most of the references in a page of escaped text, and no
    // other name is one of theirs.
    for (std::size_t i = 0; i < 5; ++i)
        if (kOther[i].name == name)
            return kOther[i].code;
    // The index is the offset from U+00A0: copy is entry 9 and gives U+00A9. Inserting or removing
    // a name would shift every later one.
    for (std::size_t i = 0; i < kLatin1.size(); ++i)
        if (kLatin1[i] == name)
            return static_cast<char32_t>(0xA0 + i);
    for (const NamedRef& r : kOther)
        if (r.name == name)
            return r.code;
    // Greek: a capital first letter names the capital.
    if (!name.empty()) {
        const bool capital = name[0] >= u'A' && name[0] <= u'Z';
        std::u16string lower(name);
        // Only the first letter is lowered, so Alpha finds alpha but ALPHA finds nothing.
        lower[0] = static_cast<char16_t>(capital ? lower[0] + 32 : lower[0]);
        for (std::size_t i = 0; i < kGreek.size(); ++i) {
            if (kGreek[i] != lower)
                continue;
            // Sigmaf sits at index 17 and gives U+03C2, and sigma at 18 gives U+03C3. With the
            // capital base, Sigma gives U+03A3, and index 17 would fall on the unused U+03A2.
            if (!capital)
                return static_cast<char32_t>(0x3B1 + i);
            // No capital final sigma exists.
            return kGreek[i] == u"sigmaf" ? 0 : static_cast<char32_t>(0x391 + i);
        }
    }
    return 0;
}

// Appends one code point as UTF-16. Zero, lone surrogates and values past U+10FFFF become the
// replacement character U+FFFD, so a bad numeric reference still shows something.
void appendCode(std::u16string& out, char32_t c) {
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        c = 0xFFFD;
    if (c >= 0x10000) {
        // U+1F600 leaves 0xF600 here: its top bits, 0x3D, give the unit 0xD83D and its low ten
        // bits, 0x200, give 0xDE00.
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

// The white space that collapses in ordinary text and separates tag names from attributes. U+00A0
// is left out on purpose of these tests, so it is not trimmed or collapsed as white space.
bool isSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}
bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
char16_t lowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}
std::u16string lowerAscii(std::u16string_view s) {
    std::u16string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](char16_t c) { return lowerAscii(c); });
    return out;
}

// The position of `needle` (lower case ASCII) in `hay` from `from`, ignoring ASCII case; npos when absent.
std::size_t findNoCase(std::u16string_view hay, std::u16string_view needle, std::size_t from) {
    if (needle.empty() || hay.size() < needle.size())
        return std::u16string_view::npos;
    // The bound also covers a start beyond the end of the text: the loop is then not entered and
    // the result is npos.
    for (std::size_t i = from; i + needle.size() <= hay.size(); ++i) {
        std::size_t k = 0;
        while (k < needle.size() && lowerAscii(hay[i + k]) == needle[k])
            ++k;
        if (k == needle.size())
            return i;
    }
    return std::u16string_view::npos;
}

// What an element does to the output, not which element it is. Hidden elements are parsed but
// their text is not shown, while the content of Raw elements is skipped without being parsed.
enum class Tag { Other, Bold, Italic, Heading, Pre, Block, Break, Row, Cell, ListItem, Hidden, Raw };

struct TagInfo {
    Tag kind = Tag::Other;
    int level = 0;
};

// Expects a lower-case name, as tag prepares it. Elements that are not listed become Other: they
// go on the open-element stack but change neither style nor layout.
TagInfo classify(std::u16string_view name) {
    if (name == u"b" || name == u"strong")
        return {Tag::Bold};
    if (name == u"i" || name == u"em" || name == u"cite" || name == u"var")
        return {Tag::Italic};
    if (name.size() == 2 && name[0] == u'h' && name[1] >= u'1' && name[1] <= u'6')
        return {Tag::Heading, name[1] - u'0'};
    if (name == u"pre" || name == u"xmp" || name == u"listing" || name == u"plaintext")
        return {Tag::Pre};
    if (name == u"br")
        return {Tag::Break};
    if (name == u"tr")
        return {Tag::Row};
    if (name == u"td" || name == u"th")
        return {Tag::Cell};
    if (name == u"li" || name == u"dt" || name == u"dd")
        return {Tag::ListItem};
    if (name == u"head" || name == u"title")
        return {Tag::Hidden};
    if (name == u"script" || name == u"style" || name == u"textarea")
        return {Tag::Raw};
    static constexpr std::array<std::u16string_view, 17> blocks = {
        u"p",    u"div",     u"table", u"ul",   u"ol",      u"dl",      u"blockquote", u"hr",    u"center",
        u"form", u"address", u"body",  u"html", u"section", u"article", u"header",     u"footer"};
    for (std::u16string_view b : blocks)
        if (name == b)
            return {Tag::Block};
    return {Tag::Other};
}

// Reads one page. The counters and the heading stack mirror what is on stack_, so an element must
// go through adjust with +1 when it is pushed and with -1 when it is popped.
class Reader {
public:
    Reader(std::u16string_view page, std::u16string* style) : page_(page), style_(style) {}

    // Each pass consumes at least one unit, so the loop ends on malformed input too. A less-than
    // sign or ampersand that starts nothing readable is kept as plain text.
    std::vector<Atom> read() {
        std::size_t i = 0;
        while (i < page_.size()) {
            const char16_t c = page_[i];
            if (c == u'<') {
                const std::size_t used = tag(i);
                if (used) {
                    i += used;
                    continue;
                }
                text(u'<');
                ++i;
            } else if (c == u'&') {
                std::u16string decoded;
                const std::size_t used = decodeReference(page_.substr(i), decoded);
                if (used) {
                    // The units go straight to textUnit and are not read again as markup, so an
                    // escaped less-than sign cannot start a tag. A reference to a line feed
                    // collapses, or ends a preformatted line, just as a typed one does.
                    for (char16_t d : decoded)
                        // A no-break space is a space that does not collapse.
                        textUnit(d == 0xA0 ? u' ' : d, d == 0xA0);
                    i += used;
                } else {
                    text(u'&');
                    ++i;
                }
            } else if (plain(c)) {
                // A run of units that are shown as they stand is added at once.
                std::size_t end = i + 1;
                while (end < page_.size() && plain(page_[end]))
                    ++end;
                // appendText does not look at hidden_, so this shortcut past textUnit has to.
                if (hidden_ == 0)
                    appendText(page_.substr(i, end - i));
                i = end;
            } else {
                text(c);
                ++i;
            }
        }
        // The atoms are moved out, so a Reader serves for a single read.
        return std::move(atoms_);
    }

private:
    // The style for text added now. A heading makes its text bold without touching bold_, and with
    // nested headings the innermost level counts.
    RunStyle style() const {
        RunStyle s;
        s.bold = bold_ > 0 || heading_.size() > 0;
        s.italic = italic_ > 0;
        s.heading = heading_.empty() ? 0 : heading_.back();
        s.pre = pre_ > 0;
        return s;
    }

    void text(char16_t c) { textUnit(c, false); }

    // A unit of text that textUnit adds as it stands: no markup, no control unit, no line end, and no space
    // that collapses.
    bool plain(char16_t c) const {
        return c >= 0x20 && c != 0x7F && c != 0xFFFE && c != 0xFFFF && c != u'<' && c != u'&' &&
               (pre_ > 0 || !isSpace(c));
    }

    // Adds one unit under the white space rules. A hard unit skips both the preformatted handling
    // and the collapsing, which is how a no-break space stays even at the start of a line.
    void textUnit(char16_t c, bool hard) {
        if (hidden_ > 0)
            return;
        if (pre_ > 0 && !hard) {
            if (c == u'\r')
                return; // CR LF and lone CR both end a line: CR LF by its LF, a lone CR as below.
            if (c == u'\n') {
                push(AtomKind::LineBreak);
                return;
            }
            if (c == u'\t') {
                // Tabs stop every eight columns of the current line.
                const std::size_t column = columnInLine();
                appendText(std::u16string(8 - column % 8, u' '));
                return;
            }
        } else if (!hard && isSpace(c)) {
            // A run of white space becomes one space, and none at the start of a line or cell. The
            // test looks at the last atom whatever its style, so a space before a bold element and
            // another just inside it still give one.
            if (!atLineStart() && !endsWithSpace())
                appendText(u" ");
            return;
        }
        if (c < 0x20 || c == 0x7F || c == 0xFFFE || c == 0xFFFF)
            return;
        appendText(std::u16string(1, c));
    }

    // True when no text has been added since the last break or cell gap, because appendText makes
    // a new Text atom after either.
    bool atLineStart() const {
        return atoms_.empty() || atoms_.back().kind != AtomKind::Text || atoms_.back().text.empty();
    }
    // Spaces in preformatted runs do not count, so they neither swallow a following space nor get
    // cut off by push.
    bool endsWithSpace() const {
        return !atoms_.empty() && atoms_.back().kind == AtomKind::Text && !atoms_.back().text.empty() &&
               atoms_.back().text.back() == u' ' && !atoms_.back().style.pre;
    }
    // Adds up all the Text atoms back to the last break or cell gap, since a change of style
    // splits a line into several atoms.
    std::size_t columnInLine() const {
        std::size_t n = 0;
        for (auto it = atoms_.rbegin(); it != atoms_.rend() && it->kind == AtomKind::Text; ++it)
            n += it->text.size();
        return n;
    }

    // Extends the last atom when the style is unchanged, so neighbouring Text atoms differ in
    // style. The text is copied, and the atoms do not depend on the page's storage.
    void appendText(std::u16string_view t) {
        const RunStyle s = style();
        if (!atoms_.empty() && atoms_.back().kind == AtomKind::Text && atoms_.back().style == s) {
            atoms_.back().text += t;
            return;
        }
        atoms_.push_back({AtomKind::Text, s, std::u16string(t)});
    }

    // Adds a break or a cell gap, unless inside a hidden element. An atom left empty by cutting
    // its trailing space is removed, so that the check for a repeated block break sees what really
    // came before.
    void push(AtomKind kind) {
        if (hidden_ > 0)
            return;
        // A trailing collapsible space ends no line.
        if (kind != AtomKind::CellGap && endsWithSpace()) {
            atoms_.back().text.pop_back();
            if (atoms_.back().text.empty())
                atoms_.pop_back();
        }
        // Nested blocks opening or closing together give a single break. Line breaks are not
        // merged, so two in a row leave an empty line.
        if (kind == AtomKind::BlockBreak && !atoms_.empty() && atoms_.back().kind == AtomKind::BlockBreak)
            return;
        atoms_.push_back({kind, style(), {}});
    }

    // Reads a tag, comment or declaration at `at`; 0 when the "<" starts none (it is then text).
    std::size_t tag(std::size_t at) {
        std::u16string_view rest = page_.substr(at);
        if (rest.size() < 2)
            return 0;
        // This test comes before the one for declarations, which would end a comment at the first
        // greater-than sign inside it. A comment that is never closed takes the rest of the page.
        if (rest.substr(0, 4) == u"<!--") {
            const std::size_t end = rest.find(u"-->", 4);
            return end == std::u16string_view::npos ? rest.size() : end + 3;
        }
        const bool closing = rest[1] == u'/';
        const std::size_t nameStart = closing ? 2 : 1;
        if (rest[1] == u'!' || rest[1] == u'?') {
            const std::size_t end = rest.find(u'>');
            return end == std::u16string_view::npos ? rest.size() : end + 1;
        }
        // Text such as "a < b" or "<3" ends up here and is shown as written.
        if (nameStart >= rest.size() || !isAsciiLetter(rest[nameStart]))
            return 0;
        std::size_t p = nameStart;
        // A slash ends the name too, so a self-closing br without a space is still named br.
        while (p < rest.size() && !isSpace(rest[p]) && rest[p] != u'>' && rest[p] != u'/')
            ++p;
        const std::u16string name = lowerAscii(rest.substr(nameStart, p - nameStart));
        // The attributes run to the first ">" outside quotes; a tag that never ends is taken as text.
        char16_t quote = 0;
        for (; p < rest.size(); ++p) {
            const char16_t c = rest[p];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
            } else if (c == u'>') {
                break;
            }
        }
        if (p >= rest.size())
            return 0;
        // p stands on the closing greater-than sign, so the unit before it tells whether the tag
        // closes itself.
        const bool selfClosing = p > 0 && rest[p - 1] == u'/';
        std::size_t used = p + 1;
        const TagInfo info = classify(name);
        if (closing)
            close(name, info);
        else
            used += open(name, info, selfClosing, at + used);
        return used;
    }

    // Opens an element; returns how many units after the tag it consumed (the text of raw elements).
    std::size_t open(const std::u16string& name, TagInfo info, bool selfClosing, std::size_t after) {
        switch (info.kind) {
        // A line break is not put on the stack, having no content to enclose.
        case Tag::Break:
            push(AtomKind::LineBreak);
            return 0;
        case Tag::Raw: {
            if (selfClosing)
                return 0;
            // The text of a script or style runs to its end tag (or the end of the page) unread as HTML.
            const std::u16string endTag = u"</" + name;
            std::size_t end = findNoCase(page_, endTag, after);
            if (end == std::u16string_view::npos)
                end = page_.size();
            // hidden_ is not consulted, so style elements inside head are collected as well. The
            // line feed keeps the text of successive elements apart.
            if (name == u"style" && style_) {
                *style_ += page_.substr(after, end - after);
                *style_ += u"\n";
            }
            // The end tag itself is left for the main loop. Raw elements are not on the stack, so
            // close finds nothing to close and adds no break for it.
            return end - after;
        }
        // The first cell of a row follows the row's block break and gets no gap; a later one gets
        // a gap if text stands before it.
        case Tag::Cell:
            if (!atLineStart())
                push(AtomKind::CellGap);
            break;
        case Tag::Row:
        case Tag::Block:
        case Tag::Heading:
        case Tag::Pre:
        case Tag::ListItem:
            // Comes before adjust, so the break is added under the style of the surrounding
            // element and the new style starts with the content.
            push(AtomKind::BlockBreak);
            break;
        default:
            break;
        }
        if (selfClosing)
            return 0;
        // Only li gets a bullet; dt and dd share its kind for the line of their own.
        if (info.kind == Tag::ListItem && name == u"li")
            appendText(u"\u2022 ");
        stack_.push_back(name);
        adjust(info, +1);
        return 0;
    }

    // Closes the innermost open element of that name and every element opened inside it; an end tag with no
    // open element is ignored.
    void close(const std::u16string& name, TagInfo info) {
        auto it = std::find(stack_.rbegin(), stack_.rend(), name);
        if (it == stack_.rend()) {
            // Stray end tags of these two kinds still have an effect: an unmatched end of p gives
            // a block break, and an end tag for br a line break.
            if (info.kind == Tag::Block || info.kind == Tag::Break)
                push(info.kind == Tag::Break ? AtomKind::LineBreak : AtomKind::BlockBreak);
            return;
        }
        // The number of elements that stay open. With div, p, b on the stack, closing p finds it
        // at index 1, so keep is 1 and both b and p are popped.
        const std::size_t keep = static_cast<std::size_t>(stack_.rend() - it) - 1;
        while (stack_.size() > keep) {
            // The stack holds names only, so the kind is worked out again here. The result must
            // match the one at opening, or the counters would drift.
            const TagInfo inner = classify(stack_.back());
            stack_.pop_back();
            adjust(inner, -1);
            if (inner.kind == Tag::Block || inner.kind == Tag::Heading || inner.kind == Tag::Pre ||
                inner.kind == Tag::Row || inner.kind == Tag::ListItem)
                push(AtomKind::BlockBreak);
        }
    }

    void adjust(TagInfo info, int by) {
        switch (info.kind) {
        case Tag::Bold:
            bold_ += by;
            break;
        case Tag::Italic:
            italic_ += by;
            break;
        case Tag::Pre:
            pre_ += by;
            break;
        case Tag::Hidden:
            hidden_ += by;
            break;
        case Tag::Heading:
            // Levels are stacked rather than counted, so closing an inner heading brings back the
            // level of the outer one.
            if (by > 0)
                heading_.push_back(info.level);
            else if (!heading_.empty())
                heading_.pop_back();
            break;
        default:
            break;
        }
    }

    // A view, not a copy: the page's text must stay in place until read returns.
    std::u16string_view page_;
    // May be null, and the text of style elements is then skipped without being collected.
    std::u16string* style_;
    std::vector<Atom> atoms_;
    std::vector<std::u16string> stack_;
    std::vector<int> heading_;
    int bold_ = 0;
    int italic_ = 0;
    int pre_ = 0;
    // A depth, not a flag: a title inside head raises it to 2, and text stays hidden until both
    // are closed.
    int hidden_ = 0;
};

std::u16string_view trim(std::u16string_view s) {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// True when one item of the comma-separated list is exactly body in any case. "h1, BODY" matches,
// while "body.main" and "div body" do not.
bool selectorNamesBody(std::u16string_view selectors) {
    std::size_t start = 0;
    while (start <= selectors.size()) {
        std::size_t comma = selectors.find(u',', start);
        if (comma == std::u16string_view::npos)
            comma = selectors.size();
        if (lowerAscii(trim(selectors.substr(start, comma - start))) == u"body")
            return true;
        start = comma + 1;
    }
    return false;
}

// A CSS length as points: "10pt", "13px", "10" (points); 0 when unreadable or out of reason.
int pointsOf(std::u16string_view value) {
    // A result of 0 tells bodyFontOf to keep the size it already has.
    value = trim(value);
    double number = 0;
    double scale = 1;
    std::size_t i = 0;
    bool digits = false;
    for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
        number = number * 10 + (value[i] - u'0');
        digits = true;
        // Stops early on absurd values, which also keeps the later conversion to int in range.
        if (number > 1000)
            return 0;
    }
    if (i < value.size() && value[i] == u'.') {
        for (++i; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
            scale /= 10;
            number += (value[i] - u'0') * scale;
            digits = true;
        }
    }
    if (!digits)
        return 0;
    const std::u16string unit = lowerAscii(trim(value.substr(i)));
    // Pixels count as 96 to the inch and points as 72: 13px is 9.75 points, which rounds to 10.
    // Other units, such as em or a percentage, give 0.
    if (unit == u"px")
        number = number * 72 / 96;
    else if (!unit.empty() && unit != u"pt")
        return 0;
    const int points = static_cast<int>(number + 0.5);
    return points >= 1 && points <= 200 ? points : 0;
}

// Takes the first name of the list and drops one pair of matching quotes: a value of 'Segoe UI',
// Arial gives Segoe UI. Without a comma the whole value is used.
std::u16string firstFamily(std::u16string_view value) {
    const std::size_t comma = value.find(u',');
    std::u16string_view f = trim(value.substr(0, comma));
    if (f.size() >= 2 && (f.front() == u'"' || f.front() == u'\'') && f.back() == f.front())
        f = trim(f.substr(1, f.size() - 2));
    return std::u16string(f);
}

} // namespace

// Decodes the reference at the start of text, appends it to out and returns the units consumed.
// When it returns 0, out is untouched and the caller treats the ampersand as text.
std::size_t decodeReference(std::u16string_view text, std::u16string& out) {
    if (text.size() < 3 || text[0] != u'&')
        return 0;
    if (text[1] == u'#') {
        const bool hex = text[2] == u'x' || text[2] == u'X';
        std::size_t i = hex ? 3 : 2;
        const std::size_t start = i;
        std::uint32_t code = 0;
        for (; i < text.size(); ++i) {
            const char16_t c = text[i];
            int digit = -1;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (hex && c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else if (hex && c >= u'A' && c <= u'F')
                digit = c - u'A' + 10;
            if (digit < 0)
                break;
            // Keep counting digits past the largest code point without overflowing.
            code = code > 0x10FFFF ? code : code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        }
        // No digit followed the number sign or the x, so this is not a reference.
        if (i == start)
            return 0;
        appendCode(out, static_cast<char32_t>(code));
        // The semicolon is optional after a number: "&#65 " gives A and consumes four units,
        // leaving the space. Named references need theirs.
        return i < text.size() && text[i] == u';' ? i + 1 : i;
    }
    std::size_t i = 1;
    // Reads at most 11 characters of name, more than the longest one in the tables, so a stray
    // ampersand before a long word costs little.
    while (i < text.size() && i < 12 && ((text[i] >= u'0' && text[i] <= u'9') || isAsciiLetter(text[i])))
        ++i;
    if (i >= text.size() || text[i] != u';')
        return 0;
    const char32_t code = namedCode(text.substr(1, i - 1));
    if (!code)
        return 0;
    appendCode(out, code);
    return i + 1;
}

std::vector<Atom> parseHtml(std::u16string_view page, std::u16string* styleText) {
    return Reader(page, styleText).read();
}

// Scans the rules in order and lets later declarations win, family and size separately. A part
// that no body rule sets keeps the value BodyFont starts with.
BodyFont bodyFontOf(std::u16string_view sheet) {
    BodyFont font;
    std::size_t at = 0;
    while (at < sheet.size()) {
        const std::size_t open = sheet.find(u'{', at);
        if (open == std::u16string_view::npos)
            break;
        // A rule that is never closed runs to the end of the sheet; at then passes the end and the
        // loop stops.
        std::size_t close = sheet.find(u'}', open);
        if (close == std::u16string_view::npos)
            close = sheet.size();
        std::u16string_view selectors = sheet.substr(at, open - at);
        // Comments before a selector are not part of it.
        const std::size_t commentEnd = selectors.rfind(u"*/");
        if (commentEnd != std::u16string_view::npos)
            selectors.remove_prefix(commentEnd + 2);
        if (selectorNamesBody(selectors)) {
            std::u16string_view block = sheet.substr(open + 1, close - open - 1);
            std::size_t d = 0;
            while (d < block.size()) {
                std::size_t semi = block.find(u';', d);
                if (semi == std::u16string_view::npos)
                    semi = block.size();
                std::u16string_view decl = block.substr(d, semi - d);
                const std::size_t colon = decl.find(u':');
                if (colon != std::u16string_view::npos) {
                    const std::u16string property = lowerAscii(trim(decl.substr(0, colon)));
                    const std::u16string_view value = decl.substr(colon + 1);
                    if (property == u"font-family") {
                        std::u16string family = firstFamily(value);
                        // An empty family, like a size that pointsOf rejects, leaves an earlier
                        // good value in place.
                        if (!family.empty())
                            font.family = std::move(family);
                    } else if (property == u"font-size") {
                        if (const int points = pointsOf(value))
                            font.points = points;
                    }
                }
                d = semi + 1;
            }
        }
        at = close + 1;
    }
    return font;
}

} // namespace port::comctl::html
