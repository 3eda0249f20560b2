// The library's allocator. Every string, array and node record of a tree comes from it, and xmlFree returns
// them. Allocation bumps a pointer through a thread's current page; a page counts its live allocations and
// goes back to the system when the last of them is freed, so freeing stays per allocation while allocating
// costs a few instructions. Under AddressSanitizer each allocation gets a block of its own, so that the
// sanitizer sees every use after free and every leak exactly as with the system allocator.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace xmlarena {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kIsolated = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kIsolated = true;
#else
inline constexpr bool kIsolated = false;
#endif
#else
inline constexpr bool kIsolated = false;
#endif

// Pages are aligned to their size, so that the page of any allocation is found by rounding its address down.
inline constexpr std::size_t kPageSize = kIsolated ? 4096 : 65536;
// Allocations above this size get a block of their own, which keeps the waste at the end of a page small.
inline constexpr std::size_t kLargeAllocation = kPageSize / 4;
// The largest block that a thread keeps as its spare.
inline constexpr std::size_t kLargestSpare = std::size_t(64) << 20;
// Free pages that a thread keeps for its next allocations (4 MB): a document parsed, freed and parsed again
// then reuses pages that are already mapped instead of faulting fresh ones in and handing them back.
inline constexpr int kCachedPages = 64;

struct Chunk;

struct alignas(64) PageHeader {
    // Live allocations; while a page is some thread's current page, a large bias keeps it from reaching zero
    // before the thread's own count has been added.
    std::atomic<std::int64_t> live{0};
    std::size_t bytes = 0;
    PageHeader* nextCached = nullptr; // while the page waits in a thread's cache
    Chunk* chunk = nullptr;           // the chunk that a page of kPageSize was carved from
};

struct ThreadArena {
    PageHeader* page = nullptr;
    char* next = nullptr;
    char* end = nullptr;
    std::int64_t count = 0; // allocations made from the current page, not yet added to its live count
    std::int64_t allocations = 0;
    // The large block that this thread freed last, kept for the next large allocation: a document written
    // or read again and again then reuses its memory instead of having fresh pages mapped each time.
    PageHeader* spare = nullptr;
    PageHeader* cached = nullptr; // free pages, kCachedPages at most
    int cachedCount = 0;
    bool alive = true;

    ThreadArena() = default;
    ThreadArena(const ThreadArena&) = delete;
    ThreadArena& operator=(const ThreadArena&) = delete;
    ~ThreadArena();

    void* allocateSlow(std::size_t bytes, std::size_t align);
    void retire();
    // Hands out the spare block as an allocation when it holds at least minBytes; its capacity in bytes.
    void* takeSpare(std::size_t minBytes, std::size_t& capacity);

    void* allocate(std::size_t bytes, std::size_t align) {
        ++allocations;
        if constexpr (!kIsolated) {
            auto at = (reinterpret_cast<std::uintptr_t>(next) + (align - 1)) & ~(std::uintptr_t(align) - 1);
            if (at + bytes <= reinterpret_cast<std::uintptr_t>(end)) {
                next = reinterpret_cast<char*>(at + bytes);
                ++count;
                return reinterpret_cast<void*>(at);
            }
        }
        return allocateSlow(bytes, align);
    }

    // Gives back the tail of the most recent allocation when it turned out larger than needed.
    void shrinkLast(void* p, std::size_t oldBytes, std::size_t newBytes) {
        if (static_cast<char*>(p) + oldBytes == next)
            next = static_cast<char*>(p) + newBytes;
    }
};

ThreadArena& threadArena();

// Ends the program with one line on standard error: the library's answer to memory that cannot be had.
[[noreturn]] void outOfMemory();

