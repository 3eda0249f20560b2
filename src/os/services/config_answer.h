// The answer document that the configuration service builds while it walks a provisioning document, and its
// text form: one element per line, one space of indentation per level, CR LF line ends, attribute values in
// double quotes with the XML escapes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace port::config {

struct Element {
    std::u16string name;
    std::vector<std::pair<std::u16string, std::u16string>> attributes;
    std::vector<Element> children;

    Element() = default;
    explicit Element(std::u16string_view n) : name(n) {}

    Element& append(std::u16string_view childName) { return children.emplace_back(childName); }
    Element& attr(std::u16string_view n, std::u16string_view v) {
        attributes.emplace_back(std::u16string(n), std::u16string(v));
        return *this;
    }
    // A `parm` with its name before its value, as answers write them.
    void appendParm(std::u16string_view n, std::u16string_view v) {
        moveParm(std::u16string(n), std::u16string(v));
    }
    void moveParm(std::u16string&& n, std::u16string&& v) {
        Element& p = append(u"parm");
        p.attributes.reserve(2);
        p.attributes.emplace_back(u"name", std::move(n));
        p.attributes.emplace_back(u"value", std::move(v));
    }
};

std::u16string toText(const Element& root);

// An upper bound of the text length of an element with everything below it, without its escapes (each
// escape adds at most five units per character, counted separately by the writer). Linear in the size of
// the tree.
std::size_t textUnits(const Element& root, std::size_t depth = 0);

} // namespace port::config
