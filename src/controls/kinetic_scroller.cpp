/*
 * Turns stylus and timer messages into a scroll offset and derives both indicators from it. A
 * press picks the mode: on an indicator strip, moves drag the thumb and the offset follows from
 * its position; elsewhere, moves shift the content and record the step as the speed. A release
 * after a content drag can start a timer whose ticks go on with that speed until it falls to zero
 * or an edge is hit. After the offset changes it is clamped first, then the indicators are
 * updated, then the window is repainted.
 */
#include "controls/kinetic_scroller.h"

#include "os/backend/screen.h"
#include "os/kernel/kernel.h"
#include "os/user/user.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace controls {

namespace {

int clampToInt(std::int64_t v) {
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// One axis of the clamp: the offset stays within [0, content - client] when the content is longer than the
// client, and only above 0 otherwise. Returns whether it hit an edge.
bool clampAxis(LONG& offset, int client, int content) {
    // With content 500 and client 200, an offset of 350 becomes 300, the last one that still fills
    // the client.
    if (offset < 0) {
        offset = 0;
        return true;
    }
    if (content > client && static_cast<std::int64_t>(offset) + client > content) {
        offset = content - client;
        return true;
    }
    return false;
}

// The speed of one axis after k full quarter seconds of slowing down.
std::int64_t slowed(std::int64_t v, std::int64_t deceleration, std::int64_t k) {
    if (v == 0 || deceleration <= 0)
        return v;
    // Stops at zero, so braking can't reverse the direction: -5 with deceleration 1 gives -2 at k
    // = 3 and 0 at k = 9.
    const std::int64_t off = deceleration * k;
    return v > 0 ? std::max<std::int64_t>(0, v - off) : std::min<std::int64_t>(0, v + off);
}

} // namespace

std::int64_t roundedDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    const std::int64_t r = a - q * b;
    // 8 / 3 has q = 2 and r = 2, above 1, and gives 3; 7 / 2 has r = 1, not above 1, and stays 3.
    // A negative `a` leaves no positive remainder, so it is truncated.
    return r > b / 2 ? q + 1 : q;
}

KineticScroller::KineticScroller() : indicatorThickness{port::dpX(16), port::dpY(16)} {}

KineticScroller::~KineticScroller() {
    if (indicatorImage_)
        DeleteObject(indicatorImage_);
}

void KineticScroller::updateIndicator(ScrollIndicator& ind, int offset, int client, int content) {
    // Length 0 makes visible() false, so presses on the strip then count as presses on the
    // content.
    if (content <= 0 || client >= content) {
        ind.length = 0;
        ind.position = 0;
        return;
    }
    // The thumb takes the same share of the client as the client takes of the content. Client 200
    // and content 10000 give 4, which is raised to the minimum of 16 with enlargement 12.
    ind.length = clampToInt(roundedDiv(static_cast<std::int64_t>(client) * client, content));
    if (ind.length < ind.minimumLength) {
        ind.enlargement = ind.minimumLength - ind.length;
        ind.length = ind.minimumLength;
    } else {
        ind.enlargement = 0;
    }
    // Taking the enlargement off the travel keeps a lengthened thumb inside the strip: at the last
    // offset, 9800, the figures above give 188 * 9800 / 10000 = 184, and 184 + 16 ends exactly at
    // 200.
    ind.position =
        clampToInt(roundedDiv(static_cast<std::int64_t>(client - ind.enlargement) * offset, content));
}

std::optional<int> KineticScroller::thumbToOffset(const ScrollIndicator& ind, int client, int content) {
    const std::int64_t travel = static_cast<std::int64_t>(client) - ind.enlargement;
    if (travel <= 0)
        return std::nullopt;
    // Inverse of the position formula in updateIndicator, up to rounding: position 184 gives 10000
    // * 184 / 188 = 9787, not 9800.
    return clampToInt(roundedDiv(static_cast<std::int64_t>(content) * ind.position, travel));
}

void KineticScroller::hitIndicator(ScrollIndicator& ind, int c) {
    if (c < ind.position)
        ind.dragState = 1;
    else if (static_cast<std::int64_t>(c) < static_cast<std::int64_t>(ind.position) + ind.length)
        ind.dragState = 2;
    else
        ind.dragState = 3;
}

