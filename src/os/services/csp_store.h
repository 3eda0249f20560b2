// The providers' view of the device store: keys and text values of the registry under the port's own key,
// with the registry's results folded into three outcomes. Every provider tree lives below
// HKEY_LOCAL_MACHINE\Software\TessarinePort\CSP\<Type>; secrets live apart below ...\Secrets\<Type>, so that
// the trees that queries walk never hold them.
#pragma once

#include "os/kernel/types.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace port::csp {

inline constexpr std::u16string_view kCspRoot = u"Software\\TessarinePort\\CSP";
inline constexpr std::u16string_view kSecretRoot = u"Software\\TessarinePort\\Secrets";
inline constexpr std::u16string_view kDeviceRoot = u"Software\\TessarinePort\\Device";

enum class Status { ok, notFound, failed };

// An open key, closed when it goes out of scope.
class Key {
public:
    Key() = default;
    explicit Key(HKEY key) : key_(key) {}
    Key(Key&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
    Key& operator=(Key&& other) noexcept;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key();

    HKEY get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }

private:
    HKEY key_ = nullptr;
};

struct Value {
    std::u16string name;
    std::u16string text;
};

// Joins path segments with backslashes.
std::u16string joinPath(std::u16string_view base, const std::vector<std::u16string>& segments);

// Keys below HKEY_LOCAL_MACHINE (or below another open key).
Status openKey(HKEY parent, std::u16string_view path, Key* out);
Status openKey(std::u16string_view path, Key* out);
Status createKey(std::u16string_view path, Key* out);
Status createKey(HKEY parent, std::u16string_view path, Key* out);
// Deletes a key with everything below it.
Status deleteTree(std::u16string_view path);

// Values as text: strings as they are, numbers in decimal, other data in upper-case hexadecimal.
Status readValue(HKEY key, std::u16string_view name, std::u16string* text);
Status writeString(HKEY key, std::u16string_view name, std::u16string_view text);
Status deleteValue(HKEY key, std::u16string_view name);
Status listValues(HKEY key, std::vector<Value>* out);
Status listSubkeys(HKEY key, std::vector<std::u16string>* out);

// Stored data as the text that providers answer with.
std::u16string valueText(DWORD type, const BYTE* data, std::size_t size);

// Reads one text value of a key given by path; notFound when the key or the value is missing.
Status readValueAt(std::u16string_view path, std::u16string_view name, std::u16string* text);

} // namespace port::csp
