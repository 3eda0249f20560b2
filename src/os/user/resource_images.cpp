// Image resources into GDI objects: LoadBitmapW (a device bitmap in the display's RGB 565 format),
// LoadIconW (the module's shared icon at the system's icon size), LoadImageW (IMAGE_BITMAP and IMAGE_ICON
// with sizes, LR_DEFAULTSIZE, LR_SHARED).
#include "os/gdi/gdi.h"
#include "os/gdi/icon.h"
#include "os/gdi/raster/raster.h"
#include "os/kernel/kernel.h"
#include "os/res/image_decode.h"
#include "os/res/module.h"
#include "os/user/resources.h"
#include "os/user/user.h"

using namespace port::res;
using namespace port::res::detail;

namespace {

HBITMAP deviceBitmap(const DecodedImage& image) {
    // 16-bit rows of CreateBitmap are WORD-aligned, so a row is exactly its pixels.
    std::vector<std::uint16_t> bits(image.pixels.size());
    for (std::size_t i = 0; i < bits.size(); ++i)
        bits[i] = port::gdi::raster::pack565(image.pixels[i]);
    return CreateBitmap(image.width, image.height, 1, 16, bits.data());
}

HICON iconFrom(const DecodedImage& image) {
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), image.width, -image.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!colour)
        return nullptr;
    auto* out = static_cast<std::uint32_t*>(bits);
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        out[i] = image.hasAlpha ? image.pixels[i] : (image.pixels[i] & 0x00FFFFFF);
    const std::size_t maskStride = static_cast<std::size_t>((image.width + 15) / 16) * 2;
    std::vector<BYTE> maskBits(maskStride * static_cast<std::size_t>(image.height), 0);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (image.mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                           static_cast<std::size_t>(x)])
                maskBits[static_cast<std::size_t>(y) * maskStride + static_cast<std::size_t>(x >> 3)] |=
                    static_cast<BYTE>(0x80 >> (x & 7));
    HBITMAP mask = CreateBitmap(image.width, image.height, 1, 1, maskBits.data());
    HICON icon = nullptr;
    if (mask) {
        ICONINFO ii{TRUE, 0, 0, mask, colour};
        icon = CreateIconIndirect(&ii);
        DeleteObject(mask);
    }
    DeleteObject(colour);
    return icon;
}

// A shared icon as its module keeps it: destroyed when the module drops it, unless its caller destroyed it
// already against the rules (then `icon` is cleared first, as its handle may since name another icon).
struct HeldIcon {
    HICON icon = nullptr;
    HeldIcon(const HeldIcon&) = delete;
    HeldIcon& operator=(const HeldIcon&) = delete;
    explicit HeldIcon(HICON i) : icon(i) {}
    ~HeldIcon() {
        if (icon)
            DestroyIcon(icon);
    }
};

std::shared_ptr<void> holder(HICON icon) {
    return std::make_shared<HeldIcon>(icon);
}

HICON& iconOf(const std::shared_ptr<void>& held) {
    return static_cast<HeldIcon*>(held.get())->icon;
}

// The raw bytes of a bitmap or icon resource, with the module that keeps them alive.
struct Found {
    std::shared_ptr<Module> module;
    const ResourceEntry* entry = nullptr;
};

Found findImage(HINSTANCE instance, LPCWSTR name, WORD kind) {
    // A null instance asks for the platform's own images, of which the port has none.
    if (!instance) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return {};
    }
    Found f{moduleFor(instance), nullptr};
    if (f.module)
        f.entry = findEntry(*f.module, kind, ResourceName::fromPointer(name));
    return f;
}

HBITMAP loadBitmap(HINSTANCE instance, LPCWSTR name, int cx, int cy) {
    Found f = findImage(instance, name, kindBitmap);
    if (!f.entry)
        return nullptr;
    DecodedImage image;
    if (!decodeBitmap(*f.entry->bytes, image)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    if (cx || cy)
        image = scaleImage(image, cx ? cx : image.width, cy ? cy : image.height);
    return deviceBitmap(image);
}

HICON loadIcon(HINSTANCE instance, LPCWSTR name, int cx, int cy, bool shared) {
    Found f = findImage(instance, name, kindIcon);
    if (!f.entry)
        return nullptr;
    std::vector<IconEntry> entries;
    if (!readIconDirectory(*f.entry->bytes, entries)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    const int chosen = chooseIconEntry(entries, cx ? cx : GetSystemMetrics(SM_CXICON),
                                       cy ? cy : GetSystemMetrics(SM_CYICON));
    const IconEntry& e = entries[static_cast<std::size_t>(chosen)];
    const int width = cx ? cx : e.width;
    const int height = cy ? cy : e.height;
    const SharedIconKey key{static_cast<std::size_t>(f.entry - f.module->entries.data()), width, height};
    if (shared) {
        std::lock_guard lock(f.module->iconMutex);
        auto it = f.module->sharedIcons.find(key);
        // A caller that destroyed a shared icon against the rules gets a fresh one rather than a stale
        // handle.
        port::gdi::IconImage probe;
        if (it != f.module->sharedIcons.end() && port::gdi::iconImage(iconOf(it->second), probe))
            return iconOf(it->second);
    }
    DecodedImage image;
    if (!decodeIconImage(e.image, image)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    HICON icon = iconFrom(scaleImage(image, width, height));
    if (!icon || !shared)
        return icon;
    std::lock_guard lock(f.module->iconMutex);
    auto [it, inserted] = f.module->sharedIcons.try_emplace(key);
    if (inserted) {
        it->second = holder(icon);
    } else {
        // Another thread made the same icon meanwhile; one shared handle is kept.
        port::gdi::IconImage probe;
        if (port::gdi::iconImage(iconOf(it->second), probe)) {
            DestroyIcon(icon);
            return iconOf(it->second);
        }
        iconOf(it->second) = nullptr;
        it->second = holder(icon);
    }
    return icon;
}

} // namespace

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    if ((flags & ~(LR_DEFAULTSIZE | LR_SHARED)) || type == IMAGE_CURSOR) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (cx < 0 || cy < 0 || cx > maxImageSide || cy > maxImageSide ||
        static_cast<std::int64_t>(cx) * cy > maxImagePixels) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    switch (type) {
    case IMAGE_BITMAP:
        return loadBitmap(instance, name, cx, cy);
    case IMAGE_ICON:
        if (flags & LR_DEFAULTSIZE) {
            if (!cx)
                cx = GetSystemMetrics(SM_CXICON);
            if (!cy)
                cy = GetSystemMetrics(SM_CYICON);
        }
        return loadIcon(instance, name, cx, cy, (flags & LR_SHARED) != 0);
    default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    return loadBitmap(instance, name, 0, 0);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}
