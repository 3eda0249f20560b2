#include "provisioning/result_tree.h"

namespace provisioning {

namespace {

bool sameName(const XmlChar* a, const char16_t* b) {
    if (!a)
        return false;
    for (; *a && *b; ++a, ++b) {
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
        if (lower(*a) != lower(*b))
            return false;
    }
    return *a == *b;
}

// The value of the last attribute of that name; none when the element has no such attribute.
const XmlChar* lastAttr(const XmlNodeRef& element, const char16_t* name) {
    const XmlChar* value = nullptr;
    const int count = element.attrCount();
    for (int i = 0; i < count; ++i)
        if (sameName(element.attrNameAt(i), name))
            value = element.attrValueAt(i) ? element.attrValueAt(i) : u"";
    return value;
}

bool isCharacteristic(const XmlNodeRef& element) {
    return sameName(element.name(), u"characteristic");
}

} // namespace

std::u16string resultItemText(const XmlNodeRef& element) {
    const XmlChar* name = element.name();
    if (!name || !name[0])
        return u"#document";
    if (isCharacteristic(element)) {
        if (element.attrCount() > 0 && sameName(element.attrNameAt(0), u"type"))
            return element.attrValueAt(0) ? element.attrValueAt(0) : u"";
        return name;
    }
    if (sameName(name, u"parm")) {
        const XmlChar* parmName = lastAttr(element, u"name");
        const XmlChar* parmValue = lastAttr(element, u"value");
        if (!parmName && !parmValue)
            return name;
        return std::u16string(parmName ? parmName : u"") + u"=" + (parmValue ? parmValue : u"");
    }
    return name;
}

HTREEITEM ResultTree::insertNodeItem(const XmlNodeRef& element, HTREEITEM parent) {
    if (!remembered) {
        remembered = true;
        rememberedParent = parent;
    }
    if (isCharacteristic(element)) {
        // A parent opens once a second characteristic arrives under it straight after the first.
        if (parent == rememberedParent) {
            if (parent && filling)
                toExpand.push_back(parent);
            else if (parent)
                Expand(parent, TVE_EXPAND);
        } else {
            rememberedParent = parent;
        }
    }
    const std::u16string text = resultItemText(element);
    return InsertItem(text.c_str(), parent ? parent : TVI_ROOT, TVI_LAST);
}

void ResultTree::insertBranch(const XmlNodeRef& element, HTREEITEM parent) {
    if (element.isNull())
        return;
    HTREEITEM item = insertNodeItem(element, parent);
    const int count = element.childCount();
    for (int i = 0; i < count; ++i)
        insertBranch(element.childAt(i), item);
}

// The parents that the rule opens are opened once the whole tree is in: the same items end up open, and the
// tree does not lay out its shown rows again for every item inserted below an open parent.
void ResultTree::fillResultTree(const XmlNodeRef& document) {
    DeleteAllItems();
    filling = true;
    toExpand.clear();
    insertBranch(document, nullptr);
    filling = false;
    for (HTREEITEM item : toExpand)
        Expand(item, TVE_EXPAND);
    toExpand.clear();
    if (HTREEITEM first = GetRootItem())
        Expand(first, TVE_EXPAND);
}

} // namespace provisioning
