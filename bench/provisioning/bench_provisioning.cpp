// A predefined query whose answer is about 1 MB (CM_WiFiEntries on a device seeded with 6,000 Wi-Fi
// entries), from the selection in the box to the painted control of each presentation mode, against parsing
// the same answer alone, in one run. Two more rows say where the time goes: the configuration service's call
// alone, and the redraw of each mode from the answer already parsed. The ratios printed at the end are the
// figures that count (target: the whole query costs at most twice the parse, in every mode), with the view's
// own share beside them (the same query while the service hands back the recorded answer at once), so that
// the view and the service can each be read against the parse.
#include "os/comctl/combobox.h"
#include "os/comctl/common_controls.h"
#include "os/kernel/text.h"
#include "os/res/res.h"
#include "os/services/config_service.h"
#include "os/services/device.h"
#include "os/services/imaging/imaging.h"
#include "os/user/user.h"
#include "platform/image_loader.h"
#include "provisioning/csp_catalogue.h"
#include "provisioning/provisioning_view.h"
#include "resources/program_resources.h"
#include "resources/resource_ids.h"
#include "support/view_host.h"
#include "ui/app_module.h"
#include "xml/xml_memory.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kEntries = 6000;
constexpr int kWiFiLine = 15;

std::string scratch() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "tess-bench-provisioning-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

std::u16string seedDocument() {
    std::string text = "<wap-provisioningdoc><characteristic type=\"CM_WiFiEntries\">";
    for (int i = 0; i < kEntries; ++i)
        text += "<characteristic type=\"Bench WLAN " + std::to_string(100000 + i) +
                "\"><parm name=\"DestId\" value=\"{436EF144-B4FB-4863-A041-8F905A62C572}\"/>"
                "<parm name=\"Enabled\" value=\"1\"/></characteristic>";
    return port::fromUtf8(text + "</characteristic></wap-provisioningdoc>");
}

