// Implements SdlBackend (sdl_backend.h) on SDL2.
#include "os/backend/sdl2/sdl_backend.h"

#include "os/backend/virtual_keys.h"
#include "os/kernel/clock.h"
#include "os/kernel/text.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace port {

namespace {

// The device's hardware key for an SDL key, 0 for keys that the device does not have.
UINT virtualKeyFor(SDL_Keycode key) {
    switch (key) {
    case SDLK_UP:
        return VK_UP;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_F1:
        return VK_TSOFT1;
    case SDLK_F2:
        return VK_TSOFT2;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    default:
        break;
    }
    if (key >= SDLK_a && key <= SDLK_z)
        return static_cast<UINT>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9)
        return static_cast<UINT>('0' + (key - SDLK_0));
    return 0;
}

// Letters and digits reach the program as keys, whose translation makes their characters; text input brings
// only the other characters, so that none arrives twice.
bool comesAsKey(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// Window pixels to screen pixels, rounding down also left of and above the window (a drag that leaves it).
int toScreen(int v, int scale) {
    return v >= 0 ? v / scale : -((-v + scale - 1) / scale);
}

} // namespace

int SdlBackend::fittingScale(int scale, int width, int height, int usableWidth, int usableHeight) {
    int fits = scale < 1 ? 1 : scale;
    while (fits > 1 && (width * fits > usableWidth || height * fits > usableHeight))
        --fits;
    return fits;
}

std::unique_ptr<SdlBackend> SdlBackend::open(InputSink& input, int scale, std::string* why,
                                             std::string* notice) {
    auto fail = [&](std::string reason) -> std::unique_ptr<SdlBackend> {
        if (why)
            *why = std::move(reason);
        return nullptr;
    };
    // Without a display server to talk to, SDL would try each of its drivers and some print their own
    // complaints; the program's one line says it better. A driver that the user picked is left to SDL.
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool hasX11 = x11 && *x11;
    const bool hasWayland = wayland && *wayland;
    if (!std::getenv("SDL_VIDEODRIVER")) {
        if (!hasX11 && !hasWayland)
            return fail("neither DISPLAY nor WAYLAND_DISPLAY is set");
        if (hasX11 != hasWayland)
            SDL_SetHint(SDL_HINT_VIDEODRIVER, hasX11 ? "x11" : "wayland");
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::string reason = SDL_GetError();
        SDL_Quit();
        return fail(reason);
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) {
        SDL_Quit();
        return fail(std::string("video driver '") + (driver ? driver : "") + "' has no display");
    }
    std::unique_ptr<SdlBackend> b(new SdlBackend());
    b->input_ = &input;
    b->scale_ = scale < 1 ? 1 : scale;
    Screen& screen = Screen::get();
    // A window larger than the display would open with its title and soft keys out of reach.
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        const int fits = fittingScale(b->scale_, screen.width(), screen.height(), usable.w, usable.h);
        if (fits != b->scale_ && notice)
            *notice = "the window at scale " + std::to_string(b->scale_) + " does not fit the display (" +
                      std::to_string(usable.w) + "x" + std::to_string(usable.h) + " usable); using scale " +
                      std::to_string(fits);
        b->scale_ = fits;
    }
    b->window_ = SDL_CreateWindow("tessarine", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                  screen.width() * b->scale_, screen.height() * b->scale_, 0);
    if (!b->window_)
        return fail(SDL_GetError());
    b->renderer_ = SDL_CreateRenderer(b->window_, -1, 0);
    if (!b->renderer_)
        b->renderer_ = SDL_CreateRenderer(b->window_, -1, SDL_RENDERER_SOFTWARE);
    if (!b->renderer_)
        return fail(SDL_GetError());
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // 0x00RRGGBB words are SDL's XRGB8888 ("RGB888").
    b->texture_ = SDL_CreateTexture(b->renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                    screen.width(), screen.height());
    if (!b->texture_)
        return fail(SDL_GetError());
    b->wakeEvent_ = SDL_RegisterEvents(1);
    if (b->wakeEvent_ == static_cast<std::uint32_t>(-1))
        return fail("no SDL event type left for waking the window");
    SDL_StartTextInput();
    clock::setVirtual(false);
    // The whole framebuffer once, so that the window never shows garbage before the first paint.
    b->present(RECT{0, 0, screen.width(), screen.height()});
    return b;
}

