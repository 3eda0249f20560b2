// The shared-mime-info database as far as file-type icons need it (fileicons_mime.h).
#include "os/shell/fileicons_mime.h"

#include <algorithm>
#include <bit>
#include <fnmatch.h>
#include <fstream>
#include <iterator>

namespace port::shell {

namespace {

// No offset, length or range in a sane magic file comes near this; larger numbers mark a corrupt file.
constexpr std::size_t kNumberLimit = std::size_t{1} << 24;
// Files are read at most this far for their magic, whatever the rules ask.
constexpr std::size_t kMagicReadLimit = 65536;

// A file that cannot be opened reads as empty, which each loader takes as having no entries.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Changes only A to Z, one byte for one byte, so UTF-8 sequences pass through untouched and the
// result does not depend on the locale.
std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Splits text into lines without their line ends.
template <typename F> void forEachLine(std::string_view text, F&& f) {
    // Empty lines in the middle are passed on, so callers must handle them, but a line end at the
    // very end adds no extra line: "a\n\nb\n" gives "a", "" and "b".
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        f(text.substr(start, end - start));
        start = end + 1;
    }
}

// Reads a decimal number at `at`; false when there is none or it passes the limit.
bool readNumber(std::span<const std::uint8_t> bytes, std::size_t& at, std::size_t& out) {
    const std::size_t begin = at;
    out = 0;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
        out = out * 10 + (bytes[at] - '0');
        // Checked after each digit, so the value is never above the limit when it is multiplied by
        // 10 and cannot overflow.
        if (out > kNumberLimit)
            return false;
        ++at;
    }
    return at > begin;
}

// Looks at no more than the first 256 bytes. Control characters other than common white space and
// backspace rule text out; bytes from 0x80 up are accepted, so UTF-8 text passes. Empty input
// counts as text.
bool looksLikeText(std::span<const std::uint8_t> bytes) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), 256);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = bytes[i];
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\b')
            return false;
        if (c == 0x7F)
            return false;
    }
    return true;
}

} // namespace

// Each loader appends to the tables and clears nothing, so loading twice into one object would
// store the entries twice.
void MimeDatabase::load(const std::string& folder) {
    loadGlobs(readFile(folder + "/globs2"));
    const std::string magic = readFile(folder + "/magic");
    loadMagic(std::span(reinterpret_cast<const std::uint8_t*>(magic.data()), magic.size()));
    loadIcons(readFile(folder + "/icons"), false);
    loadIcons(readFile(folder + "/generic-icons"), true);
}

void MimeDatabase::loadGlobs(std::string_view text) {
    forEachLine(text, [this](std::string_view line) {
        if (line.empty() || line.front() == '#')
            return;
        // A line reads weight:type:pattern, optionally followed by :flags. For example
        // "50:application/gzip:*.gz" gives weight 50, that type and the pattern "*.gz". Lines with
        // fewer than two colons are dropped.
        const std::size_t c1 = line.find(':');
        const std::size_t c2 = c1 == std::string_view::npos ? c1 : line.find(':', c1 + 1);
        if (c2 == std::string_view::npos)
            return;
        Glob g;
        int weight = 0;
        for (char c : line.substr(0, c1)) {
            // The test runs before the multiplication, so the weight can reach 10009 at most and
            // never overflows an int.
            if (c < '0' || c > '9' || weight > 1000)
                return;
            weight = weight * 10 + (c - '0');
        }
        g.weight = weight;
        g.type = std::string(line.substr(c1 + 1, c2 - c1 - 1));
        std::string_view rest = line.substr(c2 + 1);
        // Flags follow the pattern after another colon; a pattern never holds one in practice.
        const std::size_t c3 = rest.find(':');
        if (c3 != std::string_view::npos) {
            const std::string_view flags = rest.substr(c3 + 1);
            g.caseSensitive = flags.find("cs") != std::string_view::npos;
            rest = rest.substr(0, c3);
        }
        if (g.type.empty() || rest.empty())
            return;
        // Patterns that ignore case are stored in lower case, and typeOfName matches them against
        // the lowered name.
        g.pattern = g.caseSensitive ? std::string(rest) : lowerAscii(rest);
        // A pattern that is just "*" and a literal ending goes into a map keyed by that ending,
        // ".tar.gz" for "*.tar.gz", so typeOfName finds it by lookup. Case-sensitive patterns and
        // those with further wildcards go to globs_, which is tried one by one.
        const bool plainSuffix = !g.caseSensitive && g.pattern.size() > 2 &&
                                 g.pattern.compare(0, 2, "*.") == 0 &&
                                 g.pattern.find_first_of("*?[", 1) == std::string::npos;
        if (plainSuffix)
            suffixGlobs_[g.pattern.substr(1)].push_back(std::move(g));
        else
            globs_.push_back(std::move(g));
    });
}

