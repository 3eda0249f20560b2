// Expected values at the two screen densities that the tests run at, written as numbers: a test that worked
// out its expectation with the product's own scaling could never catch a fault in that scaling. The screen of
// the test's process decides which of the two applies.
#pragma once

#include "os/gdi/gdi.h"
#include "os/user/user.h"

namespace tess::test {

inline int screenDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

template <class T> T atDensity(const T& at96, const T& at192) {
    return screenDpi() >= 192 ? at192 : at96;
}

} // namespace tess::test
