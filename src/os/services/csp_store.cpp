// The providers' registry access (csp_store.h): keys, text values, listings and tree deletion through the
// port's registry calls, so that a document's writes join the transaction that the configuration service
// holds on this thread.
#include "os/services/csp_store.h"

#include "os/services/registry.h"

#include <cstring>

namespace port::csp {
namespace {

// Both codes for something missing become notFound, which callers may treat as harmless; every
// other error is failed.
Status fold(LONG result) {
    if (result == static_cast<LONG>(ERROR_SUCCESS))
        return Status::ok;
    if (result == static_cast<LONG>(ERROR_FILE_NOT_FOUND) ||
        result == static_cast<LONG>(ERROR_PATH_NOT_FOUND))
        return Status::notFound;
    return Status::failed;
}

// A view need not end in a null, which the registry calls expect. The copy must stay alive as long
// as its c_str() is in use.
std::u16string terminated(std::u16string_view text) {
    return std::u16string(text);
}

// Two digits per byte, the high half first: the bytes 0F A0 become "0FA0". No data gives an empty
// text.
std::u16string hexText(const BYTE* data, std::size_t size) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    std::u16string out;
    out.reserve(size * 2);
    for (std::size_t i = 0; i < size; ++i) {
        out.push_back(digits[data[i] >> 4]);
        out.push_back(digits[data[i] & 15]);
    }
    return out;
}

// The number is unsigned, so a DWORD with all bits set reads 4294967295, not -1.
std::u16string decimal(DWORD v) {
    std::string s = std::to_string(v);
    return std::u16string(s.begin(), s.end());
}

} // namespace

std::u16string valueText(DWORD type, const BYTE* data, std::size_t size) {
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        // An odd last byte is dropped: five bytes give two units. The bytes are copied because the
        // buffer need not be aligned for 16-bit units.
        std::u16string text(size / 2, u'\0');
        if (!text.empty())
            std::memcpy(text.data(), data, text.size() * 2);
        // Stored strings usually carry their terminator, which is not part of the text. Nulls
        // between other characters stay.
        while (!text.empty() && text.back() == u'\0')
            text.pop_back();
        return text;
    }
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
        // Too short for a number: shown as raw bytes instead of reading past the end.
        if (size < 4)
            return hexText(data, size);
        DWORD v = 0;
        // REG_DWORD is in the machine's own byte order; the other type is put together from its
        // highest byte down, so 00 00 01 00 gives 256.
        if (type == REG_DWORD)
            std::memcpy(&v, data, 4);
        else
            v = (DWORD{data[0]} << 24) | (DWORD{data[1]} << 16) | (DWORD{data[2]} << 8) | DWORD{data[3]};
        return decimal(v);
    }
    default:
        return hexText(data, size);
    }
}

// Closes the key held so far and leaves the source null, so that one handle is not closed twice.
// Moving a key onto itself changes nothing.
Key& Key::operator=(Key&& other) noexcept {
    if (this != &other) {
        if (key_)
            RegCloseKey(key_);
        key_ = std::exchange(other.key_, nullptr);
    }
    return *this;
}

Key::~Key() {
    if (key_)
        RegCloseKey(key_);
}

// An empty base gets no leading backslash, and no segments give the base back. Segments are not
// checked here.
std::u16string joinPath(std::u16string_view base, const std::vector<std::u16string>& segments) {
    std::u16string path(base);
    for (const auto& s : segments) {
        if (!path.empty())
            path += u'\\';
        path += s;
    }
    return path;
}

// On failure `out` becomes an empty key, and whatever it held before is closed either way.
Status openKey(HKEY parent, std::u16string_view path, Key* out) {
    HKEY key = nullptr;
    std::u16string p = terminated(path);
    Status s = fold(RegOpenKeyExW(parent, p.c_str(), 0, KEY_ALL_ACCESS, &key));
    *out = Key(s == Status::ok ? key : nullptr);
    return s;
}

Status openKey(std::u16string_view path, Key* out) {
    return openKey(HKEY_LOCAL_MACHINE, path, out);
}

