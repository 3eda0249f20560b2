// Implements JsonWriter (json_writer.h).
#include "os/automation/json_writer.h"

#include "os/kernel/text.h"

#include <cstdio>

namespace port::automation {

namespace {
void appendEscaped(std::string& out, std::string_view utf8) {
    out += '"';
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else if (c == 0xE2 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xA8) {
                // The line and paragraph separators are valid JSON but end lines in JavaScript and in some
                // editors; escaped, a dump stays one member per line.
                out += (static_cast<unsigned char>(utf8[i + 2]) == 0xA8) ? "\\u2028" : "\\u2029";
                i += 2;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}
} // namespace

std::string JsonWriter::quote(std::string_view utf8) {
    std::string out;
    // Round trip through UTF-16 so that malformed bytes become U+FFFD and the result is valid UTF-8.
    appendEscaped(out, toUtf8(fromUtf8(utf8)));
    return out;
}

void JsonWriter::newline(std::size_t depth) {
    if (indent_ <= 0)
        return;
    out_ += '\n';
    out_.append(depth * static_cast<std::size_t>(indent_), ' ');
}

void JsonWriter::beforeValue() {
    if (stack_.empty()) {
        // A second root value would make the text invalid; start a fresh document instead of appending.
        if (wroteRoot_)
            out_.clear();
        wroteRoot_ = true;
        return;
    }
    Level& top = stack_.back();
    if (top.isObject) {
        if (!keyPending_)
            key("");
        keyPending_ = false;
        return;
    }
    if (!top.empty)
        out_ += ',';
    top.empty = false;
    newline(stack_.size());
}

void JsonWriter::key(std::string_view name) {
    if (stack_.empty() || !stack_.back().isObject)
        return;
    if (keyPending_)
        null();
    Level& top = stack_.back();
    if (!top.empty)
        out_ += ',';
    top.empty = false;
    newline(stack_.size());
    out_ += quote(name);
    out_ += indent_ > 0 ? ": " : ":";
    keyPending_ = true;
}

void JsonWriter::beginObject() {
    beforeValue();
    out_ += '{';
    stack_.push_back(Level{true, true});
}

void JsonWriter::beginArray() {
    beforeValue();
    out_ += '[';
    stack_.push_back(Level{false, true});
}

void JsonWriter::close(char c) {
    if (keyPending_)
        null();
    bool empty = stack_.back().empty;
    stack_.pop_back();
    if (!empty)
        newline(stack_.size());
    out_ += c;
}

void JsonWriter::endObject() {
    if (!stack_.empty() && stack_.back().isObject)
        close('}');
}

void JsonWriter::endArray() {
    if (!stack_.empty() && !stack_.back().isObject)
        close(']');
}

void JsonWriter::value(std::u16string_view text) {
    beforeValue();
    appendEscaped(out_, toUtf8(text));
}

void JsonWriter::value(std::string_view utf8) {
    beforeValue();
    out_ += quote(utf8);
}

void JsonWriter::signedValue(long long n) {
    beforeValue();
    out_ += std::to_string(n);
}

void JsonWriter::unsignedValue(unsigned long long n) {
    beforeValue();
    out_ += std::to_string(n);
}

void JsonWriter::value(bool b) {
    beforeValue();
    out_ += b ? "true" : "false";
}

void JsonWriter::null() {
    beforeValue();
    out_ += "null";
}

} // namespace port::automation
