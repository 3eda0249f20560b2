// JsonWriter: the JSON text that the dump and each control's dump content are written with. Keys come out in
// the order in which they are written, so a dump is stable from run to run; every string is escaped and
// written as valid UTF-8, whatever the text held. The values are gathered into an ordered JSON document and
// nlohmann-json writes the text.
#pragma once

#include <nlohmann/json.hpp>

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
    // The open levels point into the document, which therefore stays where it is.
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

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
            put(static_cast<std::int64_t>(n));
        else
            put(static_cast<std::uint64_t>(n));
    }
    void null();

    // A member in one call: key(name) then value(v).
    template <typename T> void member(std::string_view name, const T& v) {
        key(name);
        value(v);
    }

    // The text written so far; complete once every object and array is closed.
    const std::string& text() const;
    bool complete() const { return stack_.empty() && wroteRoot_; }

private:
    // Adds `v` where the next value goes: the root, the next element of an array, or the pending member of an
    // object (a value without a key gets the empty name); returns the value as stored.
    nlohmann::ordered_json& put(nlohmann::ordered_json v);

    int indent_;
    nlohmann::ordered_json root_;
    // The open objects and arrays, innermost last. Each is the last value of the one before it, and only the
    // innermost grows, so none of them moves while it is open.
    std::vector<nlohmann::ordered_json*> stack_;
    std::string pendingKey_;
    bool keyPending_ = false;
    bool wroteRoot_ = false;
    mutable std::string text_;
    mutable bool textStale_ = true;
};

} // namespace port::automation
