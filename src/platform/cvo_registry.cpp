// CVORegistry on the platform's registry calls.
#include "platform/cvo_registry.h"

#include "os/kernel/debug.h"
#include "os/kernel/text.h"

#include <vector>

namespace {

// Wraps one open registry key: the constructors obtain a handle in key_, the other methods pass it
// to the platform's registry calls, and Close or the destructor gives it back. Platform status
// codes are reduced to a bool, a default or zero, so callers do not learn why a call failed.
// ReadString and ReadDWORD may also write, storing a default through the matching write method.
// Subkey and value enumeration share the single position index_, so walks of the two kinds cannot
// be interleaved on one object.
constexpr LONG kSuccess = static_cast<LONG>(ERROR_SUCCESS);

// Deletes `path` below `parent` after deleting each of its subkeys, deepest first.
bool deleteTree(HKEY parent, LPCWSTR path) {
    // A null path would open the parent itself, and the loop below would then delete the parent's
    // subkeys.
    if (!path)
        return false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, path, 0, KEY_ALL_ACCESS, &key) != kSuccess)
        return false;
    WCHAR name[CVORegistry::kNameRoom];
    for (;;) {
        DWORD length = CVORegistry::kNameRoom;
        // The index stays 0 because each deletion moves the remaining subkeys down: with a, b and
        // c, deleting a puts b at 0, and index 1 would skip it.
        if (RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != kSuccess)
            break;
        // Stopping here also keeps the loop finite, since a subkey that cannot be deleted would
        // come back at index 0 every time.
        if (!deleteTree(key, name)) {
            RegCloseKey(key);
            return false;
        }
    }
    // The handle is closed first because a deleted key lingers until its last handle is closed.
    RegCloseKey(key);
    return RegDeleteKeyW(parent, path) == kSuccess;
}

} // namespace

CVORegistry::CVORegistry(HKEY root, LPCWSTR subkey, bool create) {
    HKEY key = nullptr;
    // Only the creating branch sets disposition_; a plain open leaves it 0.
    LONG rc = create ? RegCreateKeyExW(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                       nullptr, &key, &disposition_)
                     : RegOpenKeyExW(root, subkey, 0, KEY_ALL_ACCESS, &key);
    key_ = rc == kSuccess ? key : nullptr;
}

// The copy gets a handle of its own, so each destructor closes a different one. The enumeration
// position is not copied and starts at 0.
CVORegistry::CVORegistry(const CVORegistry& other) : path_(other.path_) {
    if (!other.key_)
        return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(other.key_, path_.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, &disposition_) == kSuccess) {
        key_ = key;
        return;
    }
    OutputDebugStringW(u"CVORegistry() Copy Constructor: Unable to create subkey: ");
    OutputDebugStringW(path_.c_str());
    OutputDebugStringW(u"\n");
}

CVORegistry::~CVORegistry() {
    if (key_)
        RegCloseKey(key_);
}

bool CVORegistry::Close() {
    if (!key_)
        return false;
    RegCloseKey(key_);
    // Cleared so that the destructor does not close the handle a second time.
    key_ = nullptr;
    return true;
}

std::u16string CVORegistry::ReadString(LPCWSTR name, LPCWSTR defaultText) {
    DWORD type = 0;
    DWORD size = 0;
    // Without a buffer, this call reports only the type and the size in bytes.
    if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) == kSuccess) {
        if (type != REG_SZ)
            return defaultText ? std::u16string(defaultText) : std::u16string();
        // Zeroed room for one more character than the data holds, so that text stored without its terminator
        // still ends.
        std::vector<WCHAR> text(size + 1, 0);
        // The call may fill only the stored size. For "ab" stored without a terminator that is 4
        // bytes of the 5 zeroed characters, so the string ends after b.
        DWORD room = size;
        if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &room) ==
            kSuccess)
            return std::u16string(text.data());
    }
    if (!defaultText)
        return {};
    // The result is ignored: the caller gets the default even when it could not be stored.
    WriteString(name, defaultText);
    return defaultText;
}

bool CVORegistry::ReadBinary(LPCWSTR name, LPBYTE buffer, LPDWORD size) {
    return RegQueryValueExW(key_, name, nullptr, nullptr, buffer, size) == kSuccess;
}

