// XmlNodeRef: handles and reference counting, creation and deep copies, reading, adding, updating, removing
// and deleteContent.
#include "xml/xml_node.h"

#include "xml/xml_memory.h"
#include "xml/xml_node_body.h"
#include "xml/xml_parser.h"
#include "xml/xml_text.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

using xmlnode::contentCount;
using xmlnode::orderAt;

namespace {

// A handle without a node, with static lifetime, so that nullNode can return it by reference.
const XmlNodeRef kNullNode;

// Arrays that the operations grow keep spare room, so that appending n items one at a time costs O(n)
// rather than a copy of the whole array per item.
int capacityFor(int count) {
    // The unsigned power of two at or above count, with a floor of 4: 0 to 4 give 4, 5 gives 8, 9
    // gives 16. No capacity is stored in a node; it is worked out again from the count by this
    // rule, so every array with its growable bit set must have been allocated by it.
    return count <= 4 ? 4 : static_cast<int>(std::bit_ceil(static_cast<unsigned>(count)));
}

// Raw storage for n entries from the calling thread's arena. The entries are not initialised, so
// the caller fills them before raising the matching count, and the array goes back through xmlFree
// or a FreeBatch.
template <class T> T* allocArray(int n) {
    return static_cast<T*>(
        xmlarena::threadArena().allocate(sizeof(T) * static_cast<std::size_t>(n), alignof(T)));
}

// Makes room for one more entry in array (holding count entries).
template <class T> void reserveOne(XmlNodeBody* b, T*& array, int count, std::uint8_t bit) {
    // The bit says that the array was sized by capacityFor. An array of exact size, such as those
    // deepCopy makes, lacks it and is therefore moved to a roomier one on its first insertion.
    bool growable = (b->growable & bit) != 0;
    // With 5 entries the capacity is 8 and there is room; with 8 it is also 8, so the array is
    // full and the next one holds capacityFor(9) = 16. After erasures the real capacity may be
    // larger than the computed one, which costs an early copy but cannot overrun.
    if (array != nullptr && growable && count < capacityFor(count))
        return;
    T* grown = allocArray<T>(capacityFor(count + 1));
    // An empty node has a null array here, which must not be handed to memcpy.
    if (count != 0)
        std::memcpy(static_cast<void*>(grown), array, sizeof(T) * static_cast<std::size_t>(count));
    xmlFree(array);
    // The array parameter is a reference to the node's own field, so this assignment is what
    // attaches the new storage to the node.
    array = grown;
    b->growable |= bit;
}

// Inserts value at index at, which must lie in 0..count; at == count appends and moves nothing.
// The value must not refer to an entry of the same array, since reserveOne may free that storage
// before the value is read.
template <class T>
void insertEntry(XmlNodeBody* b, T*& array, int& count, std::uint8_t bit, int at, const T& value) {
    reserveOne(b, array, count, bit);
    // Source and destination overlap by all but one entry, hence memmove and not memcpy.
    std::memmove(static_cast<void*>(array + at + 1), array + at,
                 sizeof(T) * static_cast<std::size_t>(count - at));
    array[at] = value;
    ++count;
}

// Closes the gap at index at. What the entry pointed to is not freed: callers free the string, or
// settle the child's reference, themselves.
template <class T> void eraseEntry(XmlNodeBody* b, T*& array, int& count, std::uint8_t bit, int at) {
    std::memmove(static_cast<void*>(array + at), array + at + 1,
                 sizeof(T) * static_cast<std::size_t>(count - at - 1));
    --count;
    // The last entry takes the array with it, so that a zero count goes with a null pointer and a
    // cleared growable bit. insertOrder and freeStrings test these pointers, and a later insertion
    // starts afresh.
    if (count == 0) {
        xmlFree(array);
        array = nullptr;
        b->growable &= static_cast<std::uint8_t>(~bit);
    }
}

// Returns a reference to the node's own counter. Any kind other than element or text is taken as
// raw.
int& kindCount(XmlNodeBody* b, int kind) {
    return kind == kOrderElement ? b->childCount : (kind == kOrderText ? b->textCount : b->rawCount);
}

// Gives the node an explicit content order before items of a second kind join it.
void materializeOrder(XmlNodeBody* b) {
    int n = contentCount(b);
    // Sized for one more entry than there is now, by the rule that the growable bit set below
    // promises: with 4 items the array holds 8, so the insertion that follows needs no second
    // copy.
    auto* order = allocArray<std::int32_t>(capacityFor(n + 1));
    for (int i = 0; i < n; ++i)
        order[i] = orderAt(b, i);
    // Attached after the loop, so that orderAt still reads the node as it was, without a stored
    // order, while the entries are worked out.
    b->order = order;
    b->growable |= kGrowOrder;
}

// Places a new item of a kind at content position `position`; returns its index within its kind. The caller
// then inserts the item into the kind's array at that index.
int insertOrder(XmlNodeBody* b, int kind, int position) {
    int n = contentCount(b);
    // A negative position, or one at or past the end, means append.
    bool atEnd = position < 0 || position >= n;
    int count = kindCount(b, kind);
    // While all content is of one kind, the position in the content and the index in the kind's
    // array are the same number, so no order array is needed.
    if (b->order == nullptr && (n == 0 || count == n))
        return atEnd ? count : position;
    if (b->order == nullptr)
        materializeOrder(b);
    if (atEnd) {
        // The length of the order array is not stored; it is the sum of the three kind counts.
        // insertEntry raises this local copy, and the real sum catches up when the caller inserts
        // the item, so the two steps must go together.
        int orderCount = n;
        // An entry holds the kind in its low two bits and the index within that kind above them;
        // the third item of a kind is 2 * 4 + kind.
        insertEntry(b, b->order, orderCount, kGrowOrder, n, count * 4 + kind);
        return count;
    }
    // The new item's index is the number of items of its kind that stand before it. With content
    // A, text, B and a new element for position 2, that is 1, since A alone precedes it.
    int index = 0;
    for (int i = 0; i < position; ++i) {
        if ((b->order[i] & 3) == kind)
            ++index;
    }
    // Items of the same kind from here on move up one place in their array, so their entries rise
    // by 4, one index step that leaves the kind bits alone. In the example B goes from index 1 to
    // 2.
    for (int i = position; i < n; ++i) {
        if ((b->order[i] & 3) == kind)
            b->order[i] += 4;
    }
    int orderCount = n;
    insertEntry(b, b->order, orderCount, kGrowOrder, position, index * 4 + kind);
    return index;
}

// Drops the content-order entry of item `index` of a kind, before the item leaves its array.
void eraseOrder(XmlNodeBody* b, int kind, int index) {
    if (b->order == nullptr)
        return;
    // The count must still include the item, so this runs before the item is erased from its own
    // array; otherwise the last order entry would be missed. The variable also serves as the local
    // length that eraseEntry lowers.
    int n = contentCount(b);
    std::int32_t entry = index * 4 + kind;
    int at = -1;
    for (int i = 0; i < n; ++i) {
        std::int32_t e = b->order[i];
        // Later items of the same kind will move down one place in their array, so their entries
        // drop by 4. Removing index 0 turns the entry 1 * 4 + kind into 0 * 4 + kind; entries of
        // other kinds stay as they are.
        if (e == entry)
            at = i;
        else if ((e & 3) == kind && e > entry)
            b->order[i] = e - 4;
    }
    // Erased after the loop, so that the scan runs over an array that does not shift. If this was
    // the last entry, the order array is freed too and the node is back to having none.
    if (at >= 0)
        eraseEntry(b, b->order, n, kGrowOrder, at);
}

// Finds the child by identity, not by name, in a linear scan; -1 when it is not a direct child.
int childIndex(const XmlNodeBody* parent, const XmlNodeBody* child) {
    for (int i = 0; i < parent->childCount; ++i) {
        if (parent->children[i] == child)
            return i;
    }
    return -1;
}

// Takes a child out of its parent's arrays; the reference that the parent held is the caller's to handle.
void detach(XmlNodeBody* child) {
    XmlNodeBody* parent = child->parent;
    if (parent == nullptr)
        return;
    int i = childIndex(parent, child);
    if (i >= 0) {
        // The order goes first, because eraseOrder relies on counts and indexes that still include
        // the child.
        eraseOrder(parent, kOrderElement, i);
        eraseEntry(parent, parent->children, parent->childCount, kGrowChildren, i);
    }
    child->parent = nullptr;
}

// Frees a node's strings and arrays (not its children, which the caller has dealt with) through a batch.
// Texts, raw sections and a stored order are rare: one test passes them by (an array is there whenever its
// count is not zero).
[[gnu::always_inline]] inline void freeStrings(const XmlNodeBody* b, xmlarena::FreeBatch& batch) {
    // Arrays are handed over after the pointers in them have been read. The children array goes
    // too, so a caller must have taken the child pointers out of it beforehand.
    batch.free(b->name);
    if (b->texts != nullptr || b->raws != nullptr || b->order != nullptr) [[unlikely]] {
        for (int i = 0; i < b->textCount; ++i)
            batch.free(b->texts[i]);
        // Of a raw section just the value belongs to the node; the opening and closing markers are
        // borrowed pointers and are left alone.
        for (int i = 0; i < b->rawCount; ++i)
            batch.free(b->raws[i].value);
        batch.free(b->texts);
        batch.free(b->raws);
        batch.free(b->order);
    }
    const XmlAttrSlot* attrs = b->attrs;
    for (int i = 0, n = b->attrCount; i < n; ++i) {
        batch.free(attrs[i].name);
        batch.free(attrs[i].value);
    }
    batch.free(attrs);
    batch.free(b->children);
}

// The same for a record that stays, which is left nameless and empty.
void freeContent(XmlNodeBody* b, xmlarena::FreeBatch& batch) {
    freeStrings(b, batch);
    // Handles may still point to this record, so each pointer and count is reset to what an empty
    // node has, and a later append starts from fresh arrays. The parent, the reference count and
    // the declaration flag are not touched.
    b->name = nullptr;
    b->children = nullptr;
    b->texts = nullptr;
    b->raws = nullptr;
    b->attrs = nullptr;
    b->order = nullptr;
    b->childCount = b->textCount = b->rawCount = b->attrCount = 0;
    b->growable = 0;
}

// Null gives null, which lets callers pass an absent name or value straight through.
XmlChar* copyOf(const XmlChar* s) {
    return xmlCopyText(s);
}

// Compares exactly, with case, unlike the name lookups that use equalsNoCase. Null equals null and
// nothing else.
bool sameText(const XmlChar* a, const XmlChar* b) {
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::u16string_view(a) == std::u16string_view(b);
}

// The empty section that the raw operations return when they have nothing to give.
XmlRawSection nullRaw() {
    return {};
}

} // namespace

