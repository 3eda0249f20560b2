/*
 * Wraps the C heap so that each successful allocation or reallocation raises a count and the bytes
 * in use are tracked. The global operators new and delete are replaced to go through the same
 * functions.
 */
#include "allocation_counter.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

long long gAllocations = 0;
long long gLiveBytes = 0;

void* countedMalloc(std::size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p != nullptr) {
        ++gAllocations;
        gLiveBytes += static_cast<long long>(malloc_usable_size(p));
    }
    return p;
}

void countedFree(void* p) {
    if (p == nullptr)
        return;
    // Sizes are the heap's usable ones on both sides, so a 20-byte request that was counted as 24
    // is also taken off as 24.
    gLiveBytes -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}

void* countedRealloc(void* p, std::size_t n) {
    // Read before realloc, since p may no longer be valid afterwards. If realloc fails, the old
    // block lives on and the totals stay as they were.
    long long old = p != nullptr ? static_cast<long long>(malloc_usable_size(p)) : 0;
    void* q = std::realloc(p, n == 0 ? 1 : n);
    if (q != nullptr) {
        ++gAllocations;
        gLiveBytes += static_cast<long long>(malloc_usable_size(q)) - old;
    }
    return q;
}

char* countedStrdup(const char* s) {
    std::size_t n = std::strlen(s) + 1;
    auto* copy = static_cast<char*>(countedMalloc(n));
    if (copy != nullptr)
        std::memcpy(copy, s, n);
    return copy;
}

void* operator new(std::size_t n) {
    if (void* p = countedMalloc(n))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    countedFree(p);
}
void operator delete[](void* p) noexcept {
    countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    countedFree(p);
}
