// The shared record behind XmlNodeRef and the helpers that the parser, the writer and the node operations use
// on it. Internal to the library.
#pragma once

#include "xml/xml_arena.h"
#include "xml/xml_node.h"

#include <cstdint>

// Content-order entries are (index within kind) * 4 + kind.
inline constexpr int kOrderElement = 0;
inline constexpr int kOrderText = 2;
inline constexpr int kOrderRaw = 3;

// Bits of XmlNodeBody::growable: the arrays that operations grew with spare room (see capacityFor); arrays
// made by the parser hold exactly their count.
inline constexpr std::uint8_t kGrowChildren = 1;
inline constexpr std::uint8_t kGrowTexts = 2;
inline constexpr std::uint8_t kGrowRaws = 4;
inline constexpr std::uint8_t kGrowAttrs = 8;
inline constexpr std::uint8_t kGrowOrder = 16;

// How a node stores an attribute: its two strings, without the position that XmlAttr adds when it is handed
// out.
struct XmlAttrSlot {
    const XmlChar* name;
    const XmlChar* value;
};

struct XmlNodeBody {
    XmlChar* name;
    std::int32_t childCount;
    std::int32_t textCount;
    std::int32_t rawCount;
    std::int32_t attrCount;
    XmlNodeBody* parent;    // holds no reference
    XmlNodeBody** children; // each holds one reference on its child
    XmlChar** texts;
    XmlRawSection* raws; // values owned, markers not
    XmlAttrSlot* attrs;  // names and values owned
    std::int32_t* order; // none while the content holds items of one kind only: then it is implied
    std::int32_t refCount;
    std::uint8_t declaration;
    std::uint8_t growable;
};

struct XmlNodeAccess {
    static XmlNodeBody* body(const XmlNodeRef& node) { return node.body_; }
    // Wraps a body whose reference the handle takes over.
    static XmlNodeRef adopt(XmlNodeBody* body) { return XmlNodeRef(body); }
};

namespace xmlnode {

XmlNodeBody* newBody(xmlarena::ThreadArena& arena, XmlChar* name, bool declaration, XmlNodeBody* parent);
// Drops one reference; at zero the node is emptied and freed, and children held nowhere else with it.
void release(XmlNodeBody* body);

inline int contentCount(const XmlNodeBody* b) {
    return b->childCount + b->textCount + b->rawCount;
}

// Entry i of the content order, implied or stored.
inline std::int32_t orderAt(const XmlNodeBody* b, int i) {
    if (b->order != nullptr)
        return b->order[i];
    int kind = b->childCount != 0 ? kOrderElement : (b->textCount != 0 ? kOrderText : kOrderRaw);
    return i * 4 + kind;
}

// The default markers of a raw section.
const XmlChar* cdataOpening();
const XmlChar* cdataClosing();

} // namespace xmlnode
