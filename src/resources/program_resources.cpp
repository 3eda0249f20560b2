// The program's resource table: the typed tables of resource_parts.h, the string table and the embedded
// image files (of each image, the artwork drawn for the density nearest the screen's), registered for the
// program's module.
#include "resources/program_resources.h"

#include "os/backend/screen.h"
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

// Of the densities that image `id` is drawn for, the one whose icons come closest to the screen's: a 32-pixel
// icon of a 96-dpi screen is dpX(32) pixels here. A tie goes to the denser artwork, which shrinks better than
// the other grows.
int artworkDensity(ImageKind kind, unsigned id) {
    const int wanted = port::dpX(32);
    int best = 0;
    for (const EmbeddedImage& image : embeddedImages()) {
        if (image.kind != kind || image.id != id)
            continue;
        const int size = 32 * image.dpi / 96;
        const int bestSize = 32 * best / 96;
        const int distance = size > wanted ? size - wanted : wanted - size;
        const int bestDistance = bestSize > wanted ? bestSize - wanted : wanted - bestSize;
        if (best == 0 || distance < bestDistance || (distance == bestDistance && image.dpi > best))
            best = image.dpi;
    }
    return best;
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
        if (image.dpi == artworkDensity(image.kind, image.id))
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
