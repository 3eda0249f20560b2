// A table of checked handles. A handle value carries a slot index and the slot's generation, so a handle that
// was closed (or never issued) is recognised on every call and fails cleanly instead of reaching freed memory.
// Each layer keeps its own table per kind of object (windows, GDI objects, kernel objects, menus, keys ...).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace port {

template <class T> class HandleTable {
    static_assert(sizeof(std::uintptr_t) >= 8, "handle values need 64 bits");

public:
    // `tag` (1..255) keeps the values of different tables apart, so that a handle of one kind given where
    // another is expected is refused too.
    explicit HandleTable(std::uint8_t tag) : tag_(tag) {}

    std::uintptr_t add(std::shared_ptr<T> object) {
        std::lock_guard lock(mutex_);
        std::uint32_t index;
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            index = static_cast<std::uint32_t>(slots_.size());
            slots_.push_back({});
        }
        Slot& s = slots_[index];
        s.object = std::move(object);
        return encode(index, s.generation);
    }

    // The object behind a handle, or null when the handle is stale, foreign or null.
    std::shared_ptr<T> get(std::uintptr_t handle) const {
        std::lock_guard lock(mutex_);
        const Slot* s = find(handle);
        return s ? s->object : nullptr;
    }

    bool contains(std::uintptr_t handle) const { return get(handle) != nullptr; }

    // Removes the object; the handle and every copy of it become stale at once.
    std::shared_ptr<T> remove(std::uintptr_t handle) {
        std::lock_guard lock(mutex_);
        Slot* s = const_cast<Slot*>(find(handle));
        if (!s)
            return nullptr;
        std::shared_ptr<T> object = std::move(s->object);
        s->object.reset();
        s->generation = (s->generation + 1) & kGenerationMask;
        if (s->generation == 0)
            s->generation = 1;
        free_.push_back(static_cast<std::uint32_t>(s - slots_.data()));
        return object;
    }

    // A snapshot of the live objects with their handles, in slot order.
    std::vector<std::pair<std::uintptr_t, std::shared_ptr<T>>> all() const {
        std::lock_guard lock(mutex_);
        std::vector<std::pair<std::uintptr_t, std::shared_ptr<T>>> out;
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].object)
                out.emplace_back(encode(static_cast<std::uint32_t>(i), slots_[i].generation), slots_[i].object);
        return out;
    }

    template <class H> static H as(std::uintptr_t v) { return reinterpret_cast<H>(v); }
    template <class H> static std::uintptr_t value(H h) { return reinterpret_cast<std::uintptr_t>(h); }

private:
    // Layout of a value: [index][generation:20][tag:8] above two clear low bits, so that values are never
    // null, never small integers, and keep the lowest bit free (the platform uses it as a flag on HWNDs). A
    // slot has to be reused a million times before one of its old handles could name an object again.
    static constexpr std::uint32_t kGenerationMask = 0xFFFFF;
    struct Slot {
        std::shared_ptr<T> object;
        std::uint32_t generation = 1;
    };

    std::uintptr_t encode(std::uint32_t index, std::uint32_t generation) const {
        return ((static_cast<std::uintptr_t>(index + 1) << 30) | (static_cast<std::uintptr_t>(generation) << 10) |
                (static_cast<std::uintptr_t>(tag_) << 2));
    }
    const Slot* find(std::uintptr_t handle) const {
        if ((handle & 3) != 0 || ((handle >> 2) & 0xFF) != tag_)
            return nullptr;
        std::uintptr_t index = handle >> 30;
        if (index == 0 || index > slots_.size())
            return nullptr;
        const Slot& s = slots_[index - 1];
        if (!s.object || s.generation != ((handle >> 10) & kGenerationMask))
            return nullptr;
        return &s;
    }

    std::uint8_t tag_;
    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
};

// Tags of the port's tables; one per kind of handle.
namespace handle_tag {
constexpr std::uint8_t kernel = 1; // threads, events, mutexes (HANDLE)
constexpr std::uint8_t window = 2; // HWND
constexpr std::uint8_t gdi = 3;    // bitmaps, brushes, pens, fonts, regions (HGDIOBJ)
constexpr std::uint8_t dc = 4;     // HDC
constexpr std::uint8_t menu = 5;   // HMENU
constexpr std::uint8_t icon = 6;   // HICON, HCURSOR
constexpr std::uint8_t accel = 7;  // HACCEL
constexpr std::uint8_t resource = 8; // HRSRC, HGLOBAL of resources
constexpr std::uint8_t imagelist = 9; // HIMAGELIST
constexpr std::uint8_t regkey = 10; // HKEY (the predefined roots are fixed values outside the table)
constexpr std::uint8_t treeitem = 11; // HTREEITEM
constexpr std::uint8_t connection = 12; // connection manager handles
constexpr std::uint8_t remoteWindow = 13; // HWND standing for a window of another process
} // namespace handle_tag

} // namespace port
