// ResultTree: the tree presentation of an answer, one text-only item per element. A characteristic shows its
// type, a parm "name=value", any other element its name.
#pragma once

#include "ui/controls.h"
#include "xml/xml_node.h"

#include <string>
#include <vector>

namespace provisioning {

// The text of an element's item. A parm that lacks one of its two attributes shows that side empty ("A=",
// "=1", as the device reads a missing value as ""); a parm with neither shows "parm", since "=" would say
// nothing. The nameless node that holds several top-level items of a parse shows "#document".
std::u16string resultItemText(const XmlNodeRef& element);

class ResultTree : public ui::CTreeViewCtrl {
public:
    // Empties the tree and shows the document's elements, the first top-level item expanded.
    void fillResultTree(const XmlNodeRef& document);
    // The element's item as the last child of `parent` (the top level when null).
    HTREEITEM insertNodeItem(const XmlNodeRef& element, HTREEITEM parent);

private:
    void insertBranch(const XmlNodeRef& element, HTREEITEM parent);

    // The parent item that the expansion rule remembers: set once, by the very first item ever inserted,
    // then moved by every characteristic that arrives under another parent.
    bool remembered = false;
    HTREEITEM rememberedParent = nullptr;
    // While a fill runs, the parents to open at its end.
    bool filling = false;
    std::vector<HTREEITEM> toExpand;
};

} // namespace provisioning
