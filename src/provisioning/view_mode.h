// ViewMode: the presentation modes of a query's answer, and the "View mode" menu items that pick them.
#pragma once

#include "os/kernel/types.h"
#include "resources/resource_ids.h"

#include <array>

namespace provisioning {

enum class ViewMode { TreeView, ListView, HtmlView };

struct ViewModeItem {
    ViewMode mode;
    LPCWSTR text;
    UINT command;
};

// In menu order, which is also the order of the modes' values.
inline constexpr std::array<ViewModeItem, 3> kViewModeItems{{
    {ViewMode::TreeView, u"&TreeView", resources::ID_VIEW_TREE},
    {ViewMode::ListView, u"&ListView", resources::ID_VIEW_LIST},
    {ViewMode::HtmlView, u"&HtmlView", resources::ID_VIEW_HTML},
}};

} // namespace provisioning
