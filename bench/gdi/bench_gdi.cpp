// Full-screen (480 x 640) drawing against its peers in the same run: FillRect against memset and BitBlt
// against memcpy of the same bytes, AlphaBlend beside memcpy, and DrawTextW in glyphs per second from a warm
// glyph cache. The ratios are printed after the table.
#include "os/gdi/gdi.h"
#include "os/gdi/surface.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kW = 480, kH = 640;
constexpr std::size_t kBytes = static_cast<std::size_t>(kW) * kH * 4;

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

// Keeps the per-second rates of each run so that the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto bytes = r.counters.find("bytes_per_second");
            auto items = r.counters.find("items_per_second");
            if (bytes != r.counters.end())
                rates[r.run_name.function_name] = bytes->second.value;
            if (items != r.counters.end())
                rates[r.run_name.function_name + "/items"] = items->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

} // namespace

BENCHMARK(Memset);
BENCHMARK(FillRectBackBuffer);
BENCHMARK(Memcpy);
BENCHMARK(BitBltToScreen);
BENCHMARK(AlphaBlendConstant);
BENCHMARK(DrawTextScreen);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto ratio = [&](const char* a, const char* b) {
        auto x = reporter.rates.find(a), y = reporter.rates.find(b);
        if (x == reporter.rates.end() || y == reporter.rates.end() || y->second == 0)
            return;
        std::printf("%-20s / %-8s = %.2f\n", a, b, x->second / y->second);
    };
    std::printf("\nThroughput ratios (same run):\n");
    ratio("FillRectBackBuffer", "Memset");
    ratio("BitBltToScreen", "Memcpy");
    ratio("AlphaBlendConstant", "Memcpy");
    if (auto g = reporter.rates.find("DrawTextScreen/items"); g != reporter.rates.end())
        std::printf("DrawTextW glyphs per second = %.0f (target 1000000)\n", g->second);
    benchmark::Shutdown();
    return 0;
}
