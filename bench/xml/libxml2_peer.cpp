/*
 * Runs libxml2 through parse, print and release, with documents passed as untyped pointers; setup
 * comes first and cleanup last.
 */
#include "libxml2_peer.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlmemory.h>

namespace libxml2peer {

void setup(Free free, Malloc malloc, Realloc realloc, Strdup strdup) {
    // The hooks go in before xmlInitParser allocates, or blocks from one allocator could be freed
    // by another.
    xmlMemSetup(free, malloc, realloc, strdup);
    xmlInitParser();
}

void cleanup() {
    xmlCleanupParser();
}

void* parse(const std::string& utf8) {
    return xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), "answer.xml", nullptr, 0);
}

void release(void* document) {
    xmlFreeDoc(static_cast<xmlDocPtr>(document));
}

std::size_t print(void* document) {
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpFormatMemory(static_cast<xmlDocPtr>(document), &text, &size, 1);
    // The dumped text belongs to the caller; only its length is returned.
    xmlFree(text);
    return static_cast<std::size_t>(size);
}

} // namespace libxml2peer
