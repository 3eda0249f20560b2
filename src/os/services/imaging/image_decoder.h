// Decoding of the compressed formats into the factory's canonical pixels: PNG through libpng, the first
// frame of a GIF through giflib. Both decoders read from memory only, refuse images above kMaxImagePixels
// before taking pixel memory, and report corrupt or truncated input as E_FAIL.
#pragma once

#include "os/services/imaging/imaging.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace port::imaging {

// Pixels in the canonical form, 0xAARRGGBB with straight alpha, rows top-down without padding.
struct Canvas {
    UINT width = 0;
    UINT height = 0;
    std::vector<std::uint32_t> pixels;
};

// What a decoder learned about an image besides its pixels.
struct DecodedImage {
    std::shared_ptr<const Canvas> canvas;
    GUID rawFormat{};
    PixelFormatID nativeFormat = PixelFormatUndefined;
    UINT flags = ImageFlagsNone;
    double xdpi = 96.0;
    double ydpi = 96.0;
};

// True when width x height is within kMaxImagePixels (and neither is zero).
[[nodiscard]] bool acceptableSize(std::uint64_t width, std::uint64_t height);

[[nodiscard]] HRESULT decodePng(const std::uint8_t* data, std::size_t size, DecodedImage* out);
[[nodiscard]] HRESULT decodeGif(const std::uint8_t* data, std::size_t size, DecodedImage* out);

// Picks the decoder by the data's signature; IMGERR_CODECNOTFOUND when neither format's signature is there.
// Never throws: a failed allocation is E_OUTOFMEMORY.
[[nodiscard]] HRESULT decodeImage(const std::uint8_t* data, std::size_t size, DecodedImage* out);

} // namespace port::imaging
