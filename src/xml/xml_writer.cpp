// The writer: toText in its indented and compact forms, and saveFile.
//
// One walk of the tree writes into a chain of buffers, which is copied once into a text of its exact
// length: the result holds no spare room, and each string of the tree is read once to be measured and once
// to be copied.
#include "xml/xml_arena.h"
#include "xml/xml_entities.h"
#include "xml/xml_file.h"
#include "xml/xml_memory.h"
#include "xml/xml_node.h"
#include "xml/xml_node_body.h"
#include "xml/xml_scan.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Levels below zero: compact, or an element whose whole content is one text item.
constexpr int kCompact = -1;
constexpr int kSingleText = -2;

// The five characters that escaping replaces all lie below 64.
constexpr std::uint64_t kEscaped =
    (1ull << '&') | (1ull << '<') | (1ull << '>') | (1ull << '"') | (1ull << '\'');
constexpr std::size_t kLongestReference = 6;

// Length of a text and whether it holds a character that escaping replaces.
inline std::size_t scan(const XmlChar* s, bool& special) {
    return xmlscan::lengthAndSpecial(s, special);
}

inline std::size_t lengthOf(const XmlChar* s) {
    bool special = false;
    return s != nullptr ? xmlscan::lengthAndSpecial(s, special) : 0;
}

// Texts up to this many characters are written in one pass into chunks and then joined; larger ones are
// measured first and written straight into their result, since then the memory that a second copy touches
// costs more than a second walk of the tree.
constexpr std::size_t kLargestSinglePass = std::size_t(2) << 20;