void pump() {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// The device with its 6,000 entries, the program's resources and the view in a host window of the screen's
// work size, made once for the whole run.
class Setting {
public:
    Setting() : root_(scratch()) {
        std::string error;
        if (!port::device::open(root_ + "/device", &error)) {
            std::fprintf(stderr, "bench_provisioning: %s\n", error.c_str());
            std::abort();
        }
        LPWSTR answer = nullptr;
        const std::u16string seed = seedDocument();
        if (DMProcessConfigXML(seed.c_str(), CFGFLAG_PROCESS, &answer) != S_OK)
            std::abort();
        delete[] answer;

        XmlChar* query = provisioning::buildQueryDocument(kWiFiLine).toText(true);
        queryText = query;
        xmlFree(query);
        if (DMProcessConfigXML(queryText.c_str(), CFGFLAG_PROCESS, &answer) != S_OK)
            std::abort();
        answerText = answer;
        delete[] answer;

        host_.emplace(u"BenchHost", WS_VISIBLE | WS_CLIPCHILDREN);
        view = std::make_unique<provisioning::ProvisioningView>();
        HWND window = view->CreateView(host_->window());
        if (!window)
            std::abort();
        bench::ViewHost::place(window);
        ShowWindow(window, SW_SHOW);
        pump();
    }
    ~Setting() {
        DestroyWindow(host_->window());
        pump();
        view.reset();
        host_->close();
        port::device::close();
        std::filesystem::remove_all(root_);
    }

    // The user picks the Wi-Fi line and the view runs its query; the control of the mode is then painted.
    void chooseWiFi() {
        HWND box = GetDlgItem(view->GetViewWindow(), resources::IDC_QUERY_BOX);
        SendMessageW(box, CB_SETCURSEL, kWiFiLine, 0);
        SendMessageW(view->GetViewWindow(), WM_COMMAND, MAKEWPARAM(resources::IDC_QUERY_BOX, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(box));
        pump();
    }
    // The mode's command: the control is drawn again from the answer and painted.
    void redraw(UINT command) {
        SendMessageW(view->GetViewWindow(), WM_COMMAND, command, 0);
        pump();
    }

    std::u16string queryText;
    std::u16string answerText;
    std::unique_ptr<provisioning::ProvisioningView> view;

private:
    std::string root_;
    std::optional<bench::ViewHost> host_;
};

Setting& setting() {
    static Setting s;
    return s;
}

constexpr UINT kModes[] = {resources::ID_VIEW_TREE, resources::ID_VIEW_LIST, resources::ID_VIEW_HTML};

void BM_QueryToPaint(benchmark::State& state) {
    Setting& s = setting();
    const UINT mode = kModes[state.range(0)];
    s.redraw(mode);
    for (auto _ : state)
        s.chooseWiFi();
    state.counters["answer_units"] = static_cast<double>(s.answerText.size());
}
BENCHMARK(BM_QueryToPaint)->ArgName("mode")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The answer that the service gave, handed out again at once: the whole query with a service that costs
// nothing beyond a copy, which is the view's own share from the selection to the painted control.
const std::u16string* g_recordedAnswer = nullptr;

HRESULT recordedService(LPCWSTR, DWORD, LPWSTR* answer) {
    auto* copy = new WCHAR[g_recordedAnswer->size() + 1];
    std::copy(g_recordedAnswer->begin(), g_recordedAnswer->end(), copy);
    copy[g_recordedAnswer->size()] = 0;
    *answer = copy;
    return S_OK;
}

void BM_QueryWithoutService(benchmark::State& state) {
    Setting& s = setting();
    const UINT mode = kModes[state.range(0)];
    s.redraw(mode);
    g_recordedAnswer = &s.answerText;
    s.view->Runner().setConfigService(recordedService);
    for (auto _ : state)
        s.chooseWiFi();
    s.view->Runner().setConfigService(DMProcessConfigXML);
}
BENCHMARK(BM_QueryWithoutService)->ArgName("mode")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_ParseAnswer(benchmark::State& state) {
    Setting& s = setting();
    for (auto _ : state) {
        XmlNodeRef tree = XmlNodeRef::parseText(s.answerText.c_str());
        benchmark::DoNotOptimize(tree);
    }
}
BENCHMARK(BM_ParseAnswer)->Unit(benchmark::kMillisecond);

void BM_ServiceCall(benchmark::State& state) {
    Setting& s = setting();
    for (auto _ : state) {
        LPWSTR answer = nullptr;
        if (DMProcessConfigXML(s.queryText.c_str(), CFGFLAG_PROCESS, &answer) != S_OK)
            state.SkipWithError("the query failed");
        benchmark::DoNotOptimize(answer);
        delete[] answer;
    }
}
BENCHMARK(BM_ServiceCall)->Unit(benchmark::kMillisecond);

void BM_RedrawMode(benchmark::State& state) {
    Setting& s = setting();
    const UINT mode = kModes[state.range(0)];
    s.chooseWiFi();
    for (auto _ : state)
        s.redraw(mode);
}
BENCHMARK(BM_RedrawMode)->ArgName("mode")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Keeps the median time per iteration of each benchmark (the mean when it ran once) for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.iterations <= 0)
                continue;
            const std::string name = run.run_name.str();
            const double seconds = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians_[name] = seconds;
            else if (run.run_type == Run::RT_Iteration && !medians_.count(name))
                singles_[name] = seconds;
        }
    }
    double of(const std::string& name) const {
        if (auto m = medians_.find(name); m != medians_.end())
            return m->second;
        auto s = singles_.find(name);
        return s == singles_.end() ? 0 : s->second;
    }
    void printRatios() const {
        const double parse = of("BM_ParseAnswer");
        if (parse <= 0)
            return;
        const char* names[] = {"TreeView", "ListView", "HtmlView"};
        std::printf(
            "service call / parse = %.2fx (the configuration service alone, the same in every mode)\n",
            of("BM_ServiceCall") / parse);
        for (int mode = 0; mode < 3; ++mode) {
            const std::string arg = "/mode:" + std::to_string(mode);
            std::printf("%-8s whole query / parse = %.2fx (target <= 2.00x); the view alone / parse = %.2fx; "
                        "redraw / parse = %.2fx\n",
                        names[mode], of("BM_QueryToPaint" + arg) / parse,
                        of("BM_QueryWithoutService" + arg) / parse, of("BM_RedrawMode" + arg) / parse);
        }
    }

private:
    std::map<std::string, double> medians_;
    std::map<std::string, double> singles_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    benchmark::Shutdown();
    return 0;
}
