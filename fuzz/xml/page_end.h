// A place for a fuzz input's text that ends exactly at the end of a page with an inaccessible page after it.
// The parser's vector scans read whole blocks that may reach past the terminator; their guard keeps them
// inside the pages that the text touches, and any block that slipped past it here faults at once instead of
// reading the bytes of a neighbouring allocation, which the sanitizer might not see.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

class PageEndText {
public:
    PageEndText() = default;
    PageEndText(const PageEndText&) = delete;
    PageEndText& operator=(const PageEndText&) = delete;
    ~PageEndText() {
        if (region_ != nullptr)
            ::munmap(region_, regionBytes_);
    }

    // A copy of text with its terminator as the last character before the inaccessible page.
    const char16_t* place(const std::u16string& text) {
        std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
        std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        std::size_t usable = (bytes + page - 1) / page * page;
        if (usable > usableBytes_) {
            if (region_ != nullptr)
                ::munmap(region_, regionBytes_);
            regionBytes_ = usable + page;
            void* region =
                ::mmap(nullptr, regionBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (region == MAP_FAILED || ::mprotect(static_cast<char*>(region) + usable, page, PROT_NONE) != 0)
                std::abort();
            region_ = static_cast<char*>(region);
            usableBytes_ = usable;
        }
        char* start = region_ + usableBytes_ - bytes;
        std::memcpy(start, text.c_str(), bytes);
        return reinterpret_cast<const char16_t*>(start);
    }

private:
    char* region_ = nullptr;
    std::size_t regionBytes_ = 0;
    std::size_t usableBytes_ = 0;
};
