// Arbitrary bytes read as the desktop's type database (the magic file, and as text the globs and icon
// files), then typed against themselves: the readers never crash, hang or read outside their input.
#include "os/shell/fileicons_mime.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string header("MIME-Magic\0\n", 12);
    // Most inputs get the magic file's header so that the rules themselves are explored.
    std::string magic = size > 0 && (data[0] & 1) ? header : std::string();
    magic.append(reinterpret_cast<const char*>(data), size);
    port::shell::MimeDatabase db;
    db.loadMagic(std::span(reinterpret_cast<const std::uint8_t*>(magic.data()), magic.size()));
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    db.loadGlobs(text);
    db.loadIcons(text, true);
    (void)db.typeOfData(std::span(data, size));
    (void)db.typeOfName(text.substr(0, 64));
    (void)db.iconNames(std::string(text.substr(0, 64)));
    return 0;
}
