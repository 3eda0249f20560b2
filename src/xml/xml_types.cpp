// Result-code messages, the options record and the version text.
#include "xml/xml_types.h"

namespace {

XmlOptions gOptions;

constexpr const XmlChar* kMessages[] = {
    u"No error",
    u"Warning: Unmatched end tag",
    u"Warning: No XML tag found",
    u"Error: No XML data",
    u"Error: Missing start tag name",
    u"Error: Missing end tag name",
    u"Error: Unmatched end tag",
    u"Error: Unmatched clear tag end",
    u"Error: Unexpected token found",
    u"Error: No elements found",
    u"Error: File not found",
    u"Error: First Tag not found",
    u"Error: Unknown character entity",
    u"Error: Character code above 255 is forbidden in MultiByte char mode.",
    u"Error: unable to convert between WideChar and MultiByte chars",
    u"Error: unable to open file for writing",
    u"Error: cannot write into file",
    u"Warning: Base64-string length is not a multiple of 4",
    u"Error: Base64-string contains an illegal character",
    u"Warning: Base64-string is truncated",
    u"Error: Base64 decode output buffer is too small",
    u"Error: Element nesting too deep",
};

} // namespace

const XmlChar* xmlErrorText(int code) {
    if (code < 0 || code >= static_cast<int>(sizeof(kMessages) / sizeof(kMessages[0])))
        return u"Unknown";
    return kMessages[code];
}

bool xmlIsWarning(int code) {
    return code == XmlWarnUnmatchedEndTag || code == XmlWarnNoXmlTag || code == XmlWarnBase64Length ||
           code == XmlWarnBase64Truncated;
}

void setXmlOptions(int characterEncoding, bool guessWideText, bool dropWhitespace,
                   bool mergeTextAcrossComments) {
    if (characterEncoding != 0)
        gOptions.characterEncoding = characterEncoding;
    gOptions.guessWideText = guessWideText;
    gOptions.dropWhitespace = dropWhitespace;
    gOptions.mergeTextAcrossComments = mergeTextAcrossComments;
}

const XmlOptions& xmlOptions() {
    return gOptions;
}

const XmlChar* xmlVersion() {
    return u"v2.37";
}
