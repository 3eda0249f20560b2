// JsonWriter: the JSON text that the dump and each control's dump content are written with. Keys come out in
// the order in which they are written, so a dump is stable from run to run; every string is escaped and
// written as valid UTF-8, whatever the text held. It is the writer that the windows' describe hooks are
// handed (os/user/describe.h). The values are gathered into an ordered JSON document and nlohmann-json writes
// the text.
#pragma once

#include "os/user/describe.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace port::automation {

class JsonWriter final : public port::user::DumpWriter {
public:
    // `indent` spaces per level, one member per line; 0 writes everything on one line.
    explicit JsonWriter(int indent = 2) : indent_(indent) {}
    // The open levels point into the document, which therefore stays where it is.
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    void beginObject() override;
    void endObject() override;
    void beginArray() override;
    void endArray() override;
    void key(std::string_view name) override;
    using DumpWriter::value;
    void value(std::u16string_view text) override;
    void value(std::string_view utf8) override;
    void value(bool b) override;
    void null() override;

    // The text written so far; complete once every object and array is closed.
    const std::string& text() const;
    bool complete() const { return stack_.empty() && wroteRoot_; }

private:
    void signedValue(std::int64_t n) override { put(n); }
    void unsignedValue(std::uint64_t n) override { put(n); }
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
