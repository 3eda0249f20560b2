// Allocation counting for the benchmark's peers: operator new (tinyxml2) and the allocation hooks of pugixml
// and libxml2 all come here. The XML library counts its own (xmlMemoryStats).
#pragma once

#include <cstddef>

extern long long gAllocations;
extern long long gLiveBytes;

void* countedMalloc(std::size_t n);
void countedFree(void* p);
void* countedRealloc(void* p, std::size_t n);
char* countedStrdup(const char* s);
