// libxml2 behind a small interface: its headers declare a global named xmlFree, as the XML library's own
// function is named, so the two never meet in one translation unit.
#pragma once

#include <cstddef>
#include <string>

namespace libxml2peer {

using Malloc = void* (*)(std::size_t);
using Free = void (*)(void*);
using Realloc = void* (*)(void*, std::size_t);
using Strdup = char* (*)(const char*);

void setup(Free free, Malloc malloc, Realloc realloc, Strdup strdup);
void cleanup();
void* parse(const std::string& utf8);
void release(void* document);
// Writes the indented text of a document and frees it; returns its size.
std::size_t print(void* document);

} // namespace libxml2peer
