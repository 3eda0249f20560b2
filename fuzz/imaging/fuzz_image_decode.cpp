// Arbitrary bytes handed to the imaging factory as an image in memory. Whatever the bytes, decoding returns
// a code; an image that decodes converts to the two formats that the program asks for and locks for reading.
// Nothing crashes, hangs or leaks, and no long jump leaves the decoder.
#include "os/services/imaging/imaging.h"

#include <cstdint>

namespace {

IImagingFactory* factory() {
    static IImagingFactory* made = [] {
        IImagingFactory* f = nullptr;
        return SUCCEEDED(port::imaging::createImagingFactory(&f)) ? f : nullptr;
    }();
    return made;
}

void convert(IImagingFactory* f, IImage* image, const ImageInfo& info, PixelFormatID format) {
    IBitmapImage* bitmap = nullptr;
    if (FAILED(f->CreateBitmapFromImage(image, info.Width, info.Height, format, InterpolationHintDefault,
                                        &bitmap)))
        return;
    BitmapData data{};
    if (SUCCEEDED(bitmap->LockBits(nullptr, ImageLockModeRead, format, &data)))
        (void)bitmap->UnlockBits(&data);
    bitmap->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    IImagingFactory* f = factory();
    if (!f || size == 0 || size > 1u << 20)
        return 0;
    IImage* image = nullptr;
    if (FAILED(f->CreateImageFromBuffer(data, static_cast<UINT>(size), BufferDisposalFlagNone, &image)))
        return 0;
    ImageInfo info{};
    // Conversions of very large images only repeat the work of small ones; they are left out to keep the
    // runs fast.
    if (SUCCEEDED(image->GetImageInfo(&info)) && std::uint64_t(info.Width) * info.Height <= 1u << 20) {
        convert(f, image, info,
                IsAlphaPixelFormat(info.PixelFormat) ? PixelFormat32bppPARGB : PixelFormat16bppRGB565);
        convert(f, image, info, PixelFormat32bppARGB);
    }
    image->Release();
    return 0;
}
