// Implements JsonWriter (json_writer.h).
#include "os/automation/json_writer.h"

#include "os/kernel/text.h"

namespace port::automation {

namespace {
// The line and paragraph separators are valid JSON but end lines in JavaScript and in some editors; escaped,
// a dump stays one member per line. Their bytes cannot occur outside a string, where the structure is ASCII.
void escapeSeparators(std::string& text) {
    for (std::size_t at = text.find("\xE2\x80"); at != std::string::npos;
         at = text.find("\xE2\x80", at + 1)) {
        if (at + 2 >= text.size())
            break;
        const unsigned char last = static_cast<unsigned char>(text[at + 2]);
        if (last == 0xA8 || last == 0xA9)
            text.replace(at, 3, last == 0xA8 ? "\\u2028" : "\\u2029");
    }
}

// Text as the dump stores it: valid UTF-8, malformed bytes turned into U+FFFD by the round trip through
// UTF-16.
std::string validUtf8(std::string_view utf8) {
    return toUtf8(fromUtf8(utf8));
}
} // namespace

nlohmann::ordered_json& JsonWriter::put(nlohmann::ordered_json v) {
    textStale_ = true;
    if (stack_.empty()) {
        // A second root value would make the text invalid; it starts a fresh document instead.
        wroteRoot_ = true;
        root_ = std::move(v);
        return root_;
    }
    nlohmann::ordered_json& top = *stack_.back();
    if (top.is_object()) {
        std::string name = keyPending_ ? std::move(pendingKey_) : std::string();
        keyPending_ = false;
        nlohmann::ordered_json& slot = top[name];
        slot = std::move(v);
        return slot;
    }
    top.push_back(std::move(v));
    return top.back();
}

void JsonWriter::key(std::string_view name) {
    if (stack_.empty() || !stack_.back()->is_object())
        return;
    if (keyPending_)
        null();
    pendingKey_ = validUtf8(name);
    keyPending_ = true;
}

void JsonWriter::beginObject() {
    stack_.push_back(&put(nlohmann::ordered_json::object()));
}

void JsonWriter::beginArray() {
    stack_.push_back(&put(nlohmann::ordered_json::array()));
}

void JsonWriter::endObject() {
    if (stack_.empty() || !stack_.back()->is_object())
        return;
    if (keyPending_)
        null();
    stack_.pop_back();
}

void JsonWriter::endArray() {
    if (!stack_.empty() && stack_.back()->is_array())
        stack_.pop_back();
}

void JsonWriter::value(std::u16string_view text) {
    put(toUtf8(text));
}

void JsonWriter::value(std::string_view utf8) {
    put(validUtf8(utf8));
}

void JsonWriter::value(bool b) {
    put(b);
}

void JsonWriter::null() {
    put(nullptr);
}

const std::string& JsonWriter::text() const {
    if (textStale_) {
        text_ = wroteRoot_ ? root_.dump(indent_ > 0 ? indent_ : -1, ' ', false,
                                        nlohmann::ordered_json::error_handler_t::replace)
                           : std::string();
        escapeSeparators(text_);
        textStale_ = false;
    }
    return text_;
}

} // namespace port::automation