namespace xmlnode {

// Makes a node that takes over name without copying it; the string must come from the library's
// allocator, as it is freed with the node. Arena memory is not cleared, so every field is set
// here. The parent is merely recorded: adding the node to the parent's children is the caller's
// step. The count of 1 belongs to whoever receives the node, a handle or a children array.
XmlNodeBody* newBody(xmlarena::ThreadArena& arena, XmlChar* name, bool declaration, XmlNodeBody* parent) {
    auto* b = static_cast<XmlNodeBody*>(arena.allocate(sizeof(XmlNodeBody), alignof(XmlNodeBody)));
    b->name = name;
    b->childCount = b->textCount = b->rawCount = b->attrCount = 0;
    b->parent = parent;
    b->children = nullptr;
    b->texts = nullptr;
    b->raws = nullptr;
    b->attrs = nullptr;
    b->order = nullptr;
    b->refCount = 1;
    b->declaration = declaration ? 1 : 0;
    b->growable = 0;
    return b;
}

// How far ahead of the record being freed the release reads memory in: some twenty nodes of a typical tree.
constexpr std::ptrdiff_t kReleaseLookahead = 4096;

void release(XmlNodeBody* body) {
    // The last reference frees the node; an earlier one just lowers the count. Null is accepted,
    // so handles can call this without a test.
    if (body == nullptr || --body->refCount > 0)
        return;
    detach(body);
    // Freed without recursion, so that a deep tree cannot exhaust the stack. The nodes are taken in document
    // order, which is the order in which the parser allocated them, so that the walk goes forward through
    // memory; and a record that goes is only read, never written, so that releasing a large tree does not
    // write back every cache line of it.
    // The nodes still to look at, the next on top.
    xmlarena::ScratchStack<XmlNodeBody*> pending(64);
    pending.push_back(body);
    xmlarena::FreeBatch batch;
    // The top node's count has already dropped to zero, whereas each node below still counts its
    // parent's reference. There a count of 1 means that the parent was the last holder.
    bool first = true;
    while (!pending.empty()) {
        XmlNodeBody* b = pending.back();
        pending.pop_back();
        // A child is only looked at when its turn comes, so that each record is read once, in the order of
        // memory; one that is held elsewhere stays, parentless.
        if (!first && b->refCount > 1) {
            // A count of 2 becomes 1: the parent's reference goes and the outside one remains. The
            // children are not pushed, so the held node keeps its whole subtree as a tree of its
            // own.
            --b->refCount;
            b->parent = nullptr;
            continue;
        }
        first = false;
        // Pushed in reverse, so that the first child is on top and is taken next, before its
        // siblings. This must come before freeStrings, which gives up the children array.
        pending.pushReversed(b->children, b->childCount);
        // What comes next is fetched while this record is freed, so that a large tree is released at the pace
        // of memory rather than of one cache miss after another: the arrays of the node taken next (the
        // children's array stands after the subtree) and the memory a few nodes ahead, where the parser put
        // the records that follow.
        if (!pending.empty()) {
            const XmlNodeBody* next = pending.back();
            __builtin_prefetch(next->children);
            __builtin_prefetch(next->attrs);
        }
        // The address may lie beyond any block in use; a prefetch is a hint and does not fault.
        // Four steps of 64 bytes cover 256 bytes.
        const char* ahead = reinterpret_cast<const char*>(b) + kReleaseLookahead;
        for (int line = 0; line < 4; ++line)
            __builtin_prefetch(ahead + line * 64);
        freeStrings(b, batch);
        // The record goes last, since its fields are read right up to freeStrings.
        batch.free(b);
    }
}

// The first pair in the marker table is the default that appendRawOwned uses for a marker the
// caller leaves out.
const XmlChar* cdataOpening() {
    return kXmlRawMarkers[0].opening;
}
const XmlChar* cdataClosing() {
    return kXmlRawMarkers[0].closing;
}

} // namespace xmlnode

