// The parser's building blocks: the raw-section marker table, tokens and the tokenizer, and the parse
// cursor. parseText (xml_node.h) is the entry point; nextToken is public so that the tokenizer can be
// exercised on its own.
#pragma once

#include "xml/xml_node.h"
#include "xml/xml_types.h"

#include <cstdint>

// Raw sections that the parser keeps unchanged, searched in this order. Nodes store pointers to these
// marker texts, and a comment is recognised later by the identity of its opening marker.
struct XmlRawMarker {
    const XmlChar* opening;
    int length;
    const XmlChar* closing;
};
inline constexpr int kXmlRawMarkerCount = 5;
extern const XmlRawMarker kXmlRawMarkers[kXmlRawMarkerCount];
inline constexpr int kXmlRawCdata = 0;
inline constexpr int kXmlRawDoctype = 1;
inline constexpr int kXmlRawComment = 2;
// The closing marker of a DOCTYPE that holds an internal subset.
extern const XmlChar* const kXmlDoctypeSubsetClosing;

enum class XmlTokenKind : int {
    Text = 0,
    QuotedText = 1,
    TagOpen = 2,
    EndTagOpen = 3,
    TagClose = 4,
    Equals = 5,
    DeclarationOpen = 6,
    EmptyTagClose = 7,
    RawOpen = 8,
    EndOfInput = 9,
};

struct XmlToken {
    XmlTokenKind kind = XmlTokenKind::EndOfInput;
    const XmlChar* start = nullptr;
    int length = 0;
    const XmlRawMarker* marker = nullptr; // RawOpen only
};

struct XmlParseScratch;

// The state of one parse. Positions are pointers into the input; index() is the position as a count of
// UTF-16 units from its start.
struct XmlParseCursor {
    const XmlChar* input = nullptr;      // the whole NUL-terminated text, not copied
    const XmlChar* textStart = nullptr;  // start of the pending character data, or none
    const XmlChar* position = nullptr;   // current position
    const XmlChar* missingEnd = nullptr; // position recorded with the last unmatched-end-tag warning
    XmlError code = XmlNoError;
    const XmlChar* pendingEndName = nullptr; // an end-tag name that did not match its element
    int pendingEndLength = 0;                // 0 = none
    bool firstCall = true;
    int depth = 0;                      // element nesting below the root
    XmlParseScratch* scratch = nullptr; // the parser's working storage

    explicit XmlParseCursor(const XmlChar* text) : input(text), textStart(text), position(text) {}
    [[nodiscard]] std::int64_t index() const { return position - input; }
};

[[nodiscard]] XmlToken nextToken(XmlParseCursor& cursor);

// Whether name (case ignored) stands in the input at `at`, followed by whitespace, "/", "<", ">" or "=".
[[nodiscard]] bool tagMatches(const XmlChar* name, const XmlChar* at);
