// KineticScroller: the scroll state and stylus handling that every item list embeds. The content follows the
// stylus while it drags, keeps moving after a fast release (a flick stepped by timer 1023 at a speed that
// falls with the time since the last drag step), and the thumb of the scroll indicator at the right edge can
// be dragged. The indicator is painted as a half-transparent overlay on the list's back buffer.
//
// Messages handled (after the list's own handlers): WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_TIMER
// (1023 only), WM_SIZE. Each is marked handled and returns 0.
//
// All arithmetic is integer. The products of lengths and positions are taken in 64 bits, so a list of some
// hundred thousand rows scrolls without overflow; every result that fits 32 bits is the same as before.
#pragma once

#include "os/gdi/gdi.h"
#include "os/kernel/types.h"
#include "ui/message_map.h"

#include <cstdint>
#include <optional>

namespace controls {

constexpr UINT_PTR kFlickTimer = 1023;

// a / b rounded: q + 1 when the remainder r exceeds floor(b / 2), else q (q truncated toward zero), so an
// exact half rounds down. `b` must be positive.
std::int64_t roundedDiv(std::int64_t a, std::int64_t b);

struct ScrollIndicator {
    int minimumLength = 16;
    // 0: nothing to show.
    int length = 0;
    // How much the thumb was lengthened to reach the minimum.
    int enlargement = 0;
    // Thumb start along the strip, from the client's top (or left).
    int position = 0;
    // 0 not pressed; 1 pressed before the thumb; 2 on it; 3 after it.
    int dragState = 0;
    bool enabled = true;

    bool visible() const { return enabled && length != 0; }
};

class KineticScroller : public ui::CMessageMap {
public:
    KineticScroller();
    ~KineticScroller() override;
    KineticScroller(const KineticScroller&) = delete;
    KineticScroller& operator=(const KineticScroller&) = delete;

    // Offset := (x, y), then both indicators follow.
    void setScroll(int x, int y);
    static void updateIndicator(ScrollIndicator& ind, int offset, int client, int content);
    // The offset that the thumb's position stands for; none when the strip left for the thumb to travel
    // (client - enlargement) is not positive, in which case the offset stays as it is.
    static std::optional<int> thumbToOffset(const ScrollIndicator& ind, int client, int content);
    static void hitIndicator(ScrollIndicator& ind, int c);
    // Both indicators from the current offset and sizes.
    void updateIndicators();

    // Blends the vertical indicator onto `target` (the list's back buffer) when it is visible and the content
    // is taller than the client.
    void drawIndicator(HDC target);

    // Stops a running flick (the timer and the flag).
    void stopFlick(HWND hwnd);

    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    POINT offset{0, 0};
    POINT lastPoint{0, 0};
    SIZE contentSize{0, 0};
    SIZE clientSize{0, 0};
    // Pixels per timer tick: the last content drag step.
    POINT velocity{0, 0};
    // A step of at most this many pixels between two moves is ignored; negative turns the axis off.
    POINT dragThreshold{4, 4};
    // Pixels per tick taken off the speed for every full 250 ms since the last drag step.
    POINT deceleration{1, 1};
    // Width of the vertical strip, height of the horizontal one.
    SIZE indicatorThickness{0, 0};
    ScrollIndicator vertical;
    ScrollIndicator horizontal;
    bool flickRunning = false;
    bool flickArmed = false;
    DWORD lastMoveTime = 0;
    DWORD lastMoveInterval = 0;
    DWORD pressTime = 0;

private:
    void onPress(HWND hwnd, POINT p);
    void onMove(HWND hwnd, WPARAM keys, POINT p);
    void onRelease(HWND hwnd);
    void onTick(HWND hwnd);
    void onSize(HWND hwnd, SIZE size);
    void clampOffset(bool dropVelocity);
    static void repaint(HWND hwnd);

    // The cached image of the vertical strip, made at the first draw after each resize.
    HBITMAP indicatorImage_ = nullptr;
};

} // namespace controls
