// JsonWriter: the JSON text that the dump and each control's dump content are written with. Keys come out in
// the order in which they are written, so a dump is stable from run to run; every string is escaped and
// written as valid UTF-8, whatever the text held.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace port::automation {

class JsonWriter {
public:
    // `indent` spaces per level, one member per line; 0 writes everything on one line.
    explicit JsonWriter(int indent = 2) : indent_(indent) {}

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next member of the current object.
    void key(std::string_view name);

    void value(std::u16string_view text);
    void value(std::string_view utf8);
    void value(const char* utf8) { value(std::string_view(utf8 ? utf8 : "")); }
    void value(const char16_t* text) { value(std::u16string_view(text ? text : u"")); }
    void value(bool b);
    // Any integer (handles travel as their numeric value).
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char16_t> &&
             !std::is_same_v<T, char>) void value(T n) {
        if constexpr (std::is_signed_v<T>)
            signedValue(static_cast<long long>(n));
        else
            unsignedValue(static_cast<unsigned long long>(n));
    }
    void null();

    // A member in one call: key(name) then value(v).
    template <typename T> void member(std::string_view name, const T& v) {
        key(name);
        value(v);
    }

    // The text written so far; complete once every object and array is closed.
    const std::string& text() const { return out_; }
    bool complete() const { return stack_.empty() && wroteRoot_; }

    // `text` as a quoted JSON string (escapes ", \, control characters, U+2028 and U+2029).
    static std::string quote(std::string_view utf8);

private:
    struct Level {
        bool isObject = false;
        bool empty = true;
    };
    void signedValue(long long n);
    void unsignedValue(unsigned long long n);
    void beforeValue();
    void newline(std::size_t depth);
    void close(char c);

    int indent_;
    std::string out_;
    std::vector<Level> stack_;
    bool keyPending_ = false;
    bool wroteRoot_ = false;
};

} // namespace port::automation
