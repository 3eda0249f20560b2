// Reading XML files: the UTF-16 test, the decoding of a file's bytes into the parser's text, and the message
// that openFileOrExit prints. loadFile, openFileOrExit and saveFile themselves are XmlNodeRef's.
#pragma once

#include "xml/xml_types.h"

#include <cstddef>
#include <string>

// Whether bytes look like UTF-16LE text: a byte-order mark, mostly units below 256, or any zero unit among
// the first 256.
[[nodiscard]] bool looksLikeWideText(const void* bytes, std::size_t byteCount);

// Decodes the bytes of a file as loadFile does under the current options: UTF-16LE (its byte-order mark
// dropped), or 8-bit text (a UTF-8 byte-order mark dropped) converted from UTF-8 or the ANSI code page
// (Windows-1252). Returns XmlNoError, or XmlErrConversion for malformed UTF-8.
[[nodiscard]] XmlError decodeXmlFileBytes(const void* bytes, std::size_t byteCount, std::u16string& text);

// The message that openFileOrExit prints for a report, at most 2000 characters.
[[nodiscard]] std::string xmlOpenFileMessage(const XmlChar* path, const XmlParseReport& report,
                                             const XmlChar* rootName);

// UTF-16 form of UTF-8 text, strictly: false (and nothing) for malformed UTF-8.
[[nodiscard]] bool xmlUtf8ToWide(const char* text, std::size_t length, std::u16string& wide);

// UTF-8 form of a wide path, as the host's file functions take it (malformed UTF-16 becomes U+FFFD).
[[nodiscard]] std::string xmlPathToUtf8(const XmlChar* path);
