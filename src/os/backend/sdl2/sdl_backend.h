// SdlBackend: the screen in an SDL2 window on the desktop, `scale` window pixels per screen pixel (nearest
// neighbour). The left mouse button is the stylus, the keyboard the device's hardware keys (arrows, Return,
// Tab, Escape, Backspace, F1 and F2 as the left and right soft keys, letters and digits, Ctrl and Shift),
// text input gives the characters that have no key of their own. The port clock follows the real clock.
//
// Input and the closing of the window go to the input sink that the window system implements (closing asks
// the program to end); frames come from the screen through present().
#pragma once

#include "os/backend/input_sink.h"
#include "os/backend/screen.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
union SDL_Event;

namespace port {

class SdlBackend : public Backend {
public:
    // Opens the window for the current screen, handing its input to `input`. Null when there is no display:
    // SDL cannot start its video, or it picked a driver without a display ("offscreen", "dummy"); `why` then
    // says which. A window that would not fit the display's usable area at `scale` gets the largest scale
    // that fits, and `notice` says so.
    static std::unique_ptr<SdlBackend> open(InputSink& input, int scale, std::string* why = nullptr,
                                            std::string* notice = nullptr);
    // The largest scale from 1 to `scale` at which a `width` x `height` screen fits a `usableWidth` x
    // `usableHeight` area (1 when none does).
    static int fittingScale(int scale, int width, int height, int usableWidth, int usableHeight);
    ~SdlBackend() override;

    void present(const RECT& damage) override;
    void waitForInput(DWORD timeoutMs) override;
    void wake() override;
    bool realClock() const override { return true; }
    void bringToFront() override;

    SDL_Window* window() const { return window_; }
    int scale() const { return scale_; }
    // The SDL event type that wake() pushes.
    std::uint32_t wakeEventType() const { return wakeEvent_; }

    // The desktop's clipboard text (none when it holds no text), and putting text there; for the program's
    // clipboard while a window is open.
    static std::optional<std::u16string> desktopClipboardText();
    static void setDesktopClipboardText(std::u16string_view text);

private:
    SdlBackend() = default;
    void handle(const SDL_Event& e);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    InputSink* input_ = nullptr;
    int scale_ = 1;
    std::uint32_t wakeEvent_ = 0;
    std::atomic<bool> wakePending_{false};
    bool stylusDown_ = false;
};

} // namespace port