// Handles.

XmlNodeRef::XmlNodeRef(const XmlNodeRef& other) noexcept : body_(other.body_) {
    // Copying a handle shares the node; a tree of its own comes from deepCopy.
    if (body_ != nullptr)
        ++body_->refCount;
}

XmlNodeRef& XmlNodeRef::operator=(const XmlNodeRef& other) noexcept {
    // Covers self-assignment, two handles to one node and two null handles; in each case the
    // counts are right already.
    if (body_ == other.body_)
        return *this;
    // The new node is counted before the old one is released. If the old tree contains it, the
    // release finds it held elsewhere and leaves it alive without a parent.
    if (other.body_ != nullptr)
        ++other.body_->refCount;
    XmlNodeBody* old = body_;
    body_ = other.body_;
    xmlnode::release(old);
    return *this;
}

XmlNodeRef& XmlNodeRef::operator=(XmlNodeRef&& other) noexcept {
    if (this == &other)
        return *this;
    XmlNodeBody* old = body_;
    body_ = other.body_;
    // The reference moves along with the pointer, so the new node's count stays as it is and the
    // source's destructor later releases null.
    other.body_ = nullptr;
    if (old != body_)
        xmlnode::release(old);
    else if (old != nullptr)
        --old->refCount; // both handles shared it; one reference remains
    return *this;
}

XmlNodeRef::~XmlNodeRef() {
    xmlnode::release(body_);
}

const XmlNodeRef& XmlNodeRef::nullNode() {
    return kNullNode;
}

// Creation.

XmlNodeRef XmlNodeRef::createRoot(const XmlChar* name, bool isDeclaration) {
    return createRootOwned(copyOf(name), isDeclaration);
}

// Takes over name, which may be null for a nameless node. The pointer constructor adopts the count
// of 1 set by newBody and adds none.
XmlNodeRef XmlNodeRef::createRootOwned(XmlChar* name, bool isDeclaration) {
    return XmlNodeRef(xmlnode::newBody(xmlarena::threadArena(), name, isDeclaration, nullptr));
}

