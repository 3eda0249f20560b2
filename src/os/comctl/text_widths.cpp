// TextWidths (text_widths.h).
#include "os/comctl/text_widths.h"

#include <algorithm>

namespace port::comctl {

// Sums text widths in one font from a table holding the width of each unit below kKeptUnits, -1
// until first asked; text with any other unit goes to the DC whole. A failed call stores 0 here,
// so that unit is not asked again.
int TextWidths::unit(char16_t c) {
    select_();
    SIZE size{0, 0};
    const int w = GetTextExtentPoint32W(dc_, &c, 1, &size) ? static_cast<int>(size.cx) : 0;
    units_[c] = w;
    return w;
}

int TextWidths::measured(std::u16string_view t) {
    select_();
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc_, t.data(), static_cast<int>(t.size()), &size);
    return static_cast<int>(size.cx);
}

int TextWidths::fit(std::u16string_view t, int room) {
    if (std::all_of(t.begin(), t.end(), [](char16_t c) { return c < kKeptUnits; })) {
        int total = 0;
        int n = 0;
        for (char16_t c : t) {
            const int w = units_[c];
            total += w >= 0 ? w : unit(c);
            // A unit ending exactly at `room` still fits: widths 5, 5, 5 with room 10 give 2.
            if (total > room)
                break;
            ++n;
        }
        return n;
    }
    select_();
    INT n = 0;
    SIZE size{0, 0};
    GetTextExtentExPointW(dc_, t.data(), static_cast<int>(t.size()), room, &n, nullptr, &size);
    return static_cast<int>(n);
}

} // namespace port::comctl
