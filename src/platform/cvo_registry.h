// CVORegistry: one open key of the device registry with typed reads and writes of its values, enumeration of
// its subkeys and values, and recursive deletion. Reads can heal the registry: a missing value asked for with
// a default is written with that default.
#pragma once

#include "os/kernel/types.h"
#include "os/services/registry.h"

#include <string>

class CVORegistry {
public:
    // ReadDWORD's default that stands for "no default": nothing is written for it.
    static constexpr DWORD kNoDefault = 0xDEF0;
    // Room for enumerated names, in characters with the terminator.
    static constexpr DWORD kNameRoom = 260;

    // With `create`, the key is created when missing; otherwise only opened. A failure leaves the object
    // without a key, and every operation then fails at its platform call.
    CVORegistry(HKEY root, LPCWSTR subkey, bool create);
    // A second handle to the other object's key (the other's path below it, normally empty).
    CVORegistry(const CVORegistry& other);
    CVORegistry& operator=(const CVORegistry&) = delete;
    virtual ~CVORegistry();

    HKEY Key() const { return key_; }
    DWORD Disposition() const { return disposition_; }

    bool Close();

    // The REG_SZ text of the value. A value of another type gives the default (or empty) and is left alone; a
    // missing or unreadable value gives the default, written first when there is one, or empty.
    std::u16string ReadString(LPCWSTR name, LPCWSTR defaultText);
    // `size`: in, the room of `buffer` in bytes; out, the value's length.
    bool ReadBinary(LPCWSTR name, LPBYTE buffer, LPDWORD size);
    // Up to four bytes of the value. A missing value gives `defaultValue`, written as REG_DWORD unless it is
    // kNoDefault; a value longer than four bytes gives `defaultValue` and is left as it is.
    DWORD ReadDWORD(LPCWSTR name, DWORD defaultValue);
    bool WriteDWORD(LPCWSTR name, DWORD value);
    bool WriteString(LPCWSTR name, LPCWSTR text);

    // Deletes the subkey and everything below it.
    bool DeleteKey(LPCWSTR subkey);
    bool KeyExists(LPCWSTR subkey);
    bool DeleteValue(LPCWSTR name);
    bool ValueExists(LPCWSTR name);

    // Enumeration by a position kept in the object; on failure the name becomes empty.
    bool GetFirstSubkey(std::u16string& name);
    bool GetNextSubkey(std::u16string& name);
    bool GetSubkey(DWORD index, std::u16string& name);
    bool GetFirstValue(std::u16string& name);
    bool GetNextValue(std::u16string& name);

    // 3 text (REG_SZ, REG_EXPAND_SZ), 1 binary, 2 number (REG_DWORD, REG_DWORD_BIG_ENDIAN), 4 REG_MULTI_SZ,
    // 0 any other type or a failed query.
    int GetValueType(LPCWSTR name);
    DWORD GetValueSize(LPCWSTR name);

private:
    bool enumSubkey(std::u16string& name);
    bool enumValue(std::u16string& name);

    HKEY key_ = nullptr;
    DWORD disposition_ = 0;
    DWORD index_ = 0;
    std::u16string path_;
};
