// Readers that turn attribute values and texts into numbers, each with a default for a missing or empty
// text.
#pragma once

#include "xml/xml_types.h"

#include <cstdint>

// The decimal number at the start of text (leading whitespace and a sign allowed; conversion stops at the
// first other character, and a number out of range saturates). A text without digits reads as 0.
[[nodiscard]] int xmlReadInt(const XmlChar* text, int fallback);
[[nodiscard]] long xmlReadLong(const XmlChar* text, long fallback);
// The low 8 bits of xmlReadInt.
[[nodiscard]] std::int8_t xmlReadInt8(const XmlChar* text, std::int8_t fallback);
// The floating-point number that text spells (leading whitespace allowed), 0 when it spells none.
[[nodiscard]] double xmlReadDouble(const XmlChar* text, double fallback);
// text itself unless it is none (an empty text included).
[[nodiscard]] const XmlChar* xmlReadText(const XmlChar* text, const XmlChar* fallback);
