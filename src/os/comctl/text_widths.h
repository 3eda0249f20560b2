// Text widths of one font, for controls that measure a great deal of text at once (a page of a megabyte laid
// out, the widest of fifty thousand lines): the width of each unit is asked of the DC once and added up
// afterwards, which gives what GetTextExtentPoint32W and GetTextExtentExPointW give, because the port's text
// extent is the sum of each code point's advance.
#pragma once

#include "os/gdi/gdi.h"

#include <functional>
#include <string_view>
#include <vector>

namespace port::comctl {

class TextWidths {
public:
    // `select` makes the measured font the DC's current one; it is called before each call into the DC.
    TextWidths(HDC dc, std::function<void()> select) : dc_(dc), select_(std::move(select)) {}

    // The width of `t`.
    int width(std::u16string_view t) {
        int total = 0;
        for (char16_t c : t) {
            if (c >= kKeptUnits)
                return measured(t);
            const int w = units_[c];
            total += w >= 0 ? w : unit(c);
        }
        return total;
    }
    // How many units of `t` end within `room` pixels, as GetTextExtentExPointW reports it.
    int fit(std::u16string_view t, int room);

private:
    // Units from here on, surrogates among them, are measured by the DC with the rest of their text.
    static constexpr char16_t kKeptUnits = 0x0800;

    int unit(char16_t c);
    int measured(std::u16string_view t);

    HDC dc_;
    std::function<void()> select_;
    std::vector<int> units_ = std::vector<int>(kKeptUnits, -1);
};

} // namespace port::comctl