// A working stack of items that are copied as bytes: its size is a member of its own, read at every element
// of a parse, and it only grows, by doubling, until it goes. The parser keeps the items of its open elements
// on such stacks, and the release of a tree the nodes it has still to look at.
template <class T> class ScratchStack {
public:
    explicit ScratchStack(std::size_t capacity) { grow(capacity); }
    ScratchStack(const ScratchStack&) = delete;
    ScratchStack& operator=(const ScratchStack&) = delete;
    ~ScratchStack() { std::free(items_); }

    [[nodiscard]] std::size_t size() const { return size_; }
    [[nodiscard]] bool empty() const { return size_ == 0; }
    T* data() { return items_; }
    T& operator[](std::size_t i) { return items_[i]; }
    T& back() { return items_[size_ - 1]; }
    void pop_back() { --size_; }
    // Drops the items from n on.
    void truncate(std::size_t n) { size_ = n; }
    void push_back(const T& item) {
        if (size_ == capacity_)
            grow(capacity_ * 2);
        items_[size_++] = item;
    }
    // Pushes n items so that the first of them is on top.
    void pushReversed(const T* items, std::size_t n) {
        if (n > capacity_ - size_)
            grow(std::max(size_ + n, capacity_ * 2));
        T* to = items_ + size_;
        for (std::size_t i = 0; i < n; ++i)
            to[i] = items[n - 1 - i];
        size_ += n;
    }

private:
    [[gnu::noinline]] void grow(std::size_t capacity) {
        void* items = std::realloc(items_, capacity * sizeof(T));
        if (items == nullptr)
            outOfMemory();
        items_ = static_cast<T*>(items);
        capacity_ = capacity;
    }

    T* items_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The page of an allocation; under AddressSanitizer, where each allocation is a block of its own, the header
// stands right before it.
inline PageHeader* pageOf(const void* p) {
    if constexpr (kIsolated)
        return reinterpret_cast<PageHeader*>(const_cast<void*>(p)) - 1;
    return reinterpret_cast<PageHeader*>(reinterpret_cast<std::uintptr_t>(p) &
                                         ~(std::uintptr_t(kPageSize) - 1));
}

// Adds uses to an allocation that several owners share (each owner frees it once).
void addOwners(const void* p, std::int64_t owners);

void freeBlock(PageHeader* page);

// Frees many allocations at once, as the release of a tree does: the frees are counted per page and each
// page's live count is lowered once per run of frees on it, rather than by one atomic update per allocation.
// A tree's names live on the pages where they were first seen and its values beside its nodes, so a few
// pages are counted side by side. Nothing is freed before flush (or the destructor) runs.
class FreeBatch {
public:
    FreeBatch() = default;
    FreeBatch(const FreeBatch&) = delete;
    FreeBatch& operator=(const FreeBatch&) = delete;
    ~FreeBatch() { flush(); }

    // The two pages freed on last (a node's own page and the page of its names, as a rule) are tallied in
    // members of their own, which stay in registers while the walk that frees is inlined; other pages wait in
    // a small table.
    [[gnu::always_inline]] void free(const void* p) {
        if (p == nullptr)
            return;
        PageHeader* page = pageOf(p);
        if (page == hot_.page) {
            ++hot_.count;
            return;
        }
        if (page == warm_.page) {
            ++warm_.count;
            return;
        }
        miss(page);
    }

    void flush() {
        settle(hot_);
        settle(warm_);
        for (Run& run : runs_)
            settle(run);
    }

private:
    struct Run {
        PageHeader* page = nullptr;
        std::int64_t count = 0;
    };
    static constexpr int kRuns = 4;

    // A page that is neither of the two: it becomes the hot one, the hot one the warm one, and the warm one
    // moves into the table, whose oldest run is settled when no slot is free. A run of the page that waits in
    // the table is taken back.
    [[gnu::noinline]] void miss(PageHeader* page) {
        Run taken{page, 1};
        for (Run& run : runs_) {
            if (run.page == page) {
                taken.count += run.count;
                run = {};
                break;
            }
        }
        if (warm_.page != nullptr) {
            Run* slot = nullptr;
            for (Run& run : runs_) {
                if (run.page == nullptr) {
                    slot = &run;
                    break;
                }
            }
            if (slot == nullptr) {
                slot = &runs_[next_];
                next_ = (next_ + 1) % kRuns;
                settle(*slot);
            }
            *slot = warm_;
        }
        warm_ = hot_;
        hot_ = taken;
    }

    static void settle(Run& run) {
        if (run.page != nullptr &&
            run.page->live.fetch_sub(run.count, std::memory_order_acq_rel) == run.count)
            freeBlock(run.page);
        run = {};
    }

    Run hot_;
    Run warm_;
    Run runs_[kRuns];
    int next_ = 0;
};

} // namespace xmlarena
