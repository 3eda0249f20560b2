/*
 * Keeps the process's one framebuffer and gathers what changed on it until a backend shows it.
 * addDamage clips a changed rectangle to the screen and widens one bounding box with it; flush
 * hands that box to the backend and starts again from empty. The mutex guards creating, finding
 * and dropping the screen, not its pixels or its damage. The density helpers read the screen
 * through Screen::get, so their first use creates the default screen when there is none.
 */
#include "os/backend/screen.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace port {

namespace {
std::unique_ptr<Screen> g_screen;
std::mutex g_screenMutex;

// The densities are read from the screen once, at the first use of a density helper, and then kept.
struct Densities {
    int x = 0;
    int y = 0;
};
Densities& densities() {
    static Densities d = [] {
        Screen& s = Screen::get();
        return Densities{s.dpiX(), s.dpiY()};
    }();
    return d;
}

int scale(int n, int dpi) {
    long long a = n < 0 ? -static_cast<long long>(n) : n;
    // Half of 96 is added to round the magnitude to nearest, and the sign goes back on afterwards:
    // 3 at 144 dpi gives 480 / 96 = 5, and -3 gives -5.
    long long v = (a * dpi + 48) / 96;
    return static_cast<int>(n < 0 ? -v : v);
}
} // namespace

Screen::Screen(int width, int height, int dpi)
    : pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0x00FFFFFFu), dpi_(dpi) {
    // surface_ only borrows the memory of pixels_, so the vector must not be resized after this.
    surface_.pixels = pixels_.data();
    surface_.width = width;
    surface_.height = height;
    surface_.stride = width;
}

Screen& Screen::create(int width, int height, int dpi) {
    std::lock_guard lock(g_screenMutex);
    g_screen.reset(new Screen(std::max(1, width), std::max(1, height), dpi > 0 ? dpi : 96));
    return *g_screen;
}

Screen& Screen::get() {
    {
        std::lock_guard lock(g_screenMutex);
        if (g_screen)
            return *g_screen;
    }
    return create(240, 320, 96);
}

void Screen::reset() {
    std::lock_guard lock(g_screenMutex);
    g_screen.reset();
}

// The chrome's bars are 26 pixels of a 96-dpi screen each, scaled to the screen's density.
int Screen::navBarHeight() const { return scale(26, dpi_); }
int Screen::menuBarHeight() const { return scale(26, dpi_); }

RECT Screen::workArea() const {
    return RECT{0, navBarHeight(), width(), std::max(navBarHeight(), height() - menuBarHeight())};
}

void Screen::addDamage(const RECT& r) {
    RECT c{std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, width()),
           std::min<LONG>(r.bottom, height())};
    if (c.right <= c.left || c.bottom <= c.top)
        return;
    if (!hasDamage()) {
        damage_ = c;
        return;
    }
    damage_.left = std::min(damage_.left, c.left);
    damage_.top = std::min(damage_.top, c.top);
    damage_.right = std::max(damage_.right, c.right);
    damage_.bottom = std::max(damage_.bottom, c.bottom);
}

void Screen::flush() {
    if (!hasDamage())
        return;
    RECT d = damage_;
    // Cleared before the call, so that damage added while the backend presents is kept for the
    // next flush.
    damage_ = RECT{0, 0, 0, 0};
    if (backend_)
        backend_->present(d);
}

void Screen::setBackend(std::unique_ptr<Backend> backend) { backend_ = std::move(backend); }

int dpX(int n) { return scale(n, densities().x); }
int dpY(int n) { return scale(n, densities().y); }
int ptHeight(int points) { return static_cast<int>((static_cast<long long>(points) * densities().y + 36) / 72); }

} // namespace port
