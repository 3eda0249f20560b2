// Encoding of pixels as PNG through libpng: the one PNG writer of the program (screenshots and the images
// that tests leave beside their output use it too), so that libpng stays inside the imaging component.
#pragma once

#include "os/services/imaging/imaging.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace port::imaging {

// Encodes width x height pixels of the form 0x??RRGGBB (the top byte is not read), rows top-down `stride`
// pixels apart, as an 8-bit RGB PNG without interlacing, with libpng's default compression and filters, and
// appends the file's bytes to `out`, which a failure leaves as it was. E_INVALIDARG for a null pointer, a
// stride below the width or a size that the factory would not decode (acceptableSize); E_OUTOFMEMORY when
// memory runs out. Never throws.
[[nodiscard]] HRESULT encodePngRgb(const std::uint32_t* pixels, UINT width, UINT height, std::size_t stride,
                                   std::vector<std::uint8_t>* out);

} // namespace port::imaging
