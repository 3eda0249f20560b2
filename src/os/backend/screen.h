// The device's one screen: its framebuffer, its size and density, the room kept for the shell's chrome, the
// damage that a backend has still to present, and the backend that presents it and waits for input.
#pragma once

#include "os/backend/surface.h"
#include "os/backend/wake_signal.h"
#include "os/kernel/types.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace port {

// What a backend does for the user-interface thread. Every call comes from that thread.
class Backend {
public:
    virtual ~Backend() = default;
    // Shows the damaged part of the framebuffer (screen coordinates).
    virtual void present(const RECT& damage) = 0;
    // The user-interface thread has nothing to do but wait for input: no message is queued, nothing needs
    // painting, and the next timer is due in `timeoutMs` on the port clock (INFINITE when there is none).
    // The backend delivers input through port::input (or advances the virtual clock) and returns; returning
    // without doing anything is allowed. A scripted backend runs its next command here, so a command runs
    // exactly when the program is idle, whichever loop is waiting.
    virtual void waitForInput(DWORD timeoutMs) = 0;
    // Called from any thread: something was posted to the user-interface thread or a handle that it waits on
    // was signalled; a blocking waitForInput should return soon.
    virtual void wake() = 0;
    // True when GetTickCount follows the real clock (a window); false for the virtual clock (headless).
    virtual bool realClock() const = 0;
    // Another copy of the program asked this one to come to the front: a backend with a window on the
    // desktop raises it.
    virtual void bringToFront() {}
    // The signal that wake() gives, for an idle source that blocks inside waitForInput (the script driver
    // waiting for a line of standard input): null when the backend has none.
    virtual std::shared_ptr<WakeSignal> wakeSignal() { return nullptr; }
};

class Screen {
public:
    // Creates the process's screen (once, before any window). Width and height in pixels, dpi for both axes.
    static Screen& create(int width, int height, int dpi);
    // The screen; created at the default size (240x320 at 96 dpi, no backend) on first use if create() was
    // not called, so that unit tests need no set-up.
    static Screen& get();
    // Drops the screen (tests that change the size).
    static void reset();

    int width() const { return surface_.width; }
    int height() const { return surface_.height; }
    int dpiX() const { return dpi_; }
    int dpiY() const { return dpi_; }
    Surface& surface() { return surface_; }

    // The shell's chrome: the navigation bar across the top and the menu bar across the bottom. Top-level
    // windows live in the work area between them.
    int navBarHeight() const;
    int menuBarHeight() const;
    RECT workArea() const;

    // Damage: rectangles of the framebuffer that changed since the last present.
    void addDamage(const RECT& r);
    // Presents the accumulated damage through the backend (if any) and clears it.
    void flush();
    bool hasDamage() const { return damage_.right > damage_.left && damage_.bottom > damage_.top; }

    void setBackend(std::unique_ptr<Backend> backend);
    Backend* backend() const { return backend_.get(); }

private:
    Screen(int width, int height, int dpi);
    std::vector<std::uint32_t> pixels_;
    Surface surface_;
    int dpi_ = 96;
    RECT damage_{0, 0, 0, 0};
    std::unique_ptr<Backend> backend_;
};

// Density scaling: n pixels of a 96-dpi screen at the screen's logical density, sign(n) x
// floor((|n| x dpi + 48) / 96), with the densities read from the screen once at first use and kept.
int dpX(int n);
int dpY(int n);
// Pixel height of a p-point font: floor((p x vertical dpi + 36) / 72).
int ptHeight(int points);

} // namespace port
