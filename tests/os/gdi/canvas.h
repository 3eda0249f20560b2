// A memory DC with a 32-bit top-down DIB section selected, whose pixels the tests read directly.
#pragma once

#include "os/gdi/gdi.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tess_test {

struct Canvas {
    Canvas(int w, int h, COLORREF fill = RGB(255, 255, 255)) : width(w), height(h) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<std::uint32_t*>(p);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
        clear(fill);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void clear(COLORREF c) {
        const std::uint32_t p = pixelOf(c);
        for (int i = 0; i < width * height; ++i)
            bits[i] = p;
    }
    static std::uint32_t pixelOf(COLORREF c) {
        return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
    std::uint32_t at(int x, int y) const { return bits[y * width + x] & 0x00FFFFFF; }

    // The bounding box of the pixels that differ from `background`; empty when there are none.
    RECT ink(COLORREF background) const {
        RECT r{width, height, 0, 0};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) != pixelOf(background)) {
                    r.left = std::min<LONG>(r.left, x);
                    r.top = std::min<LONG>(r.top, y);
                    r.right = std::max<LONG>(r.right, x + 1);
                    r.bottom = std::max<LONG>(r.bottom, y + 1);
                }
        if (r.right == 0)
            r = {0, 0, 0, 0};
        return r;
    }

    // Rows of the region as characters, one per pixel, through `key` (a pixel -> char function).
    template <class Key> std::vector<std::string> picture(RECT r, Key key) const {
        std::vector<std::string> rows;
        for (int y = r.top; y < r.bottom; ++y) {
            std::string s;
            for (int x = r.left; x < r.right; ++x)
                s += key(at(x, y));
            rows.push_back(s);
        }
        return rows;
    }

    int width, height;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    HDC dc = nullptr;
    std::uint32_t* bits = nullptr;
};

} // namespace tess_test