// Parses the binary magic file in one pass, with `at` as the read position. Anything malformed or
// cut short ends the parse: sections already completed stay in magic_, while the one being read is
// dropped.
void MimeDatabase::loadMagic(std::span<const std::uint8_t> bytes) {
    static constexpr char kHeader[] = "MIME-Magic\0\n";
    // The header contains a NUL, so its length comes from the array size, less the literal's own
    // terminator: 12 bytes.
    constexpr std::size_t headerSize = sizeof(kHeader) - 1;
    if (bytes.size() < headerSize || !std::equal(kHeader, kHeader + headerSize, bytes.begin()))
        return;
    std::size_t at = headerSize;
    while (at < bytes.size() && bytes[at] == '[') {
        const auto close = std::find(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), ']');
        if (close == bytes.end())
            return;
        // A section starts with a line such as "[50:image/png]", which holds the priority and the
        // type.
        const std::string head(bytes.begin() + static_cast<std::ptrdiff_t>(at) + 1, close);
        at = static_cast<std::size_t>(close - bytes.begin()) + 1;
        if (at >= bytes.size() || bytes[at] != '\n')
            return;
        ++at;
        const std::size_t colon = head.find(':');
        if (colon == std::string::npos)
            return;
        Section section;
        section.priority = std::atoi(head.substr(0, colon).c_str());
        section.type = head.substr(colon + 1);
        // Rules run until the next section's bracket. Each pass ends just behind a line end, so
        // the byte tested here is always the first of a line.
        while (at < bytes.size() && bytes[at] != '[') {
            Rule rule;
            std::size_t number = 0;
            // The number before ">" is the nesting level, and it may be left out for a top-level
            // rule.
            if (bytes[at] != '>') {
                if (!readNumber(bytes, at, number))
                    return;
                rule.indent = static_cast<int>(number);
            }
            if (at >= bytes.size() || bytes[at] != '>')
                return;
            ++at;
            if (!readNumber(bytes, at, rule.offset) || at >= bytes.size() || bytes[at] != '=')
                return;
            ++at;
            if (bytes.size() - at < 2)
                return;
            // The value's length is two bytes, high byte first: 0x01 0x02 means 258. The value is
            // counted rather than delimited because it may contain any byte, line ends and
            // brackets included.
            const std::size_t length = (std::size_t{bytes[at]} << 8) | bytes[at + 1];
            at += 2;
            // `at` never passes the end, so the subtraction cannot wrap around, while adding
            // length to `at` would need its own check.
            if (bytes.size() - at < length)
                return;
            rule.value.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
            at += length;
            std::size_t wordSize = 1;
            if (at < bytes.size() && bytes[at] == '&') {
                ++at;
                // The mask has no length of its own; it is as long as the value, which lets
                // ruleMatches index both with the same counter.
                if (bytes.size() - at < length)
                    return;
                rule.mask.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                 bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
                at += length;
            }
            if (at < bytes.size() && bytes[at] == '~') {
                ++at;
                if (!readNumber(bytes, at, wordSize))
                    return;
            }
            if (at < bytes.size() && bytes[at] == '+') {
                ++at;
                if (!readNumber(bytes, at, rule.range) || rule.range == 0)
                    return;
            }
            // Later extensions of a rule line are skipped up to its end, as readers of this format must.
            while (at < bytes.size() && bytes[at] != '\n')
                ++at;
            if (at >= bytes.size())
                return;
            ++at;
            // Words of the file's byte order (big-endian) compare in the host's.
            if ((wordSize == 2 || wordSize == 4) && std::endian::native == std::endian::little &&
                length % wordSize == 0) {
                // Turns each word round in place, so with a word size of 2 the bytes 12 34 become
                // 34 12. The mask must be turned the same way to stay lined up with its value.
                for (std::size_t i = 0; i < length; i += wordSize) {
                    std::reverse(rule.value.begin() + static_cast<std::ptrdiff_t>(i),
                                 rule.value.begin() + static_cast<std::ptrdiff_t>(i + wordSize));
                    if (!rule.mask.empty())
                        std::reverse(rule.mask.begin() + static_cast<std::ptrdiff_t>(i),
                                     rule.mask.begin() + static_cast<std::ptrdiff_t>(i + wordSize));
                }
            }
            // Records how many leading bytes a file must supply for the rules read so far. A rule
            // with offset 0, range 257 and a 5-byte value needs 0 + 257 - 1 + 5 = 261.
            // SHGetFileInfo reads that much through magicExtent, and the cap keeps one rule from
            // demanding huge reads.
            magicExtent_ = std::min(kMagicReadLimit,
                                    std::max(magicExtent_, rule.offset + rule.range - 1 + rule.value.size()));
            section.rules.push_back(std::move(rule));
        }
        magic_.push_back(std::move(section));
    }
}

// Both icon files hold type:icon lines and differ only in the table they fill. Comments and lines
// without an icon name are skipped.
void MimeDatabase::loadIcons(std::string_view text, bool generic) {
    auto& table = generic ? genericIcons_ : icons_;
    forEachLine(text, [&table](std::string_view line) {
        const std::size_t colon = line.find(':');
        if (line.empty() || line.front() == '#' || colon == std::string_view::npos ||
            colon + 1 >= line.size())
            return;
        table.emplace_back(std::string(line.substr(0, colon)), std::string(line.substr(colon + 1)));
    });
}

