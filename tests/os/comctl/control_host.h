// A top-level window that hosts the controls under test and records what they send to it, with the screen's
// pixels at hand for the checks of looks.
#pragma once

#include "os/backend/screen.h"
#include "os/comctl/combobox.h"
#include "os/comctl/edit.h"
#include "os/comctl/static.h"
#include "os/gdi/gdi.h"
#include "os/kernel/kernel.h"
#include "os/user/input.h"
#include "os/user/user.h"
#include "support/input_helpers.h"
#include "support/message_recorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tess_test {

struct ControlHost : ::testing::Test {
    tess::test::MessageRecorder rec;
    HWND host = nullptr;
    // The host's client area starts at this screen point.
    static constexpr int kLeft = 0;
    static constexpr int kTop = 26;

    void SetUp() override {
        ASSERT_TRUE(port::comctl::registerStaticClass());
        ASSERT_TRUE(port::comctl::registerEditClass());
        ASSERT_TRUE(port::comctl::registerComboBoxClass());
        std::u16string cls = rec.registerClass(nullptr, 0, GetSysColorBrush(COLOR_WINDOW));
        host = CreateWindowExW(0, cls.c_str(), u"host", WS_POPUP | WS_VISIBLE, kLeft, kTop, 240, 268, nullptr,
                               nullptr, nullptr, nullptr);
        ASSERT_NE(host, nullptr);
        settle();
    }
    void TearDown() override {
        ReleaseCapture();
        DestroyWindow(host);
        tess::test::pump();
    }
    HWND control(const WCHAR* cls, const WCHAR* text, DWORD style, RECT r, int id = 100) {
        return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                               r.bottom - r.top, host, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               nullptr, nullptr);
    }
    // Pumps and forgets what was recorded so far.
    void settle() {
        tess::test::pump();
        rec.clear();
    }
    // The notification codes that the host received through WM_COMMAND, in order.
    std::vector<WORD> commands() const {
        std::vector<WORD> codes;
        for (const auto& r : rec.recordsOf(WM_COMMAND))
            codes.push_back(HIWORD(r.wParam));
        return codes;
    }
    static std::uint32_t pixel(int x, int y) {
        port::Surface& s = port::Screen::get().surface();
        return s.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.stride) +
                        static_cast<std::size_t>(x)] &
               0xFFFFFF;
    }
    static std::uint32_t pixelOf(COLORREF c) {
        return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    }
    // How many screen pixels of `r` (screen coordinates) have the colour.
    static int countColour(RECT r, COLORREF c) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += pixel(x, y) == pixelOf(c) ? 1 : 0;
        return n;
    }
    static RECT screenRect(HWND hwnd) {
        RECT r;
        GetWindowRect(hwnd, &r);
        return r;
    }
    static std::u16string textOf(HWND hwnd) {
        std::u16string t(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, u'\0');
        t.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, t.data(), static_cast<int>(t.size()))));
        return t;
    }
    static void type(const std::u16string& text) {
        for (WCHAR c : text)
            port::input::character(c);
        tess::test::pump();
    }
};

} // namespace tess_test