// Copies the node and all below it into a tree that shares no nodes or owned strings with the
// source. The copy is a root even when the source has a parent. Its arrays have exact sizes and no
// growable bits, so the first insertion into each one reallocates it.
XmlNodeRef XmlNodeRef::deepCopy() const {
    if (body_ == nullptr)
        return {};
    auto& arena = xmlarena::threadArena();
    XmlNodeBody* top = xmlnode::newBody(arena, nullptr, false, nullptr);
    // Copied without recursion: pairs of (source, copy) still to fill.
    std::vector<std::pair<const XmlNodeBody*, XmlNodeBody*>> pending{{body_, top}};
    while (!pending.empty()) {
        // The pair is copied out before it is popped, since the emplace_back calls below may move
        // the vector's storage.
        auto [from, to] = pending.back();
        pending.pop_back();
        to->name = copyOf(from->name);
        to->declaration = from->declaration;
        if (from->attrCount != 0) {
            to->attrs = allocArray<XmlAttrSlot>(from->attrCount);
            for (int i = 0; i < from->attrCount; ++i)
                to->attrs[i] = {copyOf(from->attrs[i].name), copyOf(from->attrs[i].value)};
            to->attrCount = from->attrCount;
        }
        if (from->textCount != 0) {
            to->texts = allocArray<XmlChar*>(from->textCount);
            for (int i = 0; i < from->textCount; ++i)
                to->texts[i] = copyOf(from->texts[i]);
            to->textCount = from->textCount;
        }
        if (from->rawCount != 0) {
            to->raws = allocArray<XmlRawSection>(from->rawCount);
            for (int i = 0; i < from->rawCount; ++i) {
                // Copies the whole section and then replaces the value with a copy of its own; the
                // marker pointers stay shared with the source.
                to->raws[i] = from->raws[i];
                to->raws[i].value = copyOf(from->raws[i].value);
            }
            to->rawCount = from->rawCount;
        }
        // Entries are kinds and indexes, not pointers, so they hold unchanged in the copy, whose
        // arrays keep the same order.
        if (from->order != nullptr) {
            int n = contentCount(from);
            to->order = allocArray<std::int32_t>(n);
            std::memcpy(to->order, from->order, sizeof(std::int32_t) * static_cast<std::size_t>(n));
        }
        if (from->childCount != 0) {
            to->children = allocArray<XmlNodeBody*>(from->childCount);
            for (int i = 0; i < from->childCount; ++i) {
                // The child is linked as an empty record and filled when its pair is popped. Its
                // initial count of 1 is the reference held by the children array.
                XmlNodeBody* child = xmlnode::newBody(arena, nullptr, false, to);
                to->children[i] = child;
                pending.emplace_back(from->children[i], child);
            }
            to->childCount = from->childCount;
        }
    }
    return XmlNodeRef(top);
}

// Reading.

const XmlChar* XmlNodeRef::name() const {
    // The pointer still belongs to the node and stops being valid when the node is renamed,
    // emptied or freed. The same holds for the attribute, text and raw strings returned below once
    // they are replaced or removed.
    return body_ != nullptr ? body_->name : nullptr;
}
bool XmlNodeRef::isDeclaration() const {
    return body_ != nullptr && body_->declaration != 0;
}

XmlNodeRef XmlNodeRef::parent() const {
    if (body_ == nullptr || body_->parent == nullptr)
        return {};
    // A node's link to its parent is not counted, which avoids a cycle of references; release and
    // deleteContent clear it when the parent goes. The returned handle needs a reference of its
    // own, because the pointer constructor does not add one.
    ++body_->parent->refCount;
    return XmlNodeRef(body_->parent);
}

int XmlNodeRef::childCount() const {
    return body_ != nullptr ? body_->childCount : 0;
}
int XmlNodeRef::attrCount() const {
    return body_ != nullptr ? body_->attrCount : 0;
}
int XmlNodeRef::textCount() const {
    return body_ != nullptr ? body_->textCount : 0;
}
int XmlNodeRef::rawCount() const {
    return body_ != nullptr ? body_->rawCount : 0;
}
int XmlNodeRef::itemCount() const {
    return body_ != nullptr ? body_->attrCount + contentCount(body_) : 0;
}

XmlNodeRef XmlNodeRef::childAt(int i) const {
    if (body_ == nullptr || i < 0 || i >= body_->childCount)
        return {};
    XmlNodeBody* child = body_->children[i];
    ++child->refCount;
    return XmlNodeRef(child);
}

XmlAttr XmlNodeRef::attrAt(int i) const {
    if (body_ == nullptr || i < 0 || i >= body_->attrCount)
        return {};
    // The index is returned as the position, which lets removeAttr find the attribute without a
    // search.
    return {body_->attrs[i].name, body_->attrs[i].value, i};
}

const XmlChar* XmlNodeRef::attrNameAt(int i) const {
    return attrAt(i).name;
}
const XmlChar* XmlNodeRef::attrValueAt(int i) const {
    return attrAt(i).value;
}

const XmlChar* XmlNodeRef::textAt(int i) const {
    if (body_ == nullptr || i < 0 || i >= body_->textCount)
        return nullptr;
    return body_->texts[i];
}

XmlRawSection XmlNodeRef::rawAt(int i) const {
    if (body_ == nullptr || i < 0 || i >= body_->rawCount)
        return nullRaw();
    return body_->raws[i];
}

// Items are numbered with the attributes first and the content after them in document order. With
// 2 attributes and 3 content items the valid range is 0 to 4, and item 3 is content position 1.
// Outside the range a default item is returned.
XmlItem XmlNodeRef::itemAt(int i) const {
    XmlItem item;
    if (body_ == nullptr || i < 0)
        return item;
    if (i < body_->attrCount) {
        item.kind = XmlItemKind::Attribute;
        item.name = body_->attrs[i].name;
        item.value = body_->attrs[i].value;
        return item;
    }
    int position = i - body_->attrCount;
    if (position >= contentCount(body_))
        return item;
    std::int32_t entry = orderAt(body_, position);
    // Undoes index * 4 + kind: an entry of 9 is index 2 of kind 1.
    int index = entry >> 2;
    switch (entry & 3) {
    case kOrderElement:
        item.kind = XmlItemKind::Element;
        item.node = childAt(index);
        break;
    case kOrderText:
        item.kind = XmlItemKind::Text;
        item.value = body_->texts[index];
        break;
    default:
        item.kind = XmlItemKind::Raw;
        item.raw = body_->raws[index];
        break;
    }
    return item;
}

int XmlNodeRef::countChildrenNamed(const XmlChar* name) const {
    if (body_ == nullptr || name == nullptr)
        return 0;
    int n = 0;
    for (int i = 0; i < body_->childCount; ++i) {
        if (xmltext::equalsNoCase(body_->children[i]->name, name))
            ++n;
    }
    return n;
}

// Finds the next child of that name, ignoring case, from *cursor on, or from the start without a
// cursor. A hit leaves the cursor one past the child; a miss leaves it unchanged. For children a,
// b, a a search for a moves it from 0 to 1, then to 3, and then returns a null handle.
XmlNodeRef XmlNodeRef::findChild(const XmlChar* name, int* cursor) const {
    if (body_ == nullptr || name == nullptr)
        return {};
    int start = cursor != nullptr ? *cursor : 0;
    for (int i = start < 0 ? 0 : start; i < body_->childCount; ++i) {
        if (xmltext::equalsNoCase(body_->children[i]->name, name)) {
            if (cursor != nullptr)
                *cursor = i + 1;
            return childAt(i);
        }
    }
    return {};
}

