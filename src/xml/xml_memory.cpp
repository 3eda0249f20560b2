// The page allocator behind xmlFree: thread pages, live counts, large blocks and the statistics.
#include "xml/xml_memory.h"

#include "xml/xml_arena.h"
#include "xml/xml_text.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace xmlarena {

// A chunk of pages (see ChunkPool).
struct Chunk {
    char* base = nullptr;
    std::uint32_t freePages = 0; // bit i: page i is free
    Chunk* prev = nullptr;       // in the list of chunks with free pages
    Chunk* next = nullptr;
};

namespace {

constexpr std::int64_t kCurrentBias = std::int64_t(1) << 48;

// Blocks in use, and the pages that wait in the threads' caches.
std::atomic<std::int64_t> gReservedBytes{0};
std::atomic<std::int64_t> gBlocks{0};
std::atomic<std::int64_t> gCachedBytes{0};
std::atomic<std::int64_t> gMappedBytes{0}; // chunks of pages

// Pages are carved out of chunks of 2 MB, aligned to their size and offered to the system for huge pages: a
// large tree then lies in a few dozen address translations instead of thousands, which is most of what
// walking it costs once it no longer fits the caches. Chunks whose pages are all free are kept for the next
// trees, up to 64 MB (as much as the largest spare block of a thread): a large document parsed again then
// reuses memory that is mapped already, where mapping, faulting in and unmapping it anew each time costs as
// much as the parse where huge pages are not to be had. Beyond that a chunk goes back to the system when its
// last page is freed. Chunks are shared by all threads, since a page may be freed on another thread than the
// one that filled it.
constexpr int kPagesPerChunk = 32;
constexpr int kEmptyChunksKept = 32;
constexpr std::size_t kChunkSize =
    kPagesPerChunk * kPageSize; // 2 MB (pages are not carved under the sanitizer)

constexpr std::uint32_t kAllPagesFree = ~std::uint32_t(0); // a bit for each of the 32 pages

struct ChunkPool {
    std::mutex mutex;
    Chunk* withFreePages = nullptr; // chunks that have a page to give and are in use
    Chunk* empty = nullptr;         // empty chunks kept, linked through next
    int emptyCount = 0;

    void link(Chunk* c) {
        c->prev = nullptr;
        c->next = withFreePages;
        if (withFreePages != nullptr)
            withFreePages->prev = c;
        withFreePages = c;
    }
    void unlink(Chunk* c) {
        if (c->prev != nullptr)
            c->prev->next = c->next;
        else
            withFreePages = c->next;
        if (c->next != nullptr)
            c->next->prev = c->prev;
        c->prev = c->next = nullptr;
    }

    static Chunk* map() {
        // Mapped with room to round up to the chunk's alignment; the parts outside it go back at once.
        std::size_t bytes = kChunkSize * 2;
        void* m = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            outOfMemory();
        auto start = reinterpret_cast<std::uintptr_t>(m);
        std::uintptr_t base = (start + kChunkSize - 1) & ~(std::uintptr_t(kChunkSize) - 1);
        if (base > start)
            munmap(m, base - start);
        if (std::uintptr_t tail = start + bytes - (base + kChunkSize); tail > 0)
            munmap(reinterpret_cast<void*>(base + kChunkSize), tail);
#if defined(MADV_HUGEPAGE)
        madvise(reinterpret_cast<void*>(base), kChunkSize, MADV_HUGEPAGE); // a hint: failing is harmless
#endif
        auto* chunk = new (std::nothrow) Chunk;
        if (chunk == nullptr)
            outOfMemory();
        chunk->base = reinterpret_cast<char*>(base);
        chunk->freePages = kAllPagesFree;
        gMappedBytes.fetch_add(static_cast<std::int64_t>(kChunkSize), std::memory_order_relaxed);
        return chunk;
    }

    static void unmap(Chunk* c) {
        munmap(c->base, kChunkSize);
        gMappedBytes.fetch_sub(static_cast<std::int64_t>(kChunkSize), std::memory_order_relaxed);
        delete c;
    }

    // A free page, taken in address order within its chunk, so that a tree parsed into fresh pages lies in
    // the order of its document.
    void* take(Chunk*& owner) {
        std::lock_guard lock(mutex);
        Chunk* c = withFreePages;
        if (c == nullptr) {
            if (empty != nullptr) {
                c = empty;
                empty = c->next;
                c->next = nullptr;
                --emptyCount;
            } else {
                c = map();
            }
            link(c);
        }
        int i = std::countr_zero(c->freePages);
        c->freePages &= ~(std::uint32_t(1) << i);
        if (c->freePages == 0)
            unlink(c);
        owner = c;
        return c->base + static_cast<std::size_t>(i) * kPageSize;
    }

    void give(Chunk* c, void* page) {
        Chunk* surplus = nullptr;
        {
            std::lock_guard lock(mutex);
            auto i = static_cast<int>((static_cast<char*>(page) - c->base) /
                                      static_cast<std::ptrdiff_t>(kPageSize));
            bool hadNone = c->freePages == 0;
            c->freePages |= std::uint32_t(1) << i;
            if (hadNone)
                link(c);
            if (c->freePages == kAllPagesFree) {
                unlink(c);
                if (emptyCount < kEmptyChunksKept) {
                    c->next = empty;
                    empty = c;
                    ++emptyCount;
                } else {
                    surplus = c;
                }
            }
        }
        if (surplus != nullptr)
            unmap(surplus);
    }
};

ChunkPool gChunks;

PageHeader* newBlock(std::size_t bytes) {
    void* memory = nullptr;
    Chunk* chunk = nullptr;
    if (!kIsolated && bytes == kPageSize)
        memory = gChunks.take(chunk);
    else
        memory = std::aligned_alloc(kIsolated ? alignof(PageHeader) : kPageSize, bytes);
    if (memory == nullptr)
        outOfMemory();
    auto* page = new (memory) PageHeader;
    page->bytes = bytes;
    page->chunk = chunk;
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
    Chunk* chunk = page->chunk;
    page->~PageHeader();
    if (chunk != nullptr)
        gChunks.give(chunk, page);
    else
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

void outOfMemory() {
    // There is no result through which a tree operation could report this, and going on would write through
    // a null pointer.
    std::fputs("xml: out of memory\n", stderr);
    std::abort();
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
    stats.mappedBytes = xmlarena::gMappedBytes.load(std::memory_order_relaxed);
    return stats;
}
