// Choosing the decoder by signature (image_decoder.h).
#include "os/services/imaging/image_decoder.h"

#include <cstring>
#include <new>

namespace port::imaging {

// Recognises PNG or GIF data by its leading bytes and passes it to the matching decoder; the size
// limit for images is tested here as well.
bool acceptableSize(std::uint64_t width, std::uint64_t height) {
    // Bounding each side first keeps the 64-bit product from wrapping. 4096 x 4096 is exactly the
    // limit and passes.
    return width != 0 && height != 0 && width <= kMaxImagePixels && height <= kMaxImagePixels &&
           width * height <= kMaxImagePixels;
}

HRESULT decodeImage(const std::uint8_t* data, std::size_t size, DecodedImage* out) {
    static constexpr std::uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!data)
        return E_INVALIDARG;
    try {
        // The length test must precede memcmp, which would otherwise read past short input.
        if (size >= sizeof pngSignature && std::memcmp(data, pngSignature, sizeof pngSignature) == 0)
            return decodePng(data, size, out);
        if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
            return decodeGif(data, size, out);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return IMGERR_CODECNOTFOUND;
}

} // namespace port::imaging
