// Arbitrary bytes read as a resource image: as a BMP (file or bare DIB) and as an ICO file with each of its
// entries decoded and scaled to the icon sizes. Every path must refuse bad data without reading outside it.
#include "os/res/image_decode.h"

#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const BYTE> bytes(data, size);
    port::res::DecodedImage image;
    if (port::res::decodeBitmap(bytes, image))
        (void)port::res::scaleImage(image, 16, 16);

    std::vector<port::res::IconEntry> entries;
    if (port::res::readIconDirectory(bytes, entries)) {
        for (const auto& entry : entries) {
            port::res::DecodedImage icon;
            if (port::res::decodeIconImage(entry.image, icon))
                (void)port::res::scaleImage(icon, 32, 32);
        }
        (void)port::res::chooseIconEntry(entries, 32, 32);
    }
    return 0;
}
