// What tessarine-device reads: files and standard input as bytes, and provisioning documents decoded from
// those bytes exactly (UTF-8, UTF-16 with a byte-order mark, a declared single-byte encoding, or the binary
// WBXML form), never with characters replaced.
#pragma once

#include <string>

namespace tool {

// The name of an input for messages: the file name, or "standard input" for "-".
std::string inputName(const std::string& name);

// Reads a whole file ("-": standard input). False with a short reason ("no such file", "is a folder",
// "permission denied", "larger than 256 MiB" ...).
bool readInput(const std::string& name, std::string* bytes, std::string* reason);

// The document's text for the configuration service. False with a reason that names the line where the
// bytes are not the text they claim to be, or a NUL character, or an encoding that is not read.
bool decodeDocument(const std::string& bytes, std::u16string* text, std::string* reason);

} // namespace tool