// n counts from 0 among the children of that name: n = 1 searches twice and returns the second.
// Too few matches, or a negative n, give a null handle.
XmlNodeRef XmlNodeRef::childNamed(const XmlChar* name, int n) const {
    int cursor = 0;
    XmlNodeRef found;
    for (int k = 0; k <= n; ++k) {
        found = findChild(name, &cursor);
        if (found.isNull())
            break;
    }
    return found;
}

XmlNodeRef XmlNodeRef::findChildWithAttr(const XmlChar* name, const XmlChar* attrName,
                                         const XmlChar* attrValue, int* cursor) const {
    if (body_ == nullptr || attrName == nullptr)
        return {};
    // A local cursor steps past each child that findChild returns, which is what ends the loop.
    // The caller's cursor moves on a full match and stays put otherwise.
    int at = cursor != nullptr ? *cursor : 0;
    for (;;) {
        XmlNodeRef child = findChild(name, &at);
        if (child.isNull())
            return {};
        const XmlNodeBody* c = child.body_;
        bool match = false;
        for (int i = 0; i < c->attrCount && !match; ++i) {
            const XmlAttrSlot& a = c->attrs[i];
            if (!xmltext::equalsNoCase(a.name, attrName))
                continue;
            // Without a wanted value, the attribute's presence is enough. With one, a differing
            // value does not end the scan, so a second attribute of the same name can still match.
            if (attrValue == nullptr) {
                match = true;
            } else {
                if (a.value == nullptr)
                    break; // an attribute of that name without a value ends the search in this child
                match = xmltext::equalsNoCase(a.value, attrValue);
            }
        }
        if (match) {
            if (cursor != nullptr)
                *cursor = at;
            return child;
        }
    }
}

// Works like findChild, with a cursor over the attributes. Null may also mean a matching attribute
// that has no value; in that case the cursor has moved on, and hasAttr tells the two apart as
// well.
const XmlChar* XmlNodeRef::findAttrValue(const XmlChar* name, int* cursor) const {
    if (body_ == nullptr || name == nullptr)
        return nullptr;
    int start = cursor != nullptr ? *cursor : 0;
    for (int i = start < 0 ? 0 : start; i < body_->attrCount; ++i) {
        if (xmltext::equalsNoCase(body_->attrs[i].name, name)) {
            if (cursor != nullptr)
                *cursor = i + 1;
            return body_->attrs[i].value;
        }
    }
    return nullptr;
}

const XmlChar* XmlNodeRef::attrValueNamed(const XmlChar* name, int n) const {
    if (body_ == nullptr || name == nullptr || n < 0)
        return nullptr;
    for (int i = 0; i < body_->attrCount; ++i) {
        // The count goes down on name matches alone, because && skips the decrement otherwise.
        // With n = 1 the first match compares 1 with 0 and the second compares 0 and returns.
        if (xmltext::equalsNoCase(body_->attrs[i].name, name) && n-- == 0)
            return body_->attrs[i].value;
    }
    return nullptr;
}

bool XmlNodeRef::hasAttr(const XmlChar* name) const {
    if (body_ == nullptr || name == nullptr)
        return false;
    for (int i = 0; i < body_->attrCount; ++i) {
        if (xmltext::equalsNoCase(body_->attrs[i].name, name))
            return true;
    }
    return false;
}

namespace {

// Gives the content position of item i of a kind, the number that the position parameters take;
// attributes are not counted in it. An index past the end means the last item, so with 3 texts an
// i of 9 finds the third. A negative index, or none of that kind, gives -1.
int orderIndexOf(const XmlNodeBody* b, int kind, int count, int i) {
    if (b == nullptr || i < 0 || count == 0)
        return -1;
    if (i >= count)
        i = count - 1;
    std::int32_t entry = i * 4 + kind;
    int n = contentCount(b);
    for (int p = 0; p < n; ++p) {
        if (orderAt(b, p) == entry)
            return p;
    }
    return -1;
}

} // namespace

int XmlNodeRef::orderIndexOfChild(int i) const {
    return body_ != nullptr ? orderIndexOf(body_, kOrderElement, body_->childCount, i) : -1;
}
int XmlNodeRef::orderIndexOfText(int i) const {
    return body_ != nullptr ? orderIndexOf(body_, kOrderText, body_->textCount, i) : -1;
}
int XmlNodeRef::orderIndexOfRaw(int i) const {
    return body_ != nullptr ? orderIndexOf(body_, kOrderRaw, body_->rawCount, i) : -1;
}

int XmlNodeRef::orderIndexOfChild(const XmlNodeRef& child) const {
    if (body_ == nullptr || child.body_ == nullptr)
        return -1;
    int i = childIndex(body_, child.body_);
    return i < 0 ? -1 : orderIndexOfChild(i);
}

// Compares pointers, not characters: the argument must be the node's own string, as returned by
// textAt or appendText. An equal text stored elsewhere is not found.
int XmlNodeRef::orderIndexOfText(const XmlChar* text) const {
    if (body_ == nullptr || text == nullptr)
        return -1;
    for (int i = 0; i < body_->textCount; ++i) {
        if (body_->texts[i] == text)
            return orderIndexOfText(i);
    }
    return -1;
}

// Also matches the node's own value pointer, not its characters.
int XmlNodeRef::orderIndexOfRaw(const XmlChar* value) const {
    if (body_ == nullptr || value == nullptr)
        return -1;
    for (int i = 0; i < body_->rawCount; ++i) {
        if (body_->raws[i].value == value)
            return orderIndexOfRaw(i);
    }
    return -1;
}

