// decodeReferences on a run that is not NUL-terminated: it must read only the given length, and either fail
// as a whole or give a text no longer than the run.
#include "xml/xml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t n = size / 2;
    // An exactly sized copy lets AddressSanitizer catch any read past the run.
    auto run = std::make_unique<char16_t[]>(n == 0 ? 1 : n);
    for (std::size_t i = 0; i < n; ++i)
        run[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    XmlParseCursor cursor(u"");
    XmlChar* decoded = decodeReferences(run.get(), static_cast<int>(n), cursor);
    if ((decoded == nullptr) != (cursor.code == XmlErrUnknownCharacterEntity))
        std::abort();
    if (decoded != nullptr && std::char_traits<char16_t>::length(decoded) > n)
        std::abort();
    xmlFree(decoded);
    return 0;
}
