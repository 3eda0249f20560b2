// A helper program for the SDL2 backend's test, run under a virtual X server: opens the backend, presents a
// frame and reads the window's pixels back from the X server, pushes a stylus click through SDL and checks
// which window got it and where, and closes the window through SDL. Prints one line per check; exit status 0
// when all passed, 1 when one failed, 3 when the backend found no display.
#include "os/backend/screen.h"
#include "os/backend/sdl2/sdl_backend.h"
#include "os/gdi/gdi.h"
#include "os/kernel/clock.h"
#include "os/user/input.h"
#include "os/user/user.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int kScale = 2;
HWND g_target = nullptr;
HWND g_frame = nullptr;
int g_downs = 0;
POINT g_downAt{-1, -1};
HWND g_downWindow = nullptr;
bool g_closed = false;
std::vector<std::pair<UINT, WPARAM>> g_keys;

LRESULT probeProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_LBUTTONDOWN) {
        ++g_downs;
        g_downWindow = hwnd;
        g_downAt = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        return 0;
    }
    if ((msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR) && hwnd == g_target) {
        g_keys.emplace_back(msg, wParam);
        return 0;
    }
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        HBRUSH brush = CreateSolidBrush(hwnd == g_target ? RGB(255, 0, 0) : RGB(0, 255, 0));
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (msg == WM_CLOSE) {
        g_closed = hwnd == g_frame;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

void pump(port::SdlBackend& backend) {
    backend.waitForInput(0);
    MSG m{};
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

bool check(bool ok, const char* what) {
    std::printf("%s: %s\n", what, ok ? "ok" : "FAILED");
    return ok;
}

void pushButton(std::uint32_t type, int x, int y) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}

void pushKey(std::uint32_t type, SDL_Keycode key) {
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = key;
    SDL_PushEvent(&e);
}

} // namespace

int main() {
    // The software renderer draws with plain X requests, so that XSync makes the frame readable at once.
    setenv("SDL_RENDER_DRIVER", "software", 1);
    port::Screen& screen = port::Screen::create(240, 320, 96);
    std::string why;
    auto opened = port::SdlBackend::open(port::input::windowSystemInput(), kScale, &why);
    if (!opened) {
        std::printf("no display: %s\n", why.c_str());
        return 3;
    }
    port::SdlBackend& backend = *opened;
    SDL_Window* sdlWindow = backend.window();
    screen.setBackend(std::move(opened));
    bool ok = check(!port::clock::isVirtual(), "real clock");

    int w = 0;
    int h = 0;
    SDL_GetWindowSize(sdlWindow, &w, &h);
    ok &= check(w == 240 * kScale && h == 320 * kScale, "window is the screen times the scale");

    // A frame: the screen blue with a red block at (100, 120)-(110, 130).
    port::Surface& s = screen.surface();
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            s.pixels[y * s.stride + x] =
                (x >= 100 && x < 110 && y >= 120 && y < 130) ? 0x00FF0000u : 0x000000FFu;
    screen.addDamage(RECT{0, 0, s.width, s.height});
    screen.flush();

    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11)
        return check(false, "the window is an X11 window"), 1;
    Display* display = info.info.x11.display;
    auto grab = [&] {
        XSync(display, False);
        return XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(w),
                         static_cast<unsigned>(h), AllPlanes, ZPixmap);
    };
    XImage* image = grab();
    if (!image)
        return check(false, "the window's pixels can be read"), 1;
    auto at = [&](int x, int y) { return XGetPixel(image, x, y) & 0xFFFFFF; };
    // Each screen pixel covers kScale x kScale window pixels, with sharp edges (nearest neighbour).
    ok &= check(at(0, 0) == 0x0000FF && at(w - 1, h - 1) == 0x0000FF, "the frame reached the window");
    ok &= check(at(200, 240) == 0xFF0000 && at(219, 259) == 0xFF0000 && at(199, 240) == 0x0000FF &&
                    at(220, 259) == 0x0000FF,
                "screen pixels are scaled without blur");
    XDestroyImage(image);

    // A click at screen (70, 90) lands in the target child at (40, 60), at its client point (30, 30).
    WNDCLASSW wc{};
    wc.lpfnWndProc = probeProc;
    wc.lpszClassName = u"Probe";
    RegisterClassW(&wc);
    g_frame = CreateWindowExW(0, u"Probe", u"frame", WS_POPUP | WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                              nullptr, nullptr);
    g_target = CreateWindowExW(0, u"Probe", u"target", WS_CHILD | WS_VISIBLE, 40, 60, 100, 100, g_frame,
                               reinterpret_cast<HMENU>(5), nullptr, nullptr);
    pump(backend);
    // What the windows painted reaches the X window: the frame green, the target red.
    image = grab();
    if (!image)
        return check(false, "the window's pixels can be read"), 1;
    ok &= check(at(10 * kScale, 10 * kScale) == 0x00FF00 && at(40 * kScale, 60 * kScale) == 0xFF0000 &&
                    at(140 * kScale - 1, 160 * kScale - 1) == 0xFF0000 &&
                    at(140 * kScale, 160 * kScale) == 0x00FF00,
                "what the windows paint reaches the window");
    XDestroyImage(image);

    pushButton(SDL_MOUSEBUTTONDOWN, 70 * kScale + 1, 90 * kScale + 1);
    pushButton(SDL_MOUSEBUTTONUP, 70 * kScale + 1, 90 * kScale + 1);
    pump(backend);
    ok &= check(g_downs == 1 && g_downWindow == g_target && g_downAt.x == 30 && g_downAt.y == 30,
                "a click reaches the window under it at its client point");

    // Keys go to the focus window: F1 is the left soft key; typed text brings the characters that have no key
    // of their own (the letter comes from its key, so it is not doubled).
    SetFocus(g_target);
    pushKey(SDL_KEYDOWN, SDLK_F1);
    pushKey(SDL_KEYUP, SDLK_F1);
    SDL_Event text;
    std::memset(&text, 0, sizeof text);
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "a\xc3\xa9");
    SDL_PushEvent(&text);
    pump(backend);
    const std::vector<std::pair<UINT, WPARAM>> expectedKeys = {
        {WM_KEYDOWN, VK_F1}, {WM_KEYUP, VK_F1}, {WM_CHAR, 0xE9}};
    ok &= check(g_keys == expectedKeys, "keys and text reach the focus window");

    // wake() from another thread ends a wait without input (a lost wake would hang here).
    std::thread waker([&backend] { backend.wake(); });
    backend.waitForInput(INFINITE);
    waker.join();

    SDL_Event quit;
    std::memset(&quit, 0, sizeof quit);
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    pump(backend);
    ok &= check(g_closed, "closing the window closes the top-level window");

    DestroyWindow(g_frame);
    screen.setBackend(nullptr);
    return ok ? 0 : 1;
}
