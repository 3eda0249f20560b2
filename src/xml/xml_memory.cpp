// The page allocator behind xmlFree: thread pages, live counts, large blocks and the statistics.
#include "xml/xml_memory.h"

#include "xml/xml_arena.h"
#include "xml/xml_text.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace xmlarena {

namespace {

constexpr std::int64_t kCurrentBias = std::int64_t(1) << 48;

// Blocks in use, and the pages that wait in the threads' caches.
std::atomic<std::int64_t> gReservedBytes{0};
std::atomic<std::int64_t> gBlocks{0};
std::atomic<std::int64_t> gCachedBytes{0};

PageHeader* newBlock(std::size_t bytes) {
    void* memory = std::aligned_alloc(kIsolated ? alignof(PageHeader) : kPageSize, bytes);
    if (memory == nullptr) {
        // There is no result through which a tree operation could report this, and going on would write
        // through a null pointer.
        std::fputs("xml: out of memory\n", stderr);
        std::abort();
    }
    auto* page = new (memory) PageHeader;
    page->bytes = bytes;
    gReservedBytes.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
    gBlocks.fetch_add(1, std::memory_order_relaxed);
    return page;
}

thread_local ThreadArena tArena;

// A page for the current thread: a cached one when there is one.
PageHeader* newPage(ThreadArena& arena) {
    PageHeader* page = arena.cached;
    if (page == nullptr)
        return newBlock(kPageSize);
    arena.cached = page->nextCached;
    --arena.cachedCount;
    page->nextCached = nullptr;
    gCachedBytes.fetch_sub(static_cast<std::int64_t>(kPageSize), std::memory_order_relaxed);
    gReservedBytes.fetch_add(static_cast<std::int64_t>(kPageSize), std::memory_order_relaxed);
    gBlocks.fetch_add(1, std::memory_order_relaxed);
    return page;
}

} // namespace

void releaseBlock(PageHeader* page) {
    gReservedBytes.fetch_sub(static_cast<std::int64_t>(page->bytes), std::memory_order_relaxed);
    gBlocks.fetch_sub(1, std::memory_order_relaxed);
    page->~PageHeader();
    std::free(page);
}

void freeBlock(PageHeader* page) {
    if (!kIsolated && page->bytes == kPageSize) {
        ThreadArena& arena = tArena;
        if (arena.alive && arena.cachedCount < kCachedPages) {
            page->nextCached = arena.cached;
            arena.cached = page;
            ++arena.cachedCount;
            gReservedBytes.fetch_sub(static_cast<std::int64_t>(kPageSize), std::memory_order_relaxed);
            gBlocks.fetch_sub(1, std::memory_order_relaxed);
            gCachedBytes.fetch_add(static_cast<std::int64_t>(kPageSize), std::memory_order_relaxed);
            return;
        }
    }
    if (!kIsolated && page->bytes > kPageSize && page->bytes <= kLargestSpare) {
        ThreadArena& arena = tArena;
        if (arena.alive) {
            if (arena.spare == nullptr || arena.spare->bytes < page->bytes)
                std::swap(arena.spare, page);
            if (page == nullptr)
                return;
        }
    }
    releaseBlock(page);
}

ThreadArena& threadArena() {
    return tArena;
}

ThreadArena::~ThreadArena() {
    retire();
    alive = false;
    if (spare != nullptr)
        releaseBlock(spare);
    spare = nullptr;
    while (cached != nullptr) {
        PageHeader* page = cached;
        cached = page->nextCached;
        gCachedBytes.fetch_sub(static_cast<std::int64_t>(kPageSize), std::memory_order_relaxed);
        // releaseBlock counts the page off the blocks in use, where a cached page no longer is.
        gReservedBytes.fetch_add(static_cast<std::int64_t>(kPageSize), std::memory_order_relaxed);
        gBlocks.fetch_add(1, std::memory_order_relaxed);
        releaseBlock(page);
    }
    cachedCount = 0;
}

void* ThreadArena::takeSpare(std::size_t minBytes, std::size_t& capacity) {
    constexpr std::size_t header = sizeof(PageHeader);
    if (spare == nullptr || spare->bytes - header < minBytes)
        return nullptr;
    PageHeader* block = spare;
    spare = nullptr;
    block->live.store(1, std::memory_order_relaxed);
    capacity = block->bytes - header;
    return reinterpret_cast<char*>(block) + header;
}

void ThreadArena::retire() {
    if (page == nullptr)
        return;
    std::int64_t delta = count - kCurrentBias;
    if (page->live.fetch_add(delta, std::memory_order_acq_rel) + delta == 0)
        freeBlock(page);
    page = nullptr;
    next = end = nullptr;
    count = 0;
}

void* ThreadArena::allocateSlow(std::size_t bytes, std::size_t align) {
    constexpr std::size_t header = sizeof(PageHeader);
    if (kIsolated || bytes > kLargeAllocation) {
        std::size_t unit = kIsolated ? alignof(PageHeader) : kPageSize;
        std::size_t total = (header + bytes + unit - 1) & ~(unit - 1);
        // The spare serves when it is not far larger than what is asked for.
        if (spare != nullptr && spare->bytes >= total && spare->bytes / 2 <= total) {
            std::size_t capacity = 0;
            return takeSpare(bytes, capacity);
        }
        PageHeader* block = newBlock(total);
        block->live.store(1, std::memory_order_relaxed);
        return reinterpret_cast<char*>(block) + header;
    }
    retire();
    page = newPage(*this);
    page->live.store(kCurrentBias, std::memory_order_relaxed);
    next = reinterpret_cast<char*>(page) + header;
    end = reinterpret_cast<char*>(page) + kPageSize;
    --allocations; // allocate() counts it again
    return allocate(bytes, align);
}

void addOwners(const void* p, std::int64_t owners) {
    if (p == nullptr || owners == 0)
        return;
    PageHeader* page = pageOf(p);
    if (page->live.fetch_add(owners, std::memory_order_acq_rel) + owners == 0)
        freeBlock(page);
}

} // namespace xmlarena

XmlChar* xmlAllocText(std::size_t length) {
    auto* text = static_cast<XmlChar*>(
        xmlarena::threadArena().allocate((length + 1) * sizeof(XmlChar), alignof(XmlChar)));
    text[length] = 0;
    return text;
}

XmlChar* xmlCopyText(const XmlChar* text, std::size_t length) {
    if (text == nullptr)
        return nullptr;
    XmlChar* copy = xmlAllocText(length);
    std::memcpy(copy, text, length * sizeof(XmlChar));
    return copy;
}

XmlChar* xmlCopyText(const XmlChar* text) {
    if (text == nullptr)
        return nullptr;
    return xmlCopyText(text, xmltext::length(text));
}

void xmlFree(const void* p) {
    if (p == nullptr)
        return;
    xmlarena::PageHeader* page = xmlarena::pageOf(p);
    if (page->live.fetch_sub(1, std::memory_order_acq_rel) == 1)
        xmlarena::freeBlock(page);
}

XmlMemoryStats xmlMemoryStats() {
    XmlMemoryStats stats;
    stats.reservedBytes = xmlarena::gReservedBytes.load(std::memory_order_relaxed);
    stats.blocks = xmlarena::gBlocks.load(std::memory_order_relaxed);
    stats.cachedBytes = xmlarena::gCachedBytes.load(std::memory_order_relaxed);
    stats.threadAllocations = xmlarena::threadArena().allocations;
    return stats;
}