int XmlNodeRef::orderIndexOfChild(const XmlChar* name, int n) const {
    if (body_ == nullptr || name == nullptr)
        return -1;
    // Keeps the latest match, so when there are fewer than n + 1 children of that name the last
    // one is used: with two matches, n = 5 gives the second. No match at all gives -1.
    int last = -1;
    for (int i = 0; i < body_->childCount; ++i) {
        if (xmltext::equalsNoCase(body_->children[i]->name, name)) {
            last = i;
            if (n-- == 0)
                break;
        }
    }
    return last < 0 ? -1 : orderIndexOfChild(last);
}

// Adding.

XmlNodeRef XmlNodeRef::appendChild(const XmlChar* name, bool isDeclaration, int position) {
    if (body_ == nullptr || name == nullptr)
        return {};
    return appendChildOwned(copyOf(name), isDeclaration, position);
}

XmlNodeRef XmlNodeRef::appendChildOwned(XmlChar* name, bool isDeclaration, int position) {
    // The string is the library's from the call on, even when the call is refused, so it is freed
    // here and the caller must not use it again. The other ...Owned operations keep to the same
    // rule.
    if (body_ == nullptr || name == nullptr) {
        xmlFree(name);
        return {};
    }
    XmlNodeBody* child = xmlnode::newBody(xmlarena::threadArena(), name, isDeclaration, body_);
    // insertOrder reads the counts as they were before the new child, so it must come before
    // insertEntry, which raises childCount.
    int index = insertOrder(body_, kOrderElement, position);
    insertEntry(body_, body_->children, body_->childCount, kGrowChildren, index, child);
    ++child->refCount; // one for the children array, one for the returned handle
    return XmlNodeRef(child);
}

XmlAttr XmlNodeRef::appendAttr(const XmlChar* name, const XmlChar* value) {
    if (body_ == nullptr || name == nullptr)
        return {};
    return appendAttrOwned(copyOf(name), copyOf(value));
}

XmlAttr XmlNodeRef::appendAttrOwned(XmlChar* name, XmlChar* value) {
    if (body_ == nullptr || name == nullptr) {
        xmlFree(name);
        xmlFree(value);
        return {};
    }
    // Taken before insertEntry raises the count. Attributes take no part in the content order, and
    // a second one of the same name is added without a check.
    int at = body_->attrCount;
    insertEntry(body_, body_->attrs, body_->attrCount, kGrowAttrs, at, XmlAttrSlot{name, value});
    return {name, value, at};
}

const XmlChar* XmlNodeRef::appendText(const XmlChar* text, int position) {
    if (body_ == nullptr || text == nullptr)
        return nullptr;
    return appendTextOwned(copyOf(text), position);
}

const XmlChar* XmlNodeRef::appendTextOwned(XmlChar* text, int position) {
    if (body_ == nullptr || text == nullptr) {
        xmlFree(text);
        return nullptr;
    }
    int index = insertOrder(body_, kOrderText, position);
    insertEntry(body_, body_->texts, body_->textCount, kGrowTexts, index, text);
    // This is the pointer the node now stores, so it can be passed on to replaceText, removeText
    // or orderIndexOfText, which search by pointer.
    return text;
}

XmlRawSection XmlNodeRef::appendRaw(const XmlChar* value, const XmlChar* opening, const XmlChar* closing,
                                    int position) {
    if (body_ == nullptr || value == nullptr)
        return nullRaw();
    // Just the value is copied. The markers are stored as the pointers given, so they must outlive
    // the node and any deep copy of it.
    return appendRawOwned(copyOf(value), opening, closing, position);
}

XmlRawSection XmlNodeRef::appendRawOwned(XmlChar* value, const XmlChar* opening, const XmlChar* closing,
                                         int position) {
    if (body_ == nullptr || value == nullptr) {
        xmlFree(value);
        return nullRaw();
    }
    XmlRawSection raw{value, opening != nullptr ? opening : xmlnode::cdataOpening(),
                      closing != nullptr ? closing : xmlnode::cdataClosing()};
    int index = insertOrder(body_, kOrderRaw, position);
    insertEntry(body_, body_->raws, body_->rawCount, kGrowRaws, index, raw);
    return raw;
}

XmlNodeRef XmlNodeRef::adoptChild(const XmlNodeRef& node, int position) {
    XmlNodeBody* child = node.body_;
    if (body_ == nullptr || child == nullptr)
        return {};
    // Walks from this node to its root. A node cannot be placed under itself or under one of its
    // own descendants, as that would close a cycle.
    for (const XmlNodeBody* up = body_; up != nullptr; up = up->parent) {
        if (up == child)
            return {};
    }
    if (child->parent != nullptr) {
        // The old parent's reference passes to this node.
        if (child->parent == body_) {
            int old = orderIndexOfChild(node);
            if (position >= 0 && old >= 0 && position >= old)
                --position;
        }
        detach(child);
    } else {
        // A node without a parent has just its handles' references, so the children array needs
        // one more.
        ++child->refCount;
    }
    // Set after detach, which clears the parent field.
    child->parent = body_;
    int index = insertOrder(body_, kOrderElement, position);
    insertEntry(body_, body_->children, body_->childCount, kGrowChildren, index, child);
    return node;
}

// Updating.

void XmlNodeRef::rename(const XmlChar* name) {
    if (body_ == nullptr)
        return;
    // A null name is allowed and leaves the node nameless.
    renameOwned(copyOf(name));
}

void XmlNodeRef::renameOwned(XmlChar* name) {
    if (body_ == nullptr) {
        xmlFree(name);
        return;
    }
    // The node's own name may be handed back; freeing it then would leave the node with a dangling
    // pointer.
    if (body_->name != name)
        xmlFree(body_->name);
    body_->name = name;
}

XmlAttr XmlNodeRef::replaceAttrAt(const XmlChar* value, const XmlChar* newName, int i) {
    if (body_ == nullptr)
        return {};
    return replaceAttrAtOwned(copyOf(value), copyOf(newName), i);
}

