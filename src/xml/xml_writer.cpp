// The writer: toText in its indented and compact forms, and saveFile.
//
// One routine walks the tree twice, first counting the characters and then writing them into a text of
// exactly that length, so that the result costs one allocation however large the tree.
#include "xml/xml_entities.h"
#include "xml/xml_file.h"
#include "xml/xml_memory.h"
#include "xml/xml_node.h"
#include "xml/xml_node_body.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace {

// Levels below zero: compact, or an element whose whole content is one text item.
constexpr int kCompact = -1;
constexpr int kSingleText = -2;

struct Counter {
    std::size_t n = 0;
    void put(XmlChar) { ++n; }
    void put(const XmlChar*, std::size_t length) { n += length; }
    void spaces(int count) { n += static_cast<std::size_t>(count); }
    void lineEnd() { n += 2; }
    void escaped(const XmlChar* s) { n += XmlEscaper::escapedLength(s); }
};

struct Writer {
    XmlChar* o;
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
    void escaped(const XmlChar* s) {
        // Copies runs of ordinary characters at once.
        const XmlChar* run = s;
        for (const XmlChar* p = s;; ++p) {
            XmlChar c = *p;
            if (c > u'>' || (c != 0 && c != u'&' && c != u'<' && c != u'>' && c != u'"' && c != u'\''))
                continue;
            put(run, static_cast<std::size_t>(p - run));
            if (c == 0)
                return;
            int length = 0;
            const XmlChar* reference = xmlentities::referenceFor(c, &length);
            put(reference, static_cast<std::size_t>(length));
            run = p + 1;
        }
    }
};

std::size_t lengthOf(const XmlChar* s) {
    std::size_t n = 0;
    if (s != nullptr) {
        while (s[n] != 0)
            ++n;
    }
    return n;
}

template <class Out> void writeNode(Out& out, const XmlNodeBody* b, int f) {
    int indent = f >= 0 ? f : 0;
    int content = xmlnode::contentCount(b);
    bool declaration = b->declaration != 0;
    if (f >= 0 && !declaration && content == 1 && b->textCount == 1)
        f = kSingleText;
    bool named = b->name != nullptr && b->name[0] != 0;
    if (named) {
        out.spaces(indent);
        out.put(u'<');
        if (declaration)
            out.put(u'?');
        out.put(b->name, lengthOf(b->name));
        for (int i = 0; i < b->attrCount; ++i) {
            const XmlAttr& a = b->attrs[i];
            if (a.name == nullptr || a.name[0] == 0)
                continue;
            out.put(u' ');
            out.put(a.name, lengthOf(a.name));
            if (a.value != nullptr) {
                out.put(u'=');
                out.put(u'"');
                out.escaped(a.value);
                out.put(u'"');
            }
        }
        if (declaration) {
            out.put(u'?');
            out.put(u'>');
            if (f != kCompact)
                out.lineEnd();
        } else if (content != 0) {
            out.put(u'>');
            if (f >= 0)
                out.lineEnd();
        }
    }
    int childLevel = (f == kCompact || !named || declaration) ? f : f + 1;
    for (int i = 0; i < content; ++i) {
        std::int32_t entry = xmlnode::orderAt(b, i);
        int index = entry >> 2;
        switch (entry & 3) {
        case kOrderText: {
            const XmlChar* text = b->texts[index];
            if (text == nullptr || text[0] == 0)
                break;
            if (f < 0) {
                out.escaped(text);
            } else {
                out.spaces(f + 1);
                out.escaped(text);
                out.lineEnd();
            }
            break;
        }
        case kOrderRaw: {
            const XmlRawSection& raw = b->raws[index];
            if (f != kCompact)
                out.spaces(f + 1);
            out.put(raw.opening, lengthOf(raw.opening));
            out.put(raw.value, lengthOf(raw.value));
            out.put(raw.closing, lengthOf(raw.closing));
            if (f != kCompact)
                out.lineEnd();
            break;
        }
        default:
            writeNode(out, b->children[index], childLevel);
            break;
        }
    }
    if (named && !declaration) {
        if (content != 0) {
            if (f >= 0)
                out.spaces(f);
            out.put(u'<');
            out.put(u'/');
            out.put(b->name, lengthOf(b->name));
            out.put(u'>');
        } else {
            out.put(u'/');
            out.put(u'>');
        }
        if (f != kCompact)
            out.lineEnd();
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
    Counter counter;
    writeNode(counter, body_, level);
    XmlChar* text = xmlAllocText(counter.n);
    Writer writer{text};
    writeNode(writer, body_, level);
    *writer.o = 0;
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
