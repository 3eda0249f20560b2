// The font description that the program's views and the shell's cards ask for: a face at a character
// height and weight, ClearType quality, the swiss family, every other field 0.
#pragma once

#include "os/backend/screen.h"
#include "os/gdi/gdi.h"

#include <algorithm>
#include <string_view>

namespace port::gdi {

inline LOGFONTW fontRequest(std::u16string_view face, LONG height, LONG weight) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfQuality = CLEARTYPE_QUALITY;
    lf.lfPitchAndFamily = FF_SWISS;
    std::copy_n(face.begin(), std::min<std::size_t>(face.size(), LF_FACESIZE - 1), lf.lfFaceName);
    return lf;
}

// A font of that request at a size in points on the screen's density; the caller deletes it.
inline HFONT createPointFont(std::u16string_view face, int points, LONG weight) {
    const LOGFONTW lf = fontRequest(face, -port::ptHeight(points), weight);
    return CreateFontIndirectW(&lf);
}

} // namespace port::gdi
