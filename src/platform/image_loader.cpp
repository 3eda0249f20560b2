#include "platform/image_loader.h"

#include "os/services/com.h"
#include "os/services/imaging/imaging.h"
#include "os/user/resources.h"

#include <cstring>
#include <vector>

namespace {

// Releases a component-model object when it goes out of scope.
template <class T> struct Released {
    T* object = nullptr;
    ~Released() {
        if (object)
            object->Release();
    }
};

constexpr LONG kPixelsPerMetre = 11811;

// A top-down 32-bit section with the alpha bit-field layout, filled from the locked pixels row by row.
HBITMAP sectionFrom(const BitmapData& data) {
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[4];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = static_cast<LONG>(data.Width);
    info.header.biHeight = -static_cast<LONG>(data.Height);
    info.header.biPlanes = 1;
    info.header.biBitCount = 32;
    info.header.biCompression = BI_ALPHABITFIELDS;
    info.header.biXPelsPerMeter = kPixelsPerMetre;
    info.header.biYPelsPerMeter = kPixelsPerMetre;
    info.masks[0] = 0x00FF0000;
    info.masks[1] = 0x0000FF00;
    info.masks[2] = 0x000000FF;
    info.masks[3] = 0xFF000000;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                      &bits, nullptr, 0);
    if (!bitmap || !bits)
        return bitmap;
    const std::size_t row = static_cast<std::size_t>(data.Width) * 4;
    for (UINT y = 0; y < data.Height; ++y)
        std::memcpy(static_cast<BYTE*>(bits) + y * row,
                    static_cast<const BYTE*>(data.Scan0) + y * data.Stride, row);
    return bitmap;
}

// A 16-bit device bitmap from the locked 565 pixels. The lock's rows are padded to four bytes, a bitmap's to
// two, so the rows are packed first: copying the lock as it is would skew every image of odd width.
HBITMAP deviceBitmapFrom(const BitmapData& data) {
    const std::size_t row = static_cast<std::size_t>(data.Width) * 2;
    std::vector<BYTE> packed(row * data.Height);
    for (UINT y = 0; y < data.Height; ++y)
        std::memcpy(packed.data() + y * row, static_cast<const BYTE*>(data.Scan0) + y * data.Stride, row);
    return CreateBitmap(static_cast<int>(data.Width), static_cast<int>(data.Height), 1, 16, packed.data());
}

} // namespace

ImageLoader& ImageLoader::Instance() {
    static ImageLoader* loader = [] {
        auto* l = new ImageLoader();
        l->Prepare();
        return l;
    }();
    return *loader;
}

bool ImageLoader::Prepare() {
    if (available)
        return true;
    (void)CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    void* object = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                                   &object)) &&
        object) {
        factory = static_cast<IImagingFactory*>(object);
        available = true;
    }
    return available;
}

HBITMAP ImageLoader::Load(LPCWSTR source) {
    if (!available)
        return nullptr;
    if (IS_INTRESOURCE(source))
        return loadResource(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(source)));
    Released<IImage> image;
    if (FAILED(factory->CreateImageFromFile(source, &image.object)) || !image.object)
        return nullptr;
    return convert(image.object);
}

HBITMAP ImageLoader::loadResource(WORD id) {
    HMODULE module = GetModuleHandleW(nullptr);
    LPCWSTR name = MAKEINTRESOURCEW(id);
    if (FindResourceW(module, name, RT_BITMAP))
        return LoadBitmapW(module, name);
    if (FindResourceW(module, name, RT_ICON)) {
        // The icon loader gives an icon, shared by every caller; what the views need is a bitmap of their
        // own, so the icon's colour image (a copy that the caller owns) stands for it.
        ICONINFO info{};
        if (!GetIconInfo(LoadIconW(module, name), &info))
            return nullptr;
        if (info.hbmMask)
            DeleteObject(info.hbmMask);
        return info.hbmColor;
    }
    for (LPCWSTR kind : {u"GIF", u"PNG"}) {
        HRSRC resource = FindResourceW(module, name, kind);
        if (!resource)
            continue;
        HGLOBAL data = LoadResource(module, resource);
        const void* bytes = data ? LockResource(data) : nullptr;
        const DWORD size = SizeofResource(module, resource);
        if (!bytes || size == 0)
            return nullptr;
        // The module keeps the bytes: the factory must not free them.
        Released<IImage> image;
        if (FAILED(factory->CreateImageFromBuffer(bytes, size, BufferDisposalFlagNone, &image.object)) ||
            !image.object)
            return nullptr;
        return convert(image.object);
    }
    return nullptr;
}

HBITMAP ImageLoader::convert(IImage* image) {
    ImageInfo info{};
    if (FAILED(image->GetImageInfo(&info)))
        return nullptr;
    const bool alpha = (info.PixelFormat & PixelFormatAlpha) != 0;
    const PixelFormatID format = alpha ? PixelFormat32bppPARGB : PixelFormat16bppRGB565;
    Released<IBitmapImage> bitmap;
    if (FAILED(factory->CreateBitmapFromImage(image, info.Width, info.Height, format,
                                              InterpolationHintDefault, &bitmap.object)) ||
        !bitmap.object)
        return nullptr;
    RECT whole{0, 0, static_cast<LONG>(info.Width), static_cast<LONG>(info.Height)};
    BitmapData data{};
    if (FAILED(bitmap.object->LockBits(&whole, ImageLockModeRead, format, &data)))
        return nullptr;
    HBITMAP result = alpha ? sectionFrom(data) : deviceBitmapFrom(data);
    bitmap.object->UnlockBits(&data);
    return result;
}

void ImageLoader::FillVerticalGradient(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom) {
    auto vertex = [](LONG x, LONG y, COLORREF c) {
        return TRIVERTEX{x,
                         y,
                         static_cast<COLOR16>(GetRValue(c) << 8),
                         static_cast<COLOR16>(GetGValue(c) << 8),
                         static_cast<COLOR16>(GetBValue(c) << 8),
                         0};
    };
    gradientVertices[0] = vertex(rect.left, rect.top, top);
    gradientVertices[1] = vertex(rect.right, rect.bottom, bottom);
    gradientRect = GRADIENT_RECT{0, 1};
    GradientFill(dc, gradientVertices, 2, &gradientRect, 1, GRADIENT_FILL_RECT_V);
}
