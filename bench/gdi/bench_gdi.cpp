// Full-screen (480 x 640) drawing against its peers in the same run: FillRect against memset and BitBlt
// against memcpy of the same bytes, AlphaBlend beside memcpy, and DrawTextW in glyphs per second from a warm
// glyph cache. Every case runs several rounds, interleaved with its peers, and the ratios printed after the
// table are those of the medians, with the build and the CPU that the run was pinned to.
#include "os/gdi/gdi.h"
#include "os/gdi/surface.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kW = 480, kH = 640;
// The bytes that one full-screen call writes. A 565 bitmap of the port keeps its pixels as 32-bit words that
// hold only 565 colours (all drawing works on one pixel format), so FillRect over the back buffer writes four
// bytes a pixel, as does BitBlt onto the 32-bit framebuffer: the peers are given the same bytes.
constexpr std::size_t kBytes = static_cast<std::size_t>(kW) * kH * 4;
// Rounds of every case when the command line names none.
constexpr int kRounds = 9;

struct MemoryCanvas {
    explicit MemoryCanvas(bool device565) {
        dc = CreateCompatibleDC(nullptr);
        if (device565) {
            bitmap = CreateCompatibleBitmap(nullptr, kW, kH);
        } else {
            BITMAPINFO info{};
            info.bmiHeader = {sizeof(BITMAPINFOHEADER), kW, -kH, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
            void* bits = nullptr;
            bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        }
        old = SelectObject(dc, bitmap);
    }
    ~MemoryCanvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

// The screen as the window system gives it: a surface DC on a 32-bit framebuffer.
struct ScreenCanvas {
    ScreenCanvas() : pixels(static_cast<std::size_t>(kW) * kH) {
        dc = port::gdi::createSurfaceDC({pixels.data(), kW, kH, kW}, {0, 0}, {RECT{0, 0, kW, kH}});
    }
    ~ScreenCanvas() { port::gdi::destroySurfaceDC(dc); }
    std::vector<std::uint32_t> pixels;
    HDC dc;
};

void Memset(benchmark::State& state) {
    std::vector<std::uint8_t> buffer(kBytes);
    int v = 0;
    for (auto _ : state) {
        std::memset(buffer.data(), ++v & 0xFF, kBytes);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void Memcpy(benchmark::State& state) {
    std::vector<std::uint8_t> a(kBytes, 1), b(kBytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kBytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

// The item list's back buffer: a 565 compatible bitmap filled white before rows are drawn.
void FillRectBackBuffer(benchmark::State& state) {
    MemoryCanvas c(true);
    RECT all{0, 0, kW, kH};
    HBRUSH brushes[2] = {static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)),
                         static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH))};
    int i = 0;
    for (auto _ : state)
        FillRect(c.dc, &all, brushes[++i & 1]);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

// The list's paint: the back buffer copied to the screen.
void BitBltToScreen(benchmark::State& state) {
    MemoryCanvas back(true);
    ScreenCanvas screen;
    RECT all{0, 0, kW, kH};
    FillRect(back.dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    for (auto _ : state)
        BitBlt(screen.dc, 0, 0, kW, kH, back.dc, 0, 0, SRCCOPY);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void AlphaBlendConstant(benchmark::State& state) {
    MemoryCanvas src(false), dst(false);
    RECT all{0, 0, kW, kH};
    FillRect(src.dc, &all, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    BLENDFUNCTION bf{AC_SRC_OVER, 0, 128, 0};
    for (auto _ : state)
        AlphaBlend(dst.dc, 0, 0, kW, kH, src.dc, 0, 0, kW, kH, bf);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kBytes));
}

void DrawTextScreen(benchmark::State& state) {
    MemoryCanvas c(false);
    LOGFONTW lf{};
    lf.lfHeight = -12;
    lf.lfQuality = CLEARTYPE_QUALITY;
    const char16_t face[] = u"Tahoma";
    std::memcpy(lf.lfFaceName, face, sizeof face);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(c.dc, font);
    SetBkMode(c.dc, TRANSPARENT);
    const std::u16string line = u"The quick brown fox jumps over the lazy dog 0123456789";
    constexpr int kLines = 40; // 16-pixel rows fill the 640-pixel screen
    RECT warm{0, 0, kW, kH};
    DrawTextW(c.dc, line.data(), static_cast<int>(line.size()), &warm, DT_SINGLELINE);
    for (auto _ : state)
        for (int i = 0; i < kLines; ++i) {
            RECT r{0, i * 16, kW, i * 16 + 16};
            DrawTextW(c.dc, line.data(), static_cast<int>(line.size()), &r, DT_SINGLELINE | DT_NOPREFIX);
        }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kLines * line.size()));
    SelectObject(c.dc, old);
    DeleteObject(font);
}

} // namespace

BENCHMARK(Memset);
BENCHMARK(FillRectBackBuffer);
BENCHMARK(Memcpy);
BENCHMARK(BitBltToScreen);
BENCHMARK(AlphaBlendConstant);
BENCHMARK(DrawTextScreen);

int main(int argc, char** argv) {
    return bench::runMain(argc, argv, {kRounds, true, true}, [](const bench::MedianReporter& reporter) {
        // A target of 0 is none.
        auto ratio = [&](const char* label, const char* a, const char* b, double target) {
            const double x = reporter.counter(a, "bytes_per_second"),
                         y = reporter.counter(b, "bytes_per_second");
            if (x <= 0 || y <= 0)
                return;
            std::printf("%-20s %5.2f  (%5.1f against %5.1f GB/s)", label, x / y, x / 1e9, y / 1e9);
            if (target > 0)
                std::printf("  target >= %.1f: %s", target, x / y >= target ? "met" : "MISSED");
            std::printf("\n");
        };
        ratio("FillRect / memset", "FillRectBackBuffer", "Memset", 0.5);
        ratio("BitBlt / memcpy", "BitBltToScreen", "Memcpy", 0.5);
        ratio("AlphaBlend / memcpy", "AlphaBlendConstant", "Memcpy", 0);
        if (const double g = reporter.counter("DrawTextScreen", "items_per_second"); g > 0)
            std::printf("%-20s %5.2f M  target >= 1 M: %s\n", "DrawTextW glyphs/s", g / 1e6,
                        g >= 1e6 ? "met" : "MISSED");
    });
}
