// The XML node model: XmlNodeRef, a counted handle to a node of a tree, with creation, reading, adding,
// updating and removing, the parser's and writer's entry points, and the records that reading hands out
// (XmlAttr, XmlRawSection, XmlItem). Every operation accepts the null node and then yields none, 0 or the
// null node, so that lookups can be chained without checks.
//
// Strings handed out belong to the node and stay valid until it is changed or freed. The copying forms copy
// the strings they are given; the adopting forms (...Owned) take strings allocated with xmlAllocText or
// xmlCopyText and free them at once when the target is the null node.
//
// Reference counts are plain integers: a tree, and every handle that shares any of its nodes, belongs to one
// thread at a time; handing a finished tree to another thread is fine.
#pragma once

#include "xml/xml_types.h"

#include <cstdint>

struct XmlNodeBody;

struct XmlAttr {
    const XmlChar* name = nullptr;
    const XmlChar* value = nullptr; // none for an attribute written without "="
    // Where the attribute stood in its node when it was handed out, -1 for one made by the caller. Names are
    // shared within a parse, so two value-less attributes of the same name are told apart only by this.
    int position = -1;
};

// A raw section (CDATA, comment, DOCTYPE, PRE, Script). The markers are not owned: they point to the parser's
// constant marker texts or to texts that the caller keeps alive as long as the node.
struct XmlRawSection {
    const XmlChar* value = nullptr;
    const XmlChar* opening = nullptr;
    const XmlChar* closing = nullptr;
};

enum class XmlItemKind : int { Element = 0, Attribute = 1, Text = 2, Raw = 3, None = 4 };

struct XmlItem;

class XmlNodeRef {
public:
    XmlNodeRef() noexcept = default;
    XmlNodeRef(const XmlNodeRef& other) noexcept;
    XmlNodeRef(XmlNodeRef&& other) noexcept : body_(other.body_) { other.body_ = nullptr; }
    XmlNodeRef& operator=(const XmlNodeRef& other) noexcept;
    XmlNodeRef& operator=(XmlNodeRef&& other) noexcept;
    ~XmlNodeRef();

    [[nodiscard]] bool isNull() const { return body_ == nullptr; }
    [[nodiscard]] static const XmlNodeRef& nullNode();
    // Identity: two handles are equal when they share the same node.
    [[nodiscard]] bool operator==(const XmlNodeRef& other) const { return body_ == other.body_; }

    // Creation.
    [[nodiscard]] static XmlNodeRef createRoot(const XmlChar* name, bool isDeclaration = false);
    [[nodiscard]] static XmlNodeRef createRootOwned(XmlChar* name, bool isDeclaration = false);
    [[nodiscard]] XmlNodeRef deepCopy() const;

    // Reading text and files. parseText copies everything it keeps, so the input may be freed afterwards.
    [[nodiscard]] static XmlNodeRef parseText(const XmlChar* text, const XmlChar* rootName = nullptr,
                                              XmlParseReport* report = nullptr);
    [[nodiscard]] static XmlNodeRef loadFile(const XmlChar* path, const XmlChar* rootName = nullptr,
                                             XmlParseReport* report = nullptr);
    // The same with a UTF-8 file name, as the host's file system takes it.
    [[nodiscard]] static XmlNodeRef loadFile(const char* path, const XmlChar* rootName = nullptr,
                                             XmlParseReport* report = nullptr);
    [[nodiscard]] static XmlNodeRef openFileOrExit(const XmlChar* path, const XmlChar* rootName = nullptr);
    [[nodiscard]] static XmlNodeRef openFileOrExit(const char* path, const XmlChar* rootName = nullptr);

    // Writing. toText returns a new text (free it with xmlFree), none for the null node.
    [[nodiscard]] XmlChar* toText(bool formatted, int* length = nullptr) const;
    [[nodiscard]] int saveFile(const XmlChar* path, bool formatted) const;
    [[nodiscard]] int saveFile(const char* path, bool formatted) const;

    // Reading the node.
    [[nodiscard]] const XmlChar* name() const;
    [[nodiscard]] bool isDeclaration() const;
    [[nodiscard]] XmlNodeRef parent() const;
    [[nodiscard]] int childCount() const;
    [[nodiscard]] int attrCount() const;
    [[nodiscard]] int textCount() const;
    [[nodiscard]] int rawCount() const;
    [[nodiscard]] int itemCount() const;
    [[nodiscard]] XmlNodeRef childAt(int i) const;
    [[nodiscard]] XmlAttr attrAt(int i) const;
    [[nodiscard]] const XmlChar* attrNameAt(int i) const;
    [[nodiscard]] const XmlChar* attrValueAt(int i) const;
    [[nodiscard]] const XmlChar* textAt(int i) const;
    [[nodiscard]] XmlRawSection rawAt(int i) const;
    [[nodiscard]] XmlItem itemAt(int i) const;

