// The touch list at 480 x 640 (192 dpi) with 100,000 property rows (caption, value and underline, 40 pixels
// each) against a 60 Hz frame in the same run: one flick tick's full repaint (scroll, every visible row drawn
// into the back buffer, the indicator blended over it, the buffer copied to the screen) near the top and at
// the bottom of the list, and indexAtY for the last row. Geometry walks the rows from the start, so the
// bottom is the costly end. The ratios to the frame are printed after the table.
#include "controls/property_list_ctrl.h"
#include "os/backend/screen.h"
#include "os/user/user.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kW = 480, kH = 640;
constexpr int kRows = 100'000;
constexpr double kFrameNs = 1e9 / 60.0;

struct Fixture {
    Fixture() {
        rows.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            auto row = std::make_unique<controls::TextPropertyRow>();
            std::u16string caption = u"Row A";
            caption.back() = static_cast<char16_t>(u'A' + i % 26);
            controls::PropertyListCtrl::setCaption(row.get(), caption);
            row->value = u"Value of row number 0";
            row->value.back() = static_cast<char16_t>(u'0' + i % 10);
            list.addItem(row.get());
            rows.push_back(std::move(row));
        }
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"BenchListParent";
        RegisterClassW(&wc);
        parent = CreateWindowExW(0, wc.lpszClassName, u"", WS_POPUP | WS_VISIBLE, 0, 0, kW, kH, nullptr,
                                 nullptr, nullptr, nullptr);
        if (!list.Create(parent, RECT{0, 0, kW, kH})) {
            std::fprintf(stderr, "bench_controls: the list window could not be made\n");
            std::exit(1);
        }
        list.refreshContentSize();
        list.Invalidate(FALSE);
        list.UpdateWindow();
    }
    ~Fixture() {
        list.DestroyWindow();
        DestroyWindow(parent);
    }
    // One flick tick: the offset moves by a flick's speed, then the whole list repaints at once.
    void tick(int& y, int from, int to) {
        y += 37;
        if (y > to)
            y = from;
        list.scroller().setScroll(0, y);
        InvalidateRect(list, nullptr, FALSE);
        UpdateWindow(list);
    }
    controls::PropertyListCtrl list;
    std::vector<std::unique_ptr<controls::TextPropertyRow>> rows;
    HWND parent = nullptr;
};

Fixture& fixture() {
    static Fixture* f = [] {
        port::Screen::create(kW, kH, 192);
        return new Fixture;
    }();
    return *f;
}

void FlickFrameAtTop(benchmark::State& state) {
    Fixture& f = fixture();
    int y = 0;
    for (auto _ : state)
        f.tick(y, 0, 4000);
}

void FlickFrameAtBottom(benchmark::State& state) {
    Fixture& f = fixture();
    const int end = f.list.totalHeight() - kH;
    int y = end - 4000;
    for (auto _ : state)
        f.tick(y, end - 4000, end);
}

void IndexAtYBottom(benchmark::State& state) {
    Fixture& f = fixture();
    const int bottom = f.list.totalHeight();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.list.indexAtY(bottom));
}

// The peer of IndexAtYBottom: the same answer found by walking the row heights from the start, as geometry
// without the running sums does (a paint does it twice: indexAtY and itemTop).
void WalkHeightsToBottom(benchmark::State& state) {
    Fixture& f = fixture();
    const int bottom = f.list.totalHeight();
    for (auto _ : state) {
        int sum = 0, found = -1;
        for (int i = 0; i < f.list.itemCount(); ++i) {
            sum += f.list.itemAt(i)->height;
            if (sum >= bottom) {
                found = i;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}

} // namespace

BENCHMARK(FlickFrameAtTop)->Unit(benchmark::kMicrosecond);
BENCHMARK(FlickFrameAtBottom)->Unit(benchmark::kMicrosecond);
BENCHMARK(IndexAtYBottom)->Unit(benchmark::kMicrosecond);
BENCHMARK(WalkHeightsToBottom)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    return bench::runMain(argc, argv, {7, true, true}, [](const bench::MedianReporter& reporter) {
        std::printf("\nShare of a 60 Hz frame (16.7 ms), same run (target <= 0.10 for a flick frame):\n");
        for (const char* name :
             {"FlickFrameAtTop", "FlickFrameAtBottom", "IndexAtYBottom", "WalkHeightsToBottom"}) {
            const double ns = reporter.seconds(name) * 1e9;
            if (ns > 0)
                std::printf("%-20s %9.3f us  %.4f of a frame\n", name, ns / 1e3, ns / kFrameNs);
        }
    });
}