DWORD CVORegistry::ReadDWORD(LPCWSTR name, DWORD defaultValue) {
    // Starts at zero because a shorter value fills only the low bytes: a single byte 5 reads as 5.
    DWORD value = 0;
    DWORD size = sizeof value;
    LONG rc = RegQueryValueExW(key_, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size);
    if (rc == kSuccess)
        return value;
    // Only a missing value is healed: writing the default over a longer value of another type would destroy
    // it.
    if (defaultValue != kNoDefault && rc != static_cast<LONG>(ERROR_MORE_DATA))
        WriteDWORD(name, defaultValue);
    // With kNoDefault the caller receives 0xDEF0 itself, the same result as a stored 0xDEF0.
    return defaultValue;
}

bool CVORegistry::WriteDWORD(LPCWSTR name, DWORD value) {
    return RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           kSuccess;
}

bool CVORegistry::WriteString(LPCWSTR name, LPCWSTR text) {
    if (!text)
        return false;
    // The size is in bytes and includes the terminator: "abc" gives (3 + 1) * 2 = 8.
    auto bytes = static_cast<DWORD>((port::wideLength(text) + 1) * sizeof(WCHAR));
    return RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) == kSuccess;
}

bool CVORegistry::DeleteKey(LPCWSTR subkey) {
    return deleteTree(key_, subkey);
}

bool CVORegistry::KeyExists(LPCWSTR subkey) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(key_, subkey, 0, KEY_ALL_ACCESS, &key) != kSuccess)
        return false;
    RegCloseKey(key);
    return true;
}

bool CVORegistry::DeleteValue(LPCWSTR name) {
    return RegDeleteValueW(key_, name) == kSuccess;
}

bool CVORegistry::ValueExists(LPCWSTR name) {
    // The platform takes a null name as the key's unnamed value; here it counts as no value.
    if (!name)
        return false;
    DWORD size = 0;
    return RegQueryValueExW(key_, name, nullptr, nullptr, nullptr, &size) == kSuccess;
}

bool CVORegistry::enumSubkey(std::u16string& name) {
    WCHAR buffer[kNameRoom];
    DWORD length = kNameRoom;
    if (RegEnumKeyExW(key_, index_, buffer, &length, nullptr, nullptr, nullptr, nullptr) != kSuccess) {
        name.clear();
        return false;
    }
    // On success length holds the name's characters without the terminator.
    name.assign(buffer, length);
    return true;
}

bool CVORegistry::enumValue(std::u16string& name) {
    WCHAR buffer[kNameRoom];
    DWORD length = kNameRoom;
    if (RegEnumValueW(key_, index_, buffer, &length, nullptr, nullptr, nullptr, nullptr) != kSuccess) {
        name.clear();
        return false;
    }
    name.assign(buffer, length);
    return true;
}

bool CVORegistry::GetFirstSubkey(std::u16string& name) {
    index_ = 0;
    return enumSubkey(name);
}

bool CVORegistry::GetNextSubkey(std::u16string& name) {
    // Advances from the last position used, so after GetSubkey(5) this reads 6. Deleting the
    // subkey just returned shifts the next one into its place, and this step then passes over it.
    ++index_;
    return enumSubkey(name);
}

bool CVORegistry::GetSubkey(DWORD index, std::u16string& name) {
    index_ = index;
    return enumSubkey(name);
}

bool CVORegistry::GetFirstValue(std::u16string& name) {
    index_ = 0;
    return enumValue(name);
}

bool CVORegistry::GetNextValue(std::u16string& name) {
    ++index_;
    return enumValue(name);
}

int CVORegistry::GetValueType(LPCWSTR name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &size) != kSuccess)
        return 0;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return 3;
    case REG_BINARY:
        return 1;
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN:
        return 2;
    case REG_MULTI_SZ:
        return 4;
    default:
        return 0;
    }
}

DWORD CVORegistry::GetValueSize(LPCWSTR name) {
    DWORD size = 0;
    // Counts bytes, including a stored terminator; 0 means either an empty value or a failed
    // query.
    return RegQueryValueExW(key_, name, nullptr, nullptr, nullptr, &size) == kSuccess ? size : 0;
}