// Sets the value and, if newName is given, the name of attribute i. An index past the end appends,
// provided there is a name; a negative one is refused. A null value leaves the attribute without
// one.
XmlAttr XmlNodeRef::replaceAttrAtOwned(XmlChar* value, XmlChar* newName, int i) {
    if (body_ == nullptr || i < 0) {
        xmlFree(value);
        xmlFree(newName);
        return {};
    }
    if (i >= body_->attrCount) {
        if (newName == nullptr) {
            xmlFree(value);
            return {};
        }
        return appendAttrOwned(newName, value);
    }
    XmlAttrSlot& attr = body_->attrs[i];
    if (attr.value != value)
        xmlFree(attr.value);
    attr.value = value;
    if (newName != nullptr && newName != attr.name) {
        // When the text is the same, the old string stays, so pointers to the name that callers
        // already hold remain valid.
        if (sameText(newName, attr.name)) {
            xmlFree(newName);
        } else {
            xmlFree(attr.name);
            attr.name = newName;
        }
    }
    return {attr.name, attr.value, i};
}

XmlAttr XmlNodeRef::replaceAttr(const XmlChar* value, const XmlChar* newName, const XmlChar* oldName) {
    if (body_ == nullptr)
        return {};
    // Value and new name are copied before anything is freed, so they may point into this very
    // node. oldName is used for the search and not taken over.
    return replaceAttrOwned(copyOf(value), copyOf(newName), oldName);
}

XmlAttr XmlNodeRef::replaceAttrOwned(XmlChar* value, XmlChar* newName, const XmlChar* oldName) {
    if (body_ == nullptr) {
        xmlFree(value);
        xmlFree(newName);
        return {};
    }
    // Replaces the first attribute called oldName, ignoring case; further ones of that name are
    // left as they are.
    if (oldName != nullptr) {
        for (int i = 0; i < body_->attrCount; ++i) {
            if (xmltext::equalsNoCase(body_->attrs[i].name, oldName))
                return replaceAttrAtOwned(value, newName, i);
        }
    }
    // Nothing matched, so an attribute is appended under the new name or, without one, under a
    // copy of the old name. Without either there is nothing to call it and the value is freed.
    if (newName == nullptr)
        newName = copyOf(oldName);
    if (newName == nullptr) {
        xmlFree(value);
        return {};
    }
    return appendAttrOwned(newName, value);
}

XmlAttr XmlNodeRef::replaceAttr(const XmlAttr& newAttr, const XmlAttr* oldAttr) {
    if (body_ == nullptr)
        return {};
    return replaceAttrOwned(XmlAttr{copyOf(newAttr.name), copyOf(newAttr.value)}, oldAttr);
}

XmlAttr XmlNodeRef::replaceAttrOwned(const XmlAttr& newAttr, const XmlAttr* oldAttr) {
    // The record's strings are const for readers, but in this form they are handed over, so the
    // node may store or free them.
    auto* value = const_cast<XmlChar*>(newAttr.value);
    auto* newName = const_cast<XmlChar*>(newAttr.name);
    if (oldAttr == nullptr || oldAttr->name == nullptr) {
        if (body_ == nullptr || newName == nullptr) {
            xmlFree(value);
            xmlFree(newName);
            return {};
        }
        return appendAttrOwned(newName, value);
    }
    // Of the old attribute the name alone counts; its value and position are not compared.
    return replaceAttrOwned(value, newName, oldAttr->name);
}

const XmlChar* XmlNodeRef::replaceTextAt(const XmlChar* text, int i) {
    if (body_ == nullptr || text == nullptr)
        return nullptr;
    // The copy is made before the old text is freed, so text may be the very string that is being
    // replaced.
    return replaceTextAtOwned(copyOf(text), i);
}

const XmlChar* XmlNodeRef::replaceTextAtOwned(XmlChar* text, int i) {
    if (body_ == nullptr || text == nullptr) {
        xmlFree(text);
        return nullptr;
    }
    // An index outside the texts on either side appends, unlike replaceAttrAtOwned, which refuses
    // a negative one.
    if (i < 0 || i >= body_->textCount)
        return appendTextOwned(text);
    if (body_->texts[i] != text)
        xmlFree(body_->texts[i]);
    body_->texts[i] = text;
    return text;
}

const XmlChar* XmlNodeRef::replaceText(const XmlChar* text, const XmlChar* oldText) {
    if (body_ == nullptr || text == nullptr)
        return nullptr;
    return replaceTextOwned(copyOf(text), oldText);
}

const XmlChar* XmlNodeRef::replaceTextOwned(XmlChar* text, const XmlChar* oldText) {
    if (body_ == nullptr || text == nullptr) {
        xmlFree(text);
        return nullptr;
    }
    for (int i = 0; i < body_->textCount; ++i) {
        // Matches the stored pointer, not the characters. Without an old text, or when it is not
        // found, the new text is appended.
        if (oldText != nullptr && body_->texts[i] == oldText)
            return replaceTextAtOwned(text, i);
    }
    return appendTextOwned(text);
}

XmlRawSection XmlNodeRef::replaceRawAt(const XmlChar* value, int i) {
    if (body_ == nullptr || value == nullptr)
        return nullRaw();
    return replaceRawAtOwned(copyOf(value), i);
}

XmlRawSection XmlNodeRef::replaceRawAtOwned(XmlChar* value, int i) {
    if (body_ == nullptr || value == nullptr) {
        xmlFree(value);
        return nullRaw();
    }
    if (i < 0 || i >= body_->rawCount)
        return appendRawOwned(value);
    XmlRawSection& raw = body_->raws[i];
    if (raw.value != value)
        xmlFree(raw.value);
    // Only the value changes; the section keeps its markers.
    raw.value = value;
    return raw;
}

XmlRawSection XmlNodeRef::replaceRaw(const XmlChar* value, const XmlChar* oldValue) {
    if (body_ == nullptr || value == nullptr)
        return nullRaw();
    return replaceRawOwned(copyOf(value), oldValue);
}

