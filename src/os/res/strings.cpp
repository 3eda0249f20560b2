// LoadStringW: a string of the module's string table by identifier, copied with the platform's truncation or
// handed out as a read-only pointer.
#include "os/kernel/kernel.h"
#include "os/res/module.h"
#include "os/res/res.h"

#include <algorithm>
#include <cstring>

using namespace port::res::detail;

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax) {
    if (!buffer || bufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto m = moduleFor(instance);
    const std::u16string* text = nullptr;
    if (m) {
        auto it = m->strings.find(id & 0xFFFF);
        if (it != m->strings.end())
            text = &it->second;
        else
            SetLastError(m->strings.empty() ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND);
    }
    if (bufferMax == 0) {
        // The caller asked for the string itself: `buffer` is really the address of a pointer.
        LPCWSTR p = text ? text->c_str() : nullptr;
        std::memcpy(buffer, &p, sizeof p);
        return text ? static_cast<int>(text->size()) : 0;
    }
    const int n =
        text ? static_cast<int>(std::min<std::size_t>(text->size(), static_cast<std::size_t>(bufferMax - 1)))
             : 0;
    if (n > 0)
        std::copy_n(text->data(), n, buffer);
    buffer[n] = 0;
    return n;
}