// The text being written in one pass. When the thread holds a spare large block (the text that it wrote
// and freed last, typically), the text is written straight into it and the block is the result. Otherwise
// it goes into a chain of chunks that is joined once at the end into a text of its exact length, and writing
// stops (overflow) once the text outgrows kLargestSinglePass.
class Output {
public:
    Output() {
        std::size_t capacity = 0;
        if (void* block = xmlarena::threadArena().takeSpare(kSmallestDirect * sizeof(XmlChar), capacity)) {
            direct_ = true;
            data_ = spare_ = static_cast<XmlChar*>(block);
            capacity_ = capacity / sizeof(XmlChar) - 1 - kSlack; // room for the terminator and the slack
        }
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    ~Output() {
        for (const Chunk& chunk : done_)
            release(chunk.data);
        if (data_ != result_)
            release(data_);
    }

    // Room for n more characters; the put functions below write into it without checks.
    void reserve(std::size_t n) {
        if (size_ + n > capacity_)
            next(n);
    }
    void put(XmlChar c) { data_[size_++] = c; }
    void put(const XmlChar* s, std::size_t n) {
        // Names and most values are short: a block of eight is copied whole, the slack behind the buffer
        // taking what lies past the string's end.
        if (n <= 8 && xmlscan::copyBlock(data_ + size_, s)) {
            size_ += n;
            return;
        }
        std::memcpy(data_ + size_, s, n * sizeof(XmlChar));
        size_ += n;
    }
    void spaces(int count) {
        if (count <= 8) {
            xmlscan::spaceBlock(data_ + size_);
            size_ += static_cast<std::size_t>(count);
            return;
        }
        for (int i = 0; i < count; ++i)
            data_[size_++] = u' ';
    }
    void lineEnd() {
        data_[size_] = u'\r';
        data_[size_ + 1] = u'\n';
        size_ += 2;
    }
    // Reserves for and writes a text escaped; extra is room to reserve beyond it.
    void escaped(const XmlChar* s, std::size_t extra) {
        bool special = false;
        std::size_t n = scan(s, special);
        if (!special) {
            reserve(n + extra);
            put(s, n);
            return;
        }
        reserve(n * kLongestReference + extra);
        for (std::size_t i = 0; i < n; ++i) {
            XmlChar c = s[i];
            int length = 0;
            const XmlChar* reference =
                c < 64 && ((kEscaped >> c) & 1) != 0 ? xmlentities::referenceFor(c, &length) : nullptr;
            if (reference != nullptr)
                put(reference, static_cast<std::size_t>(length));
            else
                put(c);
        }
    }

    // Whether the text outgrew what is written in one pass.
    bool overflow() const { return overflow_; }

    // The text, for the caller to free with xmlFree.
    XmlChar* finish(int* length) {
        std::size_t total = size_;
        for (const Chunk& chunk : done_)
            total += chunk.size;
        if (length != nullptr)
            *length = static_cast<int>(total);
        // The spare block is the result when the text fills at least half of it; a smaller text is copied
        // out, so that it does not hold on to a block made for a much larger one.
        if (direct_ && done_.empty() && size_ >= capacity_ / 2) {
            data_[size_] = 0;
            result_ = data_;
            return data_;
        }
        XmlChar* text = xmlAllocText(total);
        XmlChar* o = text;
        for (const Chunk& chunk : done_) {
            std::memcpy(o, chunk.data, chunk.size * sizeof(XmlChar));
            o += chunk.size;
        }
        if (size_ != 0)
            std::memcpy(o, data_, size_ * sizeof(XmlChar));
        return text;
    }

private:
    struct Chunk {
        XmlChar* data;
        std::size_t size;
    };
    // Characters beyond the capacity that a block copy may write over.
    static constexpr std::size_t kSlack = 8;
    static constexpr std::size_t kFirstChunk = 2048;
    static constexpr std::size_t kLargestChunk = 128 * 1024;
    // A spare block is worth writing into only for a text of some size.
    static constexpr std::size_t kSmallestDirect = 64 * 1024;

    // The spare block came from the library's allocator, chunks from the system's.
    void release(XmlChar* data) const {
        if (data == spare_)
            xmlFree(data);
        else
            std::free(data);
    }

    void next(std::size_t needed) {
        if (data_ != nullptr) {
            done_.push_back({data_, size_});
            written_ += size_;
        }
        if (!direct_ && written_ > kLargestSinglePass)
            overflow_ = true;
        std::size_t capacity = capacity_ == 0 ? kFirstChunk : std::min(capacity_ * 2, kLargestChunk);
        if (capacity < needed)
            capacity = needed;
        data_ = static_cast<XmlChar*>(std::malloc((capacity + kSlack) * sizeof(XmlChar)));
        if (data_ == nullptr)
            xmlarena::outOfMemory();
        size_ = 0;
        capacity_ = capacity;
    }

    std::vector<Chunk> done_;
    std::size_t written_ = 0; // in done_
    bool overflow_ = false;
    bool direct_ = false; // the first buffer is a spare block of the library's allocator
    XmlChar* data_ = nullptr;
    XmlChar* spare_ = nullptr;
    XmlChar* result_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The two sinks of a large text: one counts its characters, the other writes them into a text of exactly
// that length.
struct Counter {
    std::size_t n = 0;
    static void reserve(std::size_t) {}
    static bool overflow() { return false; }
    void put(XmlChar) { ++n; }
    void put(const XmlChar*, std::size_t length) { n += length; }
    void spaces(int count) { n += static_cast<std::size_t>(count); }
    void lineEnd() { n += 2; }
    void escaped(const XmlChar* s, std::size_t) { n += XmlEscaper::escapedLength(s); }
};

struct Fixed {
    XmlChar* o;
    static void reserve(std::size_t) {}
    static bool overflow() { return false; }
    void put(XmlChar c) { *o++ = c; }
    void put(const XmlChar* s, std::size_t length) {
        std::memcpy(o, s, length * sizeof(XmlChar));
        o += length;
    }
    void spaces(int count) {
        for (int i = 0; i < count; ++i)
            *o++ = u' ';
    }
    void lineEnd() {
        o[0] = u'\r';
        o[1] = u'\n';
        o += 2;
    }
    void escaped(const XmlChar* s, std::size_t) {
        bool special = false;
        std::size_t n = scan(s, special);
        if (!special) {
            put(s, n);
            return;
        }
        XmlEscaper::escapeInto(o, s);
        o += XmlEscaper::escapedLength(s);
    }
};

// An element being written: what its start tag decided, and how far its content has come.
struct Open {
    const XmlNodeBody* b;
    int f;          // its level, kSingleText when its whole content is one text
    int indent;     // its indentation, taken before f changes
    int childLevel; // the level of its children
    int content;    // children, texts and raw sections
    int next;       // the content item to write next
    std::size_t nameLength;
    bool named;
    bool declaration;
};

// Writes the start tag of b at level f.
template <class Out> Open openNode(Out& out, const XmlNodeBody* b, int f) {
    Open o{};
    o.b = b;
    o.indent = f >= 0 ? f : 0;
    o.content = xmlnode::contentCount(b);
    o.declaration = b->declaration != 0;
    if (f >= 0 && !o.declaration && o.content == 1 && b->textCount == 1)
        f = kSingleText;
    o.f = f;
    o.named = b->name != nullptr && b->name[0] != 0;
    o.nameLength = o.named ? lengthOf(b->name) : 0;
    o.childLevel = (f == kCompact || !o.named || o.declaration) ? f : f + 1;
    if (!o.named)
        return o;
    out.reserve(static_cast<std::size_t>(o.indent) + o.nameLength + 2);
    out.spaces(o.indent);
    out.put(u'<');
    if (o.declaration)
        out.put(u'?');
    out.put(b->name, o.nameLength);
    for (int i = 0; i < b->attrCount; ++i) {
        const XmlAttrSlot& a = b->attrs[i];
        if (a.name == nullptr || a.name[0] == 0)
            continue;
        std::size_t n = lengthOf(a.name);
        // The attribute, and room for what may follow the last one: "?>" or "/>" and a line end.
        out.reserve(n + 3);
        out.put(u' ');
        out.put(a.name, n);
        if (a.value != nullptr) {
            out.put(u'=');
            out.put(u'"');
            out.escaped(a.value, 5);
            out.put(u'"');
        }
    }
    out.reserve(4);
    if (o.declaration) {
        out.put(u'?');
        out.put(u'>');
        if (f != kCompact)
            out.lineEnd();
    } else if (o.content != 0) {
        out.put(u'>');
        if (f >= 0)
            out.lineEnd();
    }
    return o;
}

// Writes a text or raw item of o's content.
template <class Out> void writeItem(Out& out, const Open& o, std::int32_t entry) {
    int f = o.f;
    int index = entry >> 2;
    if ((entry & 3) == kOrderText) {
        const XmlChar* text = o.b->texts[index];
        if (text == nullptr || text[0] == 0)
            return;
        if (f < 0) {
            out.escaped(text, 0);
        } else {
            out.reserve(static_cast<std::size_t>(f) + 1);
            out.spaces(f + 1);
            out.escaped(text, 2);
            out.lineEnd();
        }
        return;
    }
    const XmlRawSection& raw = o.b->raws[index];
    std::size_t opening = lengthOf(raw.opening);
    std::size_t value = lengthOf(raw.value);
    std::size_t closing = lengthOf(raw.closing);
    out.reserve(static_cast<std::size_t>(f + 1 > 0 ? f + 1 : 0) + opening + value + closing + 2);
    if (f != kCompact)
        out.spaces(f + 1);
    out.put(raw.opening, opening);
    out.put(raw.value, value);
    out.put(raw.closing, closing);
    if (f != kCompact)
        out.lineEnd();
}

// Writes the end tag of o.
template <class Out> void closeNode(Out& out, const Open& o) {
    if (!o.named || o.declaration)
        return;
    out.reserve(static_cast<std::size_t>(o.indent) + o.nameLength + 5);
    if (o.content != 0) {
        if (o.f >= 0)
            out.spaces(o.f);
        out.put(u'<');
        out.put(u'/');
        out.put(o.b->name, o.nameLength);
        out.put(u'>');
    } else {
        out.put(u'/');
        out.put(u'>');
    }
    if (o.f != kCompact)
        out.lineEnd();
}

// Writes a tree without recursion, so that a tree built deeper than any parsed one cannot exhaust the
// stack.
template <class Out> void writeNode(Out& out, const XmlNodeBody* root, int level) {
    std::vector<Open> open;
    open.push_back(openNode(out, root, level));
    while (!open.empty() && !out.overflow()) {
        Open& top = open.back();
        if (top.next == top.content) {
            closeNode(out, top);
            open.pop_back();
            continue;
        }
        std::int32_t entry = xmlnode::orderAt(top.b, top.next++);
        if ((entry & 3) == kOrderElement) {
            const XmlNodeBody* child = top.b->children[entry >> 2];
            int childLevel = top.childLevel;
            open.push_back(openNode(out, child, childLevel));
        } else {
            writeItem(out, top, entry);
        }
    }
}

constexpr XmlChar kFileHeader[] = u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n";

bool writeUtf16(std::FILE* file, const XmlChar* text, std::size_t length) {
    if constexpr (std::endian::native == std::endian::little) {
        return std::fwrite(text, sizeof(XmlChar), length, file) == length;
    } else {
        unsigned char buffer[4096];
        std::size_t done = 0;
        while (done < length) {
            std::size_t n = std::min<std::size_t>(sizeof(buffer) / 2, length - done);
            for (std::size_t i = 0; i < n; ++i) {
                buffer[2 * i] = static_cast<unsigned char>(text[done + i] & 0xFF);
                buffer[2 * i + 1] = static_cast<unsigned char>(text[done + i] >> 8);
            }
            if (std::fwrite(buffer, 1, 2 * n, file) != 2 * n)
                return false;
            done += n;
        }
        return true;
    }
}

// The file that a save replaces: the target of a symbolic link rather than the link itself.
std::filesystem::path saveTarget(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
        auto target = std::filesystem::canonical(path, ec);
        if (!ec)
            return target;
    }
    return path;
}

// Opens a new file beside target that nobody else has; none when the folder cannot take one.
std::FILE* openBeside(const std::filesystem::path& target, std::filesystem::path& temporary) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 8; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof(suffix), ".%016llx.tmp", static_cast<unsigned long long>(random()));
        temporary = target;
        temporary += suffix;
        // "x" refuses a name that exists, so that an unrelated file is never truncated.
        if (std::FILE* file = std::fopen(temporary.c_str(), "wbx"))
            return file;
        if (errno != EEXIST)
            return nullptr;
    }
    return nullptr;
}

} // namespace

