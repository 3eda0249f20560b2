// The answer document's text form (config_answer.h). Written without recursion so that the depth of an answer
// never reaches the depth of the stack.
#include "os/services/config_answer.h"

namespace port::config {
namespace {

bool plain(char16_t c) {
    return c >= 0x20 && c != u'&' && c != u'<' && c != u'>' && c != u'"';
}

void escape(std::u16string& out, std::u16string_view text) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    // Most values need no escape at all: copy the plain runs whole.
    std::size_t run = 0;
    while (run < text.size() && plain(text[run]))
        ++run;
    out.append(text.substr(0, run));
    text.remove_prefix(run);
    for (char16_t c : text) {
        switch (c) {
        case u'&':
            out += u"&amp;";
            break;
        case u'<':
            out += u"&lt;";
            break;
        case u'>':
            out += u"&gt;";
            break;
        case u'"':
            out += u"&quot;";
            break;
        default:
            // Control characters would not survive a reader's line and attribute normalisation.
            if (c < 0x20) {
                out += u"&#x";
                if (c >= 16)
                    out += digits[c >> 4];
                out += digits[c & 15];
                out += u';';
            } else {
                out += c;
            }
        }
    }
}

void startTag(std::u16string& out, const Element& e, std::size_t depth, bool empty) {
    out.append(depth, u' ');
    out += u'<';
    out += e.name;
    for (const auto& [n, v] : e.attributes) {
        out += u' ';
        out += n;
        out += u"=\"";
        escape(out, v);
        out += u'"';
    }
    out += empty ? u"/>\r\n" : u">\r\n";
}

} // namespace

std::size_t textUnits(const Element& root, std::size_t depth) {
    // Each element costs its indentation (its own depth, not the size of what is still pending) twice, its
    // name twice and the punctuation around them.
    std::size_t total = 0;
    std::vector<std::pair<const Element*, std::size_t>> pending{{&root, depth}};
    while (!pending.empty()) {
        auto [e, level] = pending.back();
        pending.pop_back();
        total += 2 * (e->name.size() + level) + 16;
        for (const auto& [n, v] : e->attributes)
            total += n.size() + v.size() + 4;
        for (const auto& c : e->children)
            pending.emplace_back(&c, level + 1);
    }
    return total;
}

std::u16string toText(const Element& root) {
    std::u16string out;
    out.reserve(textUnits(root));
    struct Frame {
        const Element* element;
        std::size_t next;
    };
    std::vector<Frame> stack;
    startTag(out, root, 0, root.children.empty());
    if (!root.children.empty())
        stack.push_back({&root, 0});
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == top.element->children.size()) {
            out.append(stack.size() - 1, u' ');
            out += u"</";
            out += top.element->name;
            out += u">\r\n";
            stack.pop_back();
            continue;
        }
        const Element& child = top.element->children[top.next++];
        startTag(out, child, stack.size(), child.children.empty());
        if (!child.children.empty())
            stack.push_back({&child, 0});
    }
    return out;
}

} // namespace port::config
