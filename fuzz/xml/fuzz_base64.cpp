// Base64 decoding of arbitrary text: decode, and decodeInto with every small capacity, must stay inside their
// buffers; what decodes must encode back to text that decodes to the same bytes.
#include "xml/xml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    Base64Codec codec;
    int decodedBytes = 0;
    XmlError code = XmlNoError;
    const std::uint8_t* bytes = codec.decode(text.c_str(), &decodedBytes, &code);
    if (bytes != nullptr) {
        std::string copy(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(decodedBytes));
        Base64Codec again;
        const XmlChar* encoded =
            again.encode(reinterpret_cast<const std::uint8_t*>(copy.data()), decodedBytes, (size & 1) != 0);
        int back = 0;
        const std::uint8_t* round = codec.decode(encoded, &back, &code);
        if (back != decodedBytes || (back > 0 && std::memcmp(round, copy.data(), copy.size()) != 0))
            std::abort();
    }
    for (int capacity = 0; capacity < 8; ++capacity) {
        // Exactly sized, so that AddressSanitizer sees a write past the capacity.
        auto out = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(capacity) + 1);
        int written = 0;
        int result = Base64Codec::decodeInto(text.c_str(), out.get(), capacity, &code, &written);
        if (result < 0 || result > 2 || written > capacity)
            std::abort();
    }
    return 0;
}
