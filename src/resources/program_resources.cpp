// The program's resource table: the typed tables of resource_parts.h, the string table and the embedded
// image files, registered for the program's module.
#include "resources/program_resources.h"

#include "os/res/res.h"
#include "resources/embedded_images.h"
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"

namespace resources {

namespace {

port::res::ResourceName kindOf(ImageKind kind) {
    switch (kind) {
    case ImageKind::bitmap:
        return port::res::ResourceName::fromPointer(RT_BITMAP);
    case ImageKind::icon:
        return port::res::ResourceName::fromPointer(RT_ICON);
    case ImageKind::png:
        break;
    }
    return u"PNG";
}

port::res::ResourceTable build() {
    port::res::ResourceTable table;
    table.dialogs = parts::dialogs();
    table.menus = parts::menus();
    table.menuBars = parts::menuBars();
    table.accelerators = parts::accelerators();
    table.strings = {
        {IDR_MAINFRAME, u"tessarine"},
        {IDS_OPTIONS, u"Options"},
        {IDS_MENU, u"Menu"},
    };
    for (const EmbeddedImage& image : embeddedImages())
        table.raw.push_back({kindOf(image.kind), image.id, {image.bytes, image.bytes + image.size}});
    return table;
}

} // namespace

const port::res::ResourceTable& programResources() {
    static const port::res::ResourceTable table = build();
    return table;
}

bool registerProgramResources() {
    return port::res::registerModule(GetModuleHandleW(nullptr), programResources());
}

} // namespace resources