// Returns the type of the best matching glob, or an empty string when the name says nothing, which
// makes SHGetFileInfo turn to the file's contents.
std::string MimeDatabase::typeOfName(std::string_view name) const {
    const std::string lower = lowerAscii(name);
    const std::string exact(name);
    const Glob* best = nullptr;
    // The heavier glob wins, then the longer (more specific) one; the first of equals stays.
    const auto consider = [&best](const Glob& g) {
        if (!best || g.weight > best->weight ||
            (g.weight == best->weight && g.pattern.size() > best->pattern.size()))
            best = &g;
    };
    // Tries the ending from every dot, left to right. "a.tar.gz" looks up ".tar.gz" and then
    // ".gz"; at equal weight the first wins because its pattern is longer.
    for (std::size_t dot = lower.find('.'); dot != std::string::npos; dot = lower.find('.', dot + 1)) {
        const auto it = suffixGlobs_.find(std::string_view(lower).substr(dot));
        if (it != suffixGlobs_.end())
            for (const Glob& g : it->second)
                consider(g);
    }
    for (const Glob& g : globs_) {
        const std::string& subject = g.caseSensitive ? exact : lower;
        if (fnmatch(g.pattern.c_str(), subject.c_str(), 0) == 0)
            consider(g);
    }
    return best ? best->type : std::string();
}

// Tries the value at each start from offset to offset + range - 1, and the first match is enough.
// A rule with an empty value never matches.
bool MimeDatabase::ruleMatches(const Rule& rule, std::span<const std::uint8_t> bytes) {
    const std::size_t length = rule.value.size();
    if (length == 0)
        return false;
    for (std::size_t r = 0; r < rule.range; ++r) {
        const std::size_t start = rule.offset + r;
        // Later starts reach even further, so once the value no longer fits there is no point in
        // going on.
        if (start > bytes.size() || bytes.size() - start < length)
            return false;
        bool equal = true;
        for (std::size_t i = 0; i < length && equal; ++i) {
            const std::uint8_t m = rule.mask.empty() ? 0xFF : rule.mask[i];
            // Both sides are masked, so bits outside the mask do not matter: with value 0x41 and
            // mask 0xDF, the byte 0x61 matches because 0x61 & 0xDF is 0x41.
            equal = (bytes[start + i] & m) == (rule.value[i] & m);
        }
        if (equal)
            return true;
    }
    return false;
}

// The rules from `at` on at level `indent` and deeper: true when one rule of that level matches together
// with (when it has any) one of its children. Consumes every rule of that level and below.
bool MimeDatabase::rulesMatch(const std::vector<Rule>& rules, std::size_t& at, int indent,
                              std::span<const std::uint8_t> bytes) {
    bool any = false;
    while (at < rules.size() && rules[at].indent >= indent) {
        if (rules[at].indent > indent) {
            // A rule deeper than the level below its parent has no parent to belong to.
            ++at;
            continue;
        }
        // Moves past the rule first, so that `at` stands on its first child, if it has one.
        const Rule& rule = rules[at++];
        const bool self = ruleMatches(rule, bytes);
        bool children = true;
        // The recursion runs even when the rule itself failed, and it moves `at` behind the
        // children. With levels 0, 1, 1, 0 the section matches when the first rule and either of
        // the next two match, or when the last one does.
        if (at < rules.size() && rules[at].indent > indent)
            children = rulesMatch(rules, at, indent + 1, bytes);
        any = any || (self && children);
    }
    return any;
}

std::string MimeDatabase::typeOfData(std::span<const std::uint8_t> bytes) const {
    const Section* best = nullptr;
    for (const Section& section : magic_) {
        // A section that cannot beat the current best is not tested. The highest priority wins in
        // whatever order the sections stand, and the first of equals stays.
        if (best && section.priority <= best->priority)
            continue;
        std::size_t at = 0;
        if (rulesMatch(section.rules, at, 0, bytes))
            best = &section;
    }
    if (best)
        return best->type;
    // No rule matched, so the bytes decide between text and unknown data. Empty input ends up here
    // as text/plain.
    return looksLikeText(bytes) ? "text/plain" : "application/octet-stream";
}

// Lists candidate icon names from the most specific to the most general, each once. For
// "image/png" without table entries that is "image-png" and then "image-x-generic".
std::vector<std::string> MimeDatabase::iconNames(const std::string& type) const {
    std::vector<std::string> names;
    const auto add = [&names](std::string name) {
        if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(std::move(name));
    };
    for (const auto& [t, icon] : icons_)
        if (t == type)
            add(icon);
    std::string dashed = type;
    std::replace(dashed.begin(), dashed.end(), '/', '-');
    add(dashed);
    for (const auto& [t, icon] : genericIcons_)
        if (t == type)
            add(icon);
    const std::size_t slash = type.find('/');
    if (slash != std::string::npos)
        add(type.substr(0, slash) + "-x-generic");
    return names;
}

} // namespace port::shell
