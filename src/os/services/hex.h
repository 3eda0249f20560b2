// The value of one hexadecimal digit, for the services that read hexadecimal text.
#pragma once

#include "os/kernel/types.h"

namespace port {

// 0-15 for 0-9, a-f and A-F; -1 for anything else.
constexpr int hexDigitValue(WCHAR c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace port
