// Basic types of the XML document library: its character type, result codes with their fixed messages, the
// parse report, the process-wide options and the version text. The library stands on the standard library
// alone, so it defines its own UTF-16 character type rather than borrowing the port's.
#pragma once

#include <cstdint>

using XmlChar = char16_t;

// Result codes. 1, 2, 17 and 19 are warnings; every other non-zero code is an error.
enum XmlError : int {
    XmlNoError = 0,
    XmlWarnUnmatchedEndTag = 1,
    XmlWarnNoXmlTag = 2,
    XmlErrNoXmlData = 3,
    XmlErrMissingStartTagName = 4,
    XmlErrMissingEndTagName = 5,
    XmlErrUnmatchedEndTag = 6,
    XmlErrUnmatchedClearTagEnd = 7,
    XmlErrUnexpectedToken = 8,
    XmlErrNoElements = 9,
    XmlErrFileNotFound = 10,
    XmlErrFirstTagNotFound = 11,
    XmlErrUnknownCharacterEntity = 12,
    XmlErrCharCodeAbove255 = 13,
    XmlErrConversion = 14,
    XmlErrCannotOpenForWriting = 15,
    XmlErrCannotWriteIntoFile = 16,
    XmlWarnBase64Length = 17,
    XmlErrBase64IllegalCharacter = 18,
    XmlWarnBase64Truncated = 19,
    XmlErrBase64BufferTooSmall = 20,
    XmlErrNestingTooDeep = 21,
};

// The constant message of a code; "Unknown" for a code outside the table.
[[nodiscard]] const XmlChar* xmlErrorText(int code);
// Whether a code is one of the warnings (parsing or decoding went on and produced a result).
[[nodiscard]] bool xmlIsWarning(int code);

// Where a parse ended: code, and a 1-based line and column (UTF-16 units); 0 and 0 where no position applies.
struct XmlParseReport {
    XmlError code = XmlNoError;
    int line = 0;
    int column = 0;
};

// The process-wide options, read by the parser, the writer and the file reader. They are kept as one atomic
// word, so that any thread may change them while others parse: each parse, write or file decoding takes one
// snapshot when it starts (xmlOptions) and works with that throughout, and nothing it reads is written
// meanwhile.
struct XmlOptions {
    int characterEncoding = 1; // encoding of 8-bit files: 1 = UTF-8, anything else = the ANSI code page
    bool guessWideText = true;
    bool dropWhitespace = true;
    bool mergeTextAcrossComments = true;
};

// Sets the three flags always and the encoding only when it is non-zero, all at once.
void setXmlOptions(int characterEncoding, bool guessWideText, bool dropWhitespace,
                   bool mergeTextAcrossComments);
// A consistent snapshot of the options.
[[nodiscard]] XmlOptions xmlOptions();

[[nodiscard]] const XmlChar* xmlVersion();

// Deepest element nesting the parser follows; a deeper document stops with XmlErrNestingTooDeep so that
// hostile input cannot exhaust the stack of the recursive parser. Real documents stay far below it.
inline constexpr int kXmlMaxNestingDepth = 512;