    // Lookups by name compare ignoring case. A cursor, when given, is where the search starts and is moved
    // past the match; it is left alone on a miss.
    [[nodiscard]] int countChildrenNamed(const XmlChar* name) const;
    [[nodiscard]] XmlNodeRef findChild(const XmlChar* name, int* cursor = nullptr) const;
    [[nodiscard]] XmlNodeRef childNamed(const XmlChar* name, int n = 0) const;
    [[nodiscard]] XmlNodeRef findChildWithAttr(const XmlChar* name, const XmlChar* attrName,
                                               const XmlChar* attrValue = nullptr,
                                               int* cursor = nullptr) const;
    [[nodiscard]] const XmlChar* findAttrValue(const XmlChar* name, int* cursor = nullptr) const;
    [[nodiscard]] const XmlChar* attrValueNamed(const XmlChar* name, int n = 0) const;
    [[nodiscard]] bool hasAttr(const XmlChar* name) const;

    // Positions in the content order (children, texts and raw sections in document order); -1 for none.
    [[nodiscard]] int orderIndexOfChild(int i) const;
    [[nodiscard]] int orderIndexOfText(int i) const;
    [[nodiscard]] int orderIndexOfRaw(int i) const;
    [[nodiscard]] int orderIndexOfChild(const XmlNodeRef& child) const;
    [[nodiscard]] int orderIndexOfText(const XmlChar* text) const;
    [[nodiscard]] int orderIndexOfRaw(const XmlChar* value) const;
    [[nodiscard]] int orderIndexOfChild(const XmlChar* name, int n) const;

    // Adding. position is an index into the content order; -1 or any other value outside it appends.
    XmlNodeRef appendChild(const XmlChar* name, bool isDeclaration = false, int position = -1);
    XmlNodeRef appendChildOwned(XmlChar* name, bool isDeclaration = false, int position = -1);
    XmlAttr appendAttr(const XmlChar* name, const XmlChar* value);
    XmlAttr appendAttrOwned(XmlChar* name, XmlChar* value);
    const XmlChar* appendText(const XmlChar* text, int position = -1);
    const XmlChar* appendTextOwned(XmlChar* text, int position = -1);
    XmlRawSection appendRaw(const XmlChar* value, const XmlChar* opening = nullptr,
                            const XmlChar* closing = nullptr, int position = -1);
    XmlRawSection appendRawOwned(XmlChar* value, const XmlChar* opening = nullptr,
                                 const XmlChar* closing = nullptr, int position = -1);
    // Moves a node under this one (out of its old parent, if any). Refuses, with the null node, to move a
    // node under itself or under one of its own descendants: that would make a cycle that is never freed.
    XmlNodeRef adoptChild(const XmlNodeRef& node, int position = -1);

    // Updating.
    void rename(const XmlChar* name);
    void renameOwned(XmlChar* name);
    XmlAttr replaceAttrAt(const XmlChar* value, const XmlChar* newName, int i);
    XmlAttr replaceAttrAtOwned(XmlChar* value, XmlChar* newName, int i);
    XmlAttr replaceAttr(const XmlChar* value, const XmlChar* newName, const XmlChar* oldName);
    XmlAttr replaceAttrOwned(XmlChar* value, XmlChar* newName, const XmlChar* oldName);
    XmlAttr replaceAttr(const XmlAttr& newAttr, const XmlAttr* oldAttr);
    XmlAttr replaceAttrOwned(const XmlAttr& newAttr, const XmlAttr* oldAttr);
    const XmlChar* replaceTextAt(const XmlChar* text, int i);
    const XmlChar* replaceTextAtOwned(XmlChar* text, int i);
    const XmlChar* replaceText(const XmlChar* text, const XmlChar* oldText);
    const XmlChar* replaceTextOwned(XmlChar* text, const XmlChar* oldText);
    XmlRawSection replaceRawAt(const XmlChar* value, int i);
    XmlRawSection replaceRawAtOwned(XmlChar* value, int i);
    XmlRawSection replaceRaw(const XmlChar* value, const XmlChar* oldValue);
    XmlRawSection replaceRawOwned(XmlChar* value, const XmlChar* oldValue);
    XmlRawSection replaceRaw(const XmlRawSection& newRaw, const XmlRawSection* oldRaw);
    XmlRawSection replaceRawOwned(const XmlRawSection& newRaw, const XmlRawSection* oldRaw);

    // Removing; an index out of range or a text that is not found does nothing.
    void removeAttrAt(int i);
    void removeAttr(const XmlChar* name);
    void removeAttr(const XmlAttr& attr);
    void removeTextAt(int i);
    void removeText(const XmlChar* text);
    void removeRawAt(int i);
    void removeRaw(const XmlChar* value);
    void removeRaw(const XmlRawSection& raw);

    // Empties the node at once, whatever its count: it leaves its parent, its whole subtree is emptied the
    // same way, and the record stays, nameless and empty, for the handles that still refer to it.
    void deleteContent();

private:
    friend struct XmlNodeAccess;
    explicit XmlNodeRef(XmlNodeBody* body) noexcept : body_(body) {}

    XmlNodeBody* body_ = nullptr;
};

// One item of a node as itemAt sees it: attributes first, then the content order. The strings are the node's
// own.
struct XmlItem {
    XmlItemKind kind = XmlItemKind::None;
    XmlNodeRef node;                // Element
    const XmlChar* name = nullptr;  // Attribute
    const XmlChar* value = nullptr; // Attribute value, or the text of a Text item
    XmlRawSection raw;              // Raw
};
