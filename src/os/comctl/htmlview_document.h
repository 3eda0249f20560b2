// The HTML view's reading of a page: a forgiving HTML reader that turns the page's text into a flat sequence
// of styled text runs and line or block breaks, with named (HTML) and numeric character references decoded,
// and the body rule of a style sheet (font family and size).
//
// Nothing here fails: unknown tags are skipped and their text kept, tags left open end with the page, a "<"
// that starts no tag is text, NUL and other control characters become nothing (tabs and line ends are kept
// as white space), scripts are skipped unread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace port::comctl::html {

struct RunStyle {
    bool bold = false;
    bool italic = false;
    // 0 for body text, 1 to 6 inside the headings h1 to h6.
    int heading = 0;
    // Pre-formatted text keeps its spaces and line ends.
    bool pre = false;

    bool operator==(const RunStyle&) const = default;
};

enum class AtomKind {
    Text,
    // A forced line end (<br>, a line end inside <pre>).
    LineBreak,
    // The start or end of a block (p, div, headings, rows, list items...): the next text starts a line.
    BlockBreak,
    // The gap between two table cells of a row.
    CellGap,
};

struct Atom {
    AtomKind kind = AtomKind::Text;
    RunStyle style;
    std::u16string text;
};

// Reads a page. White space outside <pre> collapses to single spaces and is dropped at the start of a line.
// The text of <head>, <title>, <script> and <style> is not shown; the text of <style> elements is appended
// to `styleText` (when given) so that the page's own rules apply.
std::vector<Atom> parseHtml(std::u16string_view page, std::u16string* styleText = nullptr);

// Decodes one character reference at the start of `text` (which starts with "&"): the characters it stands
// for and its length. Named references need their ";"; numeric ones may lack it; a reference to no valid
// character (0, a surrogate, beyond U+10FFFF) gives U+FFFD. Returns 0 as the length when `text` starts no
// reference, so the "&" is text.
std::size_t decodeReference(std::u16string_view text, std::u16string& out);

// The body font of a style sheet: the family (empty when none is given) and the size in points (0 when none
// is given). Rules whose selector list names "body" count, later declarations winning; a size in px is
// converted at 96 pixels to the inch.
struct BodyFont {
    std::u16string family;
    int points = 0;
};
BodyFont bodyFontOf(std::u16string_view styleSheet);

} // namespace port::comctl::html