void KineticScroller::updateIndicators() {
    updateIndicator(vertical, offset.y, clientSize.cy, contentSize.cy);
    updateIndicator(horizontal, offset.x, clientSize.cx, contentSize.cx);
}

void KineticScroller::setScroll(int x, int y) {
    offset = POINT{x, y};
    updateIndicators();
}

void KineticScroller::stopFlick(HWND hwnd) {
    KillTimer(hwnd, kFlickTimer);
    flickRunning = false;
}

void KineticScroller::repaint(HWND hwnd) {
    // No erase is asked for, and UpdateWindow paints at once, so each drag step or tick shows
    // before the next message.
    InvalidateRect(hwnd, nullptr, FALSE);
    UpdateWindow(hwnd);
}

void KineticScroller::clampOffset(bool dropVelocity) {
    if (clampAxis(offset.x, clientSize.cx, contentSize.cx) && dropVelocity)
        velocity.x = 0;
    if (clampAxis(offset.y, clientSize.cy, contentSize.cy) && dropVelocity)
        velocity.y = 0;
}

void KineticScroller::onPress(HWND hwnd, POINT p) {
    if (flickRunning)
        stopFlick(hwnd);
    lastPoint = p;
    if (vertical.visible() && p.x >= clientSize.cx - indicatorThickness.cx) {
        hitIndicator(vertical, p.y);
        // The nonzero dragState set by hitIndicator is what makes onMove drag the thumb; the
        // content drag's reset below is skipped.
        return;
    }
    if (horizontal.visible() && p.y >= clientSize.cy - indicatorThickness.cy) {
        hitIndicator(horizontal, p.x);
        return;
    }
    velocity = POINT{0, 0};
    lastMoveTime = pressTime = GetTickCount();
    flickArmed = false;
    vertical.dragState = 0;
    horizontal.dragState = 0;
}

void KineticScroller::onMove(HWND hwnd, WPARAM keys, POINT p) {
    if (!(keys & MK_LBUTTON))
        return;
    // Previous minus current: a stylus moving up gives a positive step, which raises the offset so
    // that the content follows it.
    POINT d{lastPoint.x - p.x, lastPoint.y - p.y};
    // Updated even when the step is then ignored, so the threshold applies to each move and small
    // steps don't add up.
    lastPoint = p;
    if (dragThreshold.x < 0 || std::abs(d.x) <= dragThreshold.x)
        d.x = 0;
    if (dragThreshold.y < 0 || std::abs(d.y) <= dragThreshold.y)
        d.y = 0;
    if (d.x == 0 && d.y == 0)
        return;
    flickArmed = false;
    if (vertical.dragState != 0) {
        // The thumb moves with the stylus, hence the minus sign. updateIndicators below recomputes
        // the position from the clamped offset, which pulls back a thumb dragged past the end.
        vertical.position = clampToInt(static_cast<std::int64_t>(vertical.position) - d.y);
        if (auto o = thumbToOffset(vertical, clientSize.cy, contentSize.cy))
            offset.y = *o;
    } else if (horizontal.dragState != 0) {
        horizontal.position = clampToInt(static_cast<std::int64_t>(horizontal.position) - d.x);
        if (auto o = thumbToOffset(horizontal, clientSize.cx, contentSize.cx))
            offset.x = *o;
    } else {
        if (contentSize.cx > clientSize.cx) {
            velocity.x = d.x;
            offset.x = clampToInt(static_cast<std::int64_t>(offset.x) + d.x);
        } else {
            d.x = 0;
        }
        if (contentSize.cy > clientSize.cy) {
            velocity.y = d.y;
            offset.y = clampToInt(static_cast<std::int64_t>(offset.y) + d.y);
        } else {
            d.y = 0;
        }
        // Set only by a content step on an axis that can scroll, so a thumb drag never ends in a
        // flick.
        flickArmed = d.x != 0 || d.y != 0;
    }
    clampOffset(false);
    updateIndicators();
    repaint(hwnd);
    const DWORD now = GetTickCount();
    // Time between the last two accepted steps, or since the press for the first. It becomes the
    // flick's timer period: a last step of 12 pixels after 20 ms goes on as 12 pixels per 20 ms
    // tick.
    lastMoveInterval = now - lastMoveTime;
    lastMoveTime = now;
}