XmlChar* XmlNodeRef::toText(bool formatted, int* length) const {
    if (length != nullptr)
        *length = 0;
    if (body_ == nullptr)
        return nullptr;
    int level = formatted && xmlOptions().dropWhitespace ? 0 : kCompact;
    {
        Output out;
        writeNode(out, body_, level);
        if (!out.overflow())
            return out.finish(length);
    }
    Counter counter;
    writeNode(counter, body_, level);
    XmlChar* text = xmlAllocText(counter.n);
    Fixed fixed{text};
    writeNode(fixed, body_, level);
    if (length != nullptr)
        *length = static_cast<int>(counter.n);
    return text;
}

int XmlNodeRef::saveFile(const XmlChar* path, bool formatted) const {
    if (path == nullptr)
        return body_ == nullptr ? XmlNoError : XmlErrCannotOpenForWriting;
    std::string narrow = xmlPathToUtf8(path);
    return saveFile(narrow.c_str(), formatted);
}

// The document is written to a new file beside the old one and renamed over it only once it is complete, so
// that a failed write never destroys the file that was there.
int XmlNodeRef::saveFile(const char* path, bool formatted) const {
    if (body_ == nullptr)
        return XmlNoError;
    if (path == nullptr || path[0] == 0)
        return XmlErrCannotOpenForWriting;
    std::filesystem::path target = saveTarget(path);
    // Renaming over a file replaces it even where the caller may not write it; such a file is refused as
    // opening it for writing would be, before anything is written.
    if (::faccessat(AT_FDCWD, target.c_str(), F_OK, AT_EACCESS) == 0 &&
        ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return XmlErrCannotOpenForWriting;
    std::filesystem::path temporary;
    std::FILE* file = openBeside(target, temporary);
    if (file == nullptr)
        return XmlErrCannotOpenForWriting;
    auto fail = [&](int code) {
        if (file != nullptr)
            std::fclose(file);
        std::error_code ec;
        std::filesystem::remove(temporary, ec);
        return code;
    };
    static constexpr unsigned char kByteOrderMark[] = {0xFF, 0xFE};
    if (std::fwrite(kByteOrderMark, 1, 2, file) != 2)
        return fail(XmlErrCannotWriteIntoFile);
    bool declared =
        body_->declaration != 0 || ((body_->name == nullptr || body_->name[0] == 0) &&
                                    body_->childCount > 0 && body_->children[0]->declaration != 0);
    if (!declared && !writeUtf16(file, kFileHeader, sizeof(kFileHeader) / sizeof(XmlChar) - 1))
        return fail(XmlErrCannotWriteIntoFile);
    int length = 0;
    XmlChar* text = toText(formatted, &length);
    bool written = writeUtf16(file, text, static_cast<std::size_t>(length));
    xmlFree(text);
    if (!written)
        return fail(XmlErrCannotWriteIntoFile);
    int closed = std::fclose(file);
    file = nullptr;
    if (closed != 0)
        return fail(XmlErrCannotWriteIntoFile);
    std::error_code ec;
    auto status = std::filesystem::status(target, ec);
    if (!ec && std::filesystem::exists(status))
        std::filesystem::permissions(temporary, status.permissions(), ec);
    std::filesystem::rename(temporary, target, ec);
    if (ec)
        return fail(XmlErrCannotOpenForWriting);
    return XmlNoError;
}