SdlBackend::~SdlBackend() {
    if (texture_)
        SDL_DestroyTexture(texture_);
    if (renderer_)
        SDL_DestroyRenderer(renderer_);
    if (window_)
        SDL_DestroyWindow(window_);
    SDL_Quit();
}

void SdlBackend::present(const RECT& damage) {
    Surface& s = Screen::get().surface();
    SDL_Rect r{damage.left, damage.top, damage.right - damage.left, damage.bottom - damage.top};
    if (r.w > 0 && r.h > 0) {
        const std::uint32_t* first = s.pixels + static_cast<std::size_t>(r.y) * s.stride + r.x;
        SDL_UpdateTexture(texture_, &r, first, s.stride * static_cast<int>(sizeof(std::uint32_t)));
    }
    // Renderers keep no picture between frames, so each present draws the whole (scaled) texture.
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

void SdlBackend::waitForInput(DWORD timeoutMs) {
    SDL_Event e;
    int timeout = timeoutMs == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(timeoutMs, 0x7FFFFFFF));
    if (wakePending_.exchange(false))
        timeout = 0;
    int got = timeout < 0 ? SDL_WaitEvent(&e) : SDL_WaitEventTimeout(&e, timeout);
    while (got) {
        handle(e);
        got = SDL_PollEvent(&e);
    }
    wakePending_ = false;
}

void SdlBackend::wake() {
    if (wakePending_.exchange(true))
        return;
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = wakeEvent_;
    SDL_PushEvent(&e);
}

void SdlBackend::bringToFront() {
    // The desktop may still refuse to take the focus from another program; raising is what can be asked.
    SDL_RaiseWindow(window_);
}

void SdlBackend::handle(const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        input_->closeRequested();
        return;
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
            SDL_RenderClear(renderer_);
            SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
            SDL_RenderPresent(renderer_);
        }
        return;
    case SDL_MOUSEBUTTONDOWN:
        if (e.button.button == SDL_BUTTON_LEFT) {
            stylusDown_ = true;
            input_->stylusDown(toScreen(e.button.x, scale_), toScreen(e.button.y, scale_));
        }
        return;
    case SDL_MOUSEMOTION:
        // A stylus does not hover: moves count only while it touches the screen.
        if (stylusDown_)
            input_->stylusMove(toScreen(e.motion.x, scale_), toScreen(e.motion.y, scale_));
        return;
    case SDL_MOUSEBUTTONUP:
        if (e.button.button == SDL_BUTTON_LEFT && stylusDown_) {
            stylusDown_ = false;
            input_->stylusUp(toScreen(e.button.x, scale_), toScreen(e.button.y, scale_));
        }
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        UINT vk = virtualKeyFor(e.key.keysym.sym);
        if (vk == 0)
            return;
        // A shifted digit is a symbol on the desktop's keyboard: it comes as text input instead.
        if (vk >= '0' && vk <= '9' && (e.key.keysym.mod & KMOD_SHIFT) != 0)
            return;
        if (e.type == SDL_KEYDOWN)
            input_->keyDown(vk);
        else
            input_->keyUp(vk);
        return;
    }
    case SDL_TEXTINPUT:
        for (char16_t c : fromUtf8(e.text.text))
            if (!comesAsKey(c))
                input_->character(c);
        return;
    default:
        return;
    }
}

std::optional<std::u16string> SdlBackend::desktopClipboardText() {
    if (!SDL_HasClipboardText())
        return std::nullopt;
    char* text = SDL_GetClipboardText();
    if (!text)
        return std::nullopt;
    std::u16string wide = fromUtf8(text);
    SDL_free(text);
    return wide;
}

void SdlBackend::setDesktopClipboardText(std::u16string_view text) {
    SDL_SetClipboardText(toUtf8(text).c_str());
}

} // namespace port
