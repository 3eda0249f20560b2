// Allocation entry points of the XML document library for its callers: strings handed to the adopting
// operations (the ...Owned forms) must come from here, and every string that the library hands over to its
// caller (toText, decodeReferences) goes back through xmlFree.
#pragma once

#include "xml/xml_types.h"

#include <cstddef>
#include <cstdint>

// Room for length characters and a terminator, which is set; the characters before it are not initialised.
[[nodiscard]] XmlChar* xmlAllocText(std::size_t length);
// A copy of a NUL-terminated text, or none for none.
[[nodiscard]] XmlChar* xmlCopyText(const XmlChar* text);
[[nodiscard]] XmlChar* xmlCopyText(const XmlChar* text, std::size_t length);
// Frees anything that the library allocated; none is ignored.
void xmlFree(const void* p);

// What the allocator holds from the system for allocations in use (pages and large blocks, all threads), the
// free pages that the threads keep for reuse, how many allocations the calling thread has made, and the
// chunks of pages mapped (in use, cached or free); used to measure trees.
struct XmlMemoryStats {
    std::int64_t reservedBytes = 0;
    std::int64_t blocks = 0;
    std::int64_t cachedBytes = 0;
    std::int64_t threadAllocations = 0;
    std::int64_t mappedBytes = 0;
};
[[nodiscard]] XmlMemoryStats xmlMemoryStats();