// Opens the key if it exists already and creates missing keys on the way to it.
Status createKey(HKEY parent, std::u16string_view path, Key* out) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    std::u16string p = terminated(path);
    Status s = fold(RegCreateKeyExW(parent, p.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                    nullptr, &key, &disposition));
    *out = Key(s == Status::ok ? key : nullptr);
    // A creation has no "not there" outcome; passed on, it would reach the document as a missing
    // entry.
    return s == Status::notFound ? Status::failed : s;
}

Status createKey(std::u16string_view path, Key* out) {
    return createKey(HKEY_LOCAL_MACHINE, path, out);
}

Status deleteTree(std::u16string_view path) {
    // The registry deletes a key together with everything below it.
    std::u16string p = terminated(path);
    return fold(RegDeleteKeyW(HKEY_LOCAL_MACHINE, p.c_str()));
}

Status readValue(HKEY key, std::u16string_view name, std::u16string* text) {
    std::u16string n = terminated(name);
    DWORD type = 0;
    DWORD size = 0;
    // The first call asks only for the size, the second fetches the data.
    Status s = fold(RegQueryValueExW(key, n.c_str(), nullptr, &type, nullptr, &size));
    if (s != Status::ok)
        return s;
    // The two spare bytes keep the buffer from being empty for a value of size 0: a null data
    // pointer would turn the second call into another size query.
    std::vector<BYTE> data(size + 2);
    DWORD room = size;
    s = fold(RegQueryValueExW(key, n.c_str(), nullptr, &type, data.data(), &room));
    if (s != Status::ok)
        return s == Status::notFound ? Status::notFound : Status::failed;
    *text = valueText(type, data.data(), room);
    return Status::ok;
}

Status writeString(HKEY key, std::u16string_view name, std::u16string_view text) {
    std::u16string n = terminated(name);
    std::u16string v = terminated(text);
    // The size is in bytes and includes the terminator: "ab" takes 6. An empty text still takes 2
    // and is stored as a value that exists.
    const auto bytes = static_cast<DWORD>((v.size() + 1) * sizeof(WCHAR));
    Status s =
        fold(RegSetValueExW(key, n.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.c_str()), bytes));
    return s == Status::notFound ? Status::failed : s;
}

Status deleteValue(HKEY key, std::u16string_view name) {
    std::u16string n = terminated(name);
    return fold(RegDeleteValueW(key, n.c_str()));
}

Status listValues(HKEY key, std::vector<Value>* out) {
    out->clear();
    // Room for the longest value name that the registry allows, 16383 characters, and its
    // terminator.
    std::vector<WCHAR> name(16384);
    std::vector<BYTE> data(512);
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        LONG r = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size);
        // The call has put the needed size into `size`. Both lengths are set again, as they are
        // in-out arguments, and the same index is retried; the larger buffer then serves the
        // following values.
        if (r == static_cast<LONG>(ERROR_MORE_DATA)) {
            data.resize(size + 2);
            nameLength = static_cast<DWORD>(name.size());
            size = static_cast<DWORD>(data.size());
            r = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size);
        }
        if (r == static_cast<LONG>(ERROR_NO_MORE_ITEMS))
            return Status::ok;
        if (r != static_cast<LONG>(ERROR_SUCCESS))
            return Status::failed;
        out->push_back({std::u16string(name.data(), nameLength), valueText(type, data.data(), size)});
    }
}

Status listSubkeys(HKEY key, std::vector<std::u16string>* out) {
    out->clear();
    // Key names have at most 255 characters, so one buffer with room for the terminator is enough.
    std::vector<WCHAR> name(256);
    for (DWORD i = 0;; ++i) {
        DWORD length = static_cast<DWORD>(name.size());
        LONG r = RegEnumKeyExW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (r == static_cast<LONG>(ERROR_NO_MORE_ITEMS))
            return Status::ok;
        if (r != static_cast<LONG>(ERROR_SUCCESS))
            return Status::failed;
        out->emplace_back(name.data(), length);
    }
}

// A missing key and a missing value give the same result; a caller that must tell them apart has
// to open the key itself.
Status readValueAt(std::u16string_view path, std::u16string_view name, std::u16string* text) {
    Key key;
    Status s = openKey(path, &key);
    if (s != Status::ok)
        return s;
    return readValue(key.get(), name, text);
}

} // namespace port::csp
