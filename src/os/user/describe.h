// How a window describes itself to the dump. Each window class may have a describe hook, registered with the
// class here in the window system; the dump (os/automation, the top of the port) walks the windows and asks
// each one's hook to write the window's content. So the controls and the shell describe themselves without
// including anything above them, and the JSON text is the dump's business alone.
#pragma once

#include "os/kernel/types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace port::user {

// What a describe hook writes to: JSON values in the order written. Inside an object, key() names the next
// value; a key without a value becomes null, a value without a key gets the empty name.
class DumpWriter {
public:
    virtual ~DumpWriter() = default;

    virtual void beginObject() = 0;
    virtual void endObject() = 0;
    virtual void beginArray() = 0;
    virtual void endArray() = 0;
    // The name of the next member of the current object.
    virtual void key(std::string_view name) = 0;

    virtual void value(std::u16string_view text) = 0;
    virtual void value(std::string_view utf8) = 0;
    virtual void value(bool b) = 0;
    virtual void null() = 0;
    void value(const char* utf8) { value(std::string_view(utf8 ? utf8 : "")); }
    void value(const char16_t* text) { value(std::u16string_view(text ? text : u"")); }
    // Any integer (handles travel as their numeric value).
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char16_t> &&
             !std::is_same_v<T, char>) void value(T n) {
        if constexpr (std::is_signed_v<T>)
            signedValue(static_cast<std::int64_t>(n));
        else
            unsignedValue(static_cast<std::uint64_t>(n));
    }

    // A member in one call: key(name) then value(v).
    template <typename T> void member(std::string_view name, const T& v) {
        key(name);
        value(v);
    }

protected:
    virtual void signedValue(std::int64_t n) = 0;
    virtual void unsignedValue(std::uint64_t n) = 0;
};

// A window's content: called with the window and the writer positioned at the value of the window's
// "content" member, so it writes exactly one value (usually an object).
using DumpContent = std::function<void(HWND, DumpWriter&)>;

// Registers the describe hook of a class. Class names compare without case, as the window system's do; the
// hook may come before the class itself is registered (the popup menu's class is made on first use). A second
// registration replaces the first; an empty function removes the hook.
void registerDumpContent(std::u16string_view className, DumpContent content);
// The describe hook of `hwnd`'s class; empty when it has none.
DumpContent dumpContentOf(HWND hwnd);

// A handle as the dump shows it (a number; 0 for none).
std::uint64_t dumpHandle(const void* handle);

} // namespace port::user
