// TextWidths (text_widths.h).
#include "os/comctl/text_widths.h"

#include <algorithm>

namespace port::comctl {

bool TextWidths::kept(std::u16string_view t) {
    return std::all_of(t.begin(), t.end(), [](char16_t c) { return c < kKeptUnits; });
}

int TextWidths::unit(char16_t c) {
    if (units_.empty())
        units_.assign(kKeptUnits, -1);
    int& w = units_[c];
    if (w < 0) {
        select_();
        SIZE size{0, 0};
        w = GetTextExtentPoint32W(dc_, &c, 1, &size) ? static_cast<int>(size.cx) : 0;
    }
    return w;
}

int TextWidths::width(std::u16string_view t) {
    if (t.empty())
        return 0;
    if (kept(t)) {
        int total = 0;
        for (char16_t c : t)
            total += unit(c);
        return total;
    }
    select_();
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc_, t.data(), static_cast<int>(t.size()), &size);
    return static_cast<int>(size.cx);
}

int TextWidths::fit(std::u16string_view t, int room) {
    if (kept(t)) {
        int total = 0;
        int n = 0;
        for (char16_t c : t) {
            total += unit(c);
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
