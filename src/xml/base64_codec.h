// Base64 for binary data carried in XML text: encoding (optionally in lines of 72 characters) and decoding
// with the library's result codes (17 and 19 are warnings, 18 and 20 errors).
#pragma once

#include "xml/xml_types.h"

#include <cstdint>

class Base64Codec {
public:
    Base64Codec() = default;
    Base64Codec(const Base64Codec&) = delete;
    Base64Codec& operator=(const Base64Codec&) = delete;
    ~Base64Codec();

    // Characters that encode writes, the terminator included; 0 when that many do not fit an int (above about
    // 1.6 GB of input), a length that encode refuses.
    [[nodiscard]] static int encodedLength(int byteCount, bool formatted);
    // The text of byteCount bytes, valid until the next call on this codec; none when the text would be
    // longer than an int counts (encodedLength 0) or its buffer cannot be had.
    [[nodiscard]] const XmlChar* encode(const std::uint8_t* bytes, int byteCount, bool formatted);

    // Bytes that text decodes to; sets code to 0, 17 (length not a multiple of 4) or 18 (illegal character).
    [[nodiscard]] static int decodedSize(const XmlChar* text, XmlError* code = nullptr);
    // Decodes into destination (capacity bytes): 0 failed, 1 done with warning 19 (truncated), 2 done. When
    // written is given it receives the number of bytes stored.
    [[nodiscard]] static int decodeInto(const XmlChar* text, std::uint8_t* destination, int capacity,
                                        XmlError* code = nullptr, int* written = nullptr);
    // The bytes of text, valid until the next call on this codec; none on failure or for no bytes. size
    // receives the number of bytes decoded.
    [[nodiscard]] const std::uint8_t* decode(const XmlChar* text, int* size = nullptr,
                                             XmlError* code = nullptr);

private:
    void reserve(std::size_t bytes);

    void* buffer_ = nullptr;
    std::size_t capacity_ = 0;
};
