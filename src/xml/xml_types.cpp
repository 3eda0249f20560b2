// Result-code messages, the options record and the version text.
#include "xml/xml_types.h"

#include <atomic>

namespace {

// The options packed into one word: the encoding in the low 32 bits, the three flags above it.
constexpr int kGuessWideBit = 32;
constexpr int kDropWhitespaceBit = 33;
constexpr int kMergeCommentsBit = 34;

// The encoding goes through uint32_t first, since a negative value widened directly would
// sign-extend over the flag bits. The defaults (1, true, true, true) pack to 0x700000001.
constexpr std::uint64_t pack(int encoding, bool guess, bool drop, bool merge) {
    return std::uint64_t(static_cast<std::uint32_t>(encoding)) | (std::uint64_t(guess) << kGuessWideBit) |
           (std::uint64_t(drop) << kDropWhitespaceBit) | (std::uint64_t(merge) << kMergeCommentsBit);
}

constexpr XmlOptions kDefaults;
// Built from the defaults in XmlOptions by a constexpr call, so the word is valid even for code
// that runs during static initialisation.
std::atomic<std::uint64_t> gOptions{pack(kDefaults.characterEncoding, kDefaults.guessWideText,
                                         kDefaults.dropWhitespace, kDefaults.mergeTextAcrossComments)};

// Indexed by the numeric value of XmlError, so the order must match the enum: entry 0 is "No
// error", entry 21 the nesting error. A new code needs its message at the same position.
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

// The warnings are not contiguous, so each is listed; a new warning code counts as an error until
// it is added here.
bool xmlIsWarning(int code) {
    return code == XmlWarnUnmatchedEndTag || code == XmlWarnNoXmlTag || code == XmlWarnBase64Length ||
           code == XmlWarnBase64Truncated;
}

void setXmlOptions(int characterEncoding, bool guessWideText, bool dropWhitespace,
                   bool mergeTextAcrossComments) {
    std::uint64_t old = gOptions.load(std::memory_order_relaxed);
    for (;;) {
        // Worked out again on each pass: a failed exchange reloads old, so an encoding of 0 keeps
        // the one another thread has just stored. For the same reason 0 itself can never be set.
        int encoding = characterEncoding != 0 ? characterEncoding : static_cast<int>(old & 0xFFFFFFFFu);
        std::uint64_t next = pack(encoding, guessWideText, dropWhitespace, mergeTextAcrossComments);
        if (gOptions.compare_exchange_weak(old, next, std::memory_order_release, std::memory_order_relaxed))
            return;
    }
}

XmlOptions xmlOptions() {
    // One load supplies all four fields, so they never mix two calls of setXmlOptions.
    std::uint64_t word = gOptions.load(std::memory_order_acquire);
    XmlOptions options;
    // Narrowing to 32 bits drops the flags and brings a negative encoding back unchanged.
    options.characterEncoding = static_cast<int>(static_cast<std::uint32_t>(word));
    options.guessWideText = ((word >> kGuessWideBit) & 1) != 0;
    options.dropWhitespace = ((word >> kDropWhitespaceBit) & 1) != 0;
    options.mergeTextAcrossComments = ((word >> kMergeCommentsBit) & 1) != 0;
    return options;
}

const XmlChar* xmlVersion() {
    return u"v2.37";
}