void KineticScroller::onRelease(HWND hwnd) {
    if (flickArmed) {
        if (dragThreshold.x < 0)
            velocity.x = 0;
        if (dragThreshold.y < 0)
            velocity.y = 0;
        if (std::abs(velocity.x) <= dragThreshold.x && std::abs(velocity.y) <= dragThreshold.y) {
            flickArmed = false;
            return;
        }
        // An interval of 0 gives no period to run at, and the flag is set only when the timer
        // really exists.
        if (lastMoveInterval != 0 && SetTimer(hwnd, kFlickTimer, lastMoveInterval, nullptr))
            flickRunning = true;
    }
    flickArmed = false;
}

void KineticScroller::onTick(HWND hwnd) {
    // Counted from the last drag step, which ticks leave unchanged; the unsigned difference
    // survives a wrap of the tick count. Speed 12 with deceleration 1 is 10 after 600 ms and
    // reaches 0 at 3000 ms.
    const std::int64_t k = (GetTickCount() - lastMoveTime) / 250u;
    const std::int64_t vx = slowed(velocity.x, deceleration.x, k);
    const std::int64_t vy = slowed(velocity.y, deceleration.y, k);
    offset.x = clampToInt(offset.x + vx);
    offset.y = clampToInt(offset.y + vy);
    clampOffset(true);
    // Tests the speeds taken before the clamp. At an edge clampOffset zeroes the stored velocity,
    // so the timer is stopped on the following tick.
    if (vx == 0 && vy == 0)
        stopFlick(hwnd);
    updateIndicators();
    repaint(hwnd);
}

void KineticScroller::onSize(HWND hwnd, SIZE size) {
    if (size.cx == clientSize.cx && size.cy == clientSize.cy)
        return;
    clientSize = size;
    updateIndicators();
    // The cached strip is as tall as the old client; drawIndicator makes a new one at the next
    // draw.
    if (indicatorImage_) {
        DeleteObject(indicatorImage_);
        indicatorImage_ = nullptr;
    }
    repaint(hwnd);
}

void KineticScroller::drawIndicator(HDC target) {
    if (!vertical.visible() || clientSize.cy >= contentSize.cy)
        return;
    HDC memory = CreateCompatibleDC(target);
    if (!memory)
        return;
    if (!indicatorImage_)
        indicatorImage_ = CreateCompatibleBitmap(target, indicatorThickness.cx, clientSize.cy);
    HGDIOBJ oldBitmap = indicatorImage_ ? SelectObject(memory, indicatorImage_) : nullptr;
    if (oldBitmap && oldBitmap != HGDI_ERROR) {
        const RECT strip{0, 0, indicatorThickness.cx, clientSize.cy};
        FillRect(memory, &strip, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
        HGDIOBJ oldBrush = SelectObject(memory, GetStockObject(GRAY_BRUSH));
        RoundRect(memory, 2, vertical.position, indicatorThickness.cx - 2,
                  vertical.position + vertical.length, 4, 4);
        SelectObject(memory, oldBrush);
        // Constant alpha 128 of 255, with no per-pixel alpha, lets about half of the rows show
        // through.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 128, 0};
        AlphaBlend(target, clientSize.cx - indicatorThickness.cx, 0, indicatorThickness.cx, clientSize.cy,
                   memory, 0, 0, indicatorThickness.cx, clientSize.cy, blend);
        // The bitmap outlives this call, so it must leave the memory DC before that is deleted.
        SelectObject(memory, oldBitmap);
    }
    DeleteDC(memory);
}

bool KineticScroller::ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam,
                                           LRESULT& result) {
    const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
    case WM_LBUTTONDOWN:
        onPress(hwnd, p);
        break;
    case WM_MOUSEMOVE:
        onMove(hwnd, wParam, p);
        break;
    case WM_LBUTTONUP:
        onRelease(hwnd);
        break;
    case WM_TIMER:
        // Other timers are left unhandled.
        if (wParam != kFlickTimer)
            return false;
        onTick(hwnd);
        break;
    case WM_SIZE:
        onSize(hwnd, SIZE{p.x, p.y});
        break;
    default:
        return false;
    }
    result = 0;
    return true;
}

} // namespace controls