XmlRawSection XmlNodeRef::replaceRawOwned(XmlChar* value, const XmlChar* oldValue) {
    if (body_ == nullptr || value == nullptr) {
        xmlFree(value);
        return nullRaw();
    }
    for (int i = 0; i < body_->rawCount; ++i) {
        if (oldValue != nullptr && body_->raws[i].value == oldValue)
            return replaceRawAtOwned(value, i);
    }
    return appendRawOwned(value);
}

XmlRawSection XmlNodeRef::replaceRaw(const XmlRawSection& newRaw, const XmlRawSection* oldRaw) {
    if (body_ == nullptr || newRaw.value == nullptr)
        return nullRaw();
    // A shallow copy that keeps the marker pointers and gets its own value, which replaceRawOwned
    // then takes over.
    XmlRawSection copy = newRaw;
    copy.value = copyOf(newRaw.value);
    return replaceRawOwned(copy, oldRaw);
}

XmlRawSection XmlNodeRef::replaceRawOwned(const XmlRawSection& newRaw, const XmlRawSection* oldRaw) {
    auto* value = const_cast<XmlChar*>(newRaw.value);
    if (body_ == nullptr || value == nullptr) {
        xmlFree(value);
        return nullRaw();
    }
    // The old section is found by its value pointer. On a hit it keeps its own markers, and those
    // of the new section are not used.
    if (oldRaw != nullptr && oldRaw->value != nullptr) {
        for (int i = 0; i < body_->rawCount; ++i) {
            if (body_->raws[i].value == oldRaw->value)
                return replaceRawAtOwned(value, i);
        }
    }
    // A miss keeps the markers of the new section (CDATA's where it has none).
    return appendRawOwned(value, newRaw.opening, newRaw.closing);
}

// Removing.

void XmlNodeRef::removeAttrAt(int i) {
    if (body_ == nullptr || i < 0 || i >= body_->attrCount)
        return;
    xmlFree(body_->attrs[i].name);
    xmlFree(body_->attrs[i].value);
    // Later attributes move down one place, so positions in XmlAttr records taken earlier may no
    // longer fit; removeAttr checks for that.
    eraseEntry(body_, body_->attrs, body_->attrCount, kGrowAttrs, i);
}

void XmlNodeRef::removeAttr(const XmlChar* name) {
    if (body_ == nullptr || name == nullptr)
        return;
    for (int i = 0; i < body_->attrCount; ++i) {
        // Removes the first match and stops, so further attributes of the same name remain.
        if (xmltext::equalsNoCase(body_->attrs[i].name, name)) {
            removeAttrAt(i);
            return;
        }
    }
}

void XmlNodeRef::removeAttr(const XmlAttr& attr) {
    if (body_ == nullptr || attr.name == nullptr)
        return;
    // By position when the attribute still stands there; a record made by the caller, or one that moved
    // since, is found by its strings.
    int at = attr.position;
    // Both strings must be the node's own pointers; an attribute that merely reads the same is not
    // removed.
    if (at >= 0 && at < body_->attrCount && body_->attrs[at].name == attr.name &&
        body_->attrs[at].value == attr.value) {
        removeAttrAt(at);
        return;
    }
    for (int i = 0; i < body_->attrCount; ++i) {
        if (body_->attrs[i].name == attr.name && body_->attrs[i].value == attr.value) {
            removeAttrAt(i);
            return;
        }
    }
}

void XmlNodeRef::removeTextAt(int i) {
    if (body_ == nullptr || i < 0 || i >= body_->textCount)
        return;
    xmlFree(body_->texts[i]);
    // The order entry goes before the array entry, since eraseOrder counts on the text still being
    // included in textCount.
    eraseOrder(body_, kOrderText, i);
    eraseEntry(body_, body_->texts, body_->textCount, kGrowTexts, i);
}

void XmlNodeRef::removeText(const XmlChar* text) {
    if (body_ == nullptr || text == nullptr)
        return;
    for (int i = 0; i < body_->textCount; ++i) {
        if (body_->texts[i] == text) {
            removeTextAt(i);
            return;
        }
    }
}

void XmlNodeRef::removeRawAt(int i) {
    if (body_ == nullptr || i < 0 || i >= body_->rawCount)
        return;
    // The value alone is freed, as the node does not own the markers.
    xmlFree(body_->raws[i].value);
    eraseOrder(body_, kOrderRaw, i);
    eraseEntry(body_, body_->raws, body_->rawCount, kGrowRaws, i);
}

void XmlNodeRef::removeRaw(const XmlChar* value) {
    if (body_ == nullptr || value == nullptr)
        return;
    for (int i = 0; i < body_->rawCount; ++i) {
        if (body_->raws[i].value == value) {
            removeRawAt(i);
            return;
        }
    }
}

void XmlNodeRef::removeRaw(const XmlRawSection& raw) {
    // The value pointer identifies the section; the markers are not compared.
    removeRaw(raw.value);
}

void XmlNodeRef::deleteContent() {
    if (body_ == nullptr)
        return;
    if (body_->parent != nullptr) {
        detach(body_);
        // The count cannot reach zero here, so no release is needed.
        --body_->refCount; // the parent's reference; this handle still holds one
    }
    // Every node below is emptied whether or not it is held elsewhere; records that nobody holds any more are
    // freed once the whole subtree is empty.
    std::vector<XmlNodeBody*> pending{body_};
    // Every node below the top, whose parent's reference is still to be dropped. Dropping it at
    // once could free a record that is still waiting in pending to be emptied.
    std::vector<XmlNodeBody*> detached;
    xmlarena::FreeBatch batch;
    while (!pending.empty()) {
        XmlNodeBody* b = pending.back();
        pending.pop_back();
        // Runs before freeContent, which gives up the children array that this loop reads.
        for (int i = 0; i < b->childCount; ++i) {
            XmlNodeBody* child = b->children[i];
            child->parent = nullptr;
            pending.push_back(child);
            detached.push_back(child);
        }
        freeContent(b, batch);
    }
    for (XmlNodeBody* b : detached) {
        // Drops the reference of the former parent. A node that a handle still holds stays as an
        // empty, nameless record without a parent, whereas release would have left it its content.
        if (--b->refCount == 0)
            batch.free(b);
    }
}
