// Helpers of the configuration-service and connection-manager tests: running a document, setting the
// device's trust level, and reading the store back as registry text.
#pragma once

#include "os/kernel/text.h"
#include "os/services/config_service.h"
#include "os/services/facts.h"
#include "os/services/regfile.h"
#include "os/services/registry.h"

#include <gtest/gtest.h>

#include <string>

namespace port::testing {

struct Answer {
    HRESULT hr;
    std::string text; // UTF-8, empty when the service gave no answer
};

inline Answer process(std::u16string_view document) {
    std::u16string doc(document);
    LPWSTR answer = nullptr;
    HRESULT hr = DMProcessConfigXML(doc.c_str(), CFGFLAG_PROCESS, &answer);
    Answer out{hr, answer ? toUtf8(answer) : std::string()};
    delete[] answer;
    return out;
}

inline Answer process(std::string_view utf8) {
    return process(fromUtf8(utf8));
}

// Wraps elements in the root element.
inline std::string doc(std::string_view body) {
    return "<wap-provisioningdoc>" + std::string(body) + "</wap-provisioningdoc>";
}

inline std::string recursiveQueryFor(const std::string& type) {
    return doc("<characteristic-query type=\"" + type + "\" recursive=\"true\"/>");
}

inline void setTrust(DWORD level) {
    HKEY key = nullptr;
    std::u16string path(facts::kFactsKey);
    ASSERT_EQ(0, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
    ASSERT_EQ(0, RegSetValueExW(key, u"TrustLevel", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&level), 4));
    RegCloseKey(key);
}

// Everything the store holds, as registry text.
inline std::string snapshot() {
    return toUtf8(exportRegText(HKEY_LOCAL_MACHINE, u"")) + toUtf8(exportRegText(HKEY_CURRENT_USER, u""));
}

inline std::string readString(const char16_t* path, const char16_t* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, &key) != 0)
        return "<no key>";
    WCHAR buffer[512] = {};
    DWORD size = sizeof buffer - sizeof(WCHAR);
    DWORD type = 0;
    LONG r = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    return r == 0 ? toUtf8(buffer) : "<no value>";
}

} // namespace port::testing
