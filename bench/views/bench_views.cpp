// The two views on their data, each beside its peer in the same run:
// - BM_ExplorerNavigate: FileExplorerView::navigate into a folder of 10,000 files (both passes, the shell's
//   icon for every entry, the rows, the first paint) against BM_LsLong, `ls -l` of the same folder, spawned
//   with its output to /dev/null (target: at most 1.5x);
// - BM_ContactsLoad: ContactView::loadContacts over a store of 5,000 vCard files (reading and parsing them in
//   the store's order, the letter rows, the first paint) against BM_ReadFiles, opening and reading the same
//   5,000 files whole (target: at most 3x).
// The ratios of the medians are printed after the table.
#include "contacts/contact_view.h"
#include "fileexplorer/file_explorer_view.h"
#include "os/res/res.h"
#include "os/services/contacts/contact_store.h"
#include "os/services/contacts/pimstore.h"
#include "os/shell/device_path.h"
#include "os/user/user.h"
#include "support/bench_support.h"
#include "support/view_host.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kEntries = 10000;
constexpr int kCards = 5000;

// The data of both views, made once: a device root with \many\ of 10,000 small files of a few kinds, and a
// store of 5,000 vCards as phones and sync programs write them.
struct Data {
    fs::path base;
    fs::path root;
    fs::path many;
    fs::path store;
    std::vector<std::string> cardFiles;

    Data() {
        base = bench::scratchFolder("tess-bench-views");
        root = base / "root";
        many = root / "many";
        store = base / "contacts";
        fs::create_directories(many);
        fs::create_directories(store);
        static const char* const kinds[] = {".txt", ".png", ".html", ".pdf", ".c"};
        for (int i = 0; i < kEntries; ++i)
            std::ofstream(many / ("file" + std::to_string(i) + kinds[i % 5])) << "content " << i << "\n";
        static const char* const lasts[] = {"Adams", "Baker", "Brown", "Clark", "Davis", "Evans", "Green"};
        for (int i = 0; i < kCards; ++i) {
            const std::string name = (store / ("card" + std::to_string(i) + ".vcf")).string();
            std::ofstream(name)
                << "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" << i << "\r\nFN:First" << i << " " << lasts[i % 7]
                << "\r\nN:" << lasts[i % 7] << ";First" << i << ";;;\r\nTEL;TYPE=CELL:+1 555 " << 1000 + i
                << "\r\nTEL;TYPE=WORK,VOICE:+1 555 2000\r\nEMAIL;TYPE=INTERNET:first" << i
                << "@example.test\r\nORG:Example Ltd\r\nNOTE:A note that is folded over two\r\n"
                   " lines, as mail programs write long ones.\r\nEND:VCARD\r\n";
            cardFiles.push_back(name);
        }
    }
    ~Data() { fs::remove_all(base); }
};

Data& data() {
    static Data d;
    return d;
}

bench::ViewHost& host() {
    static bench::ViewHost h(u"BenchViewsParent");
    return h;
}

void BM_ExplorerNavigate(benchmark::State& state) {
    Data& d = data();
    bench::ViewHost& h = host();
    port::shell::setDeviceRoot(d.root.string());
    fileexplorer::FileExplorerView view;
    h.place(view.CreateView(h.window()));
    for (auto _ : state) {
        view.navigate(u"\\many\\", u"*.*");
        if (view.itemCount() != kEntries)
            state.SkipWithError("not every entry was listed");
    }
    view.DestroyWindow();
}

void BM_LsLong(benchmark::State& state) {
    const std::string folder = data().many.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    for (auto _ : state) {
        const char* argv[] = {"ls", "-l", folder.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "ls", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) {
            state.SkipWithError("ls could not be started");
            break;
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
}

void BM_ContactsLoad(benchmark::State& state) {
    Data& d = data();
    bench::ViewHost& h = host();
    port::contacts::registerContactStore(d.store.string());
    contacts::ContactView view;
    h.place(view.CreateView(h.window()));
    for (auto _ : state) {
        view.loadContacts();
        // Six letter rows: Baker and Brown share theirs.
        if (view.itemCount() != kCards + 6)
            state.SkipWithError("not every contact was listed");
    }
    view.DestroyWindow();
}

// The store's part of a load alone: reading, parsing and ordering the files, without the view's rows.
void BM_StoreRead(benchmark::State& state) {
    port::contacts::ContactStore::instance().setFolder(data().store.string());
    std::vector<std::shared_ptr<const port::contacts::StoredContact>> contacts;
    for (auto _ : state) {
        if (!port::contacts::ContactStore::instance().read(&contacts) || contacts.size() != kCards)
            state.SkipWithError("the store was not read");
    }
}

void BM_ReadFiles(benchmark::State& state) {
    std::string bytes;
    for (auto _ : state) {
        for (const std::string& name : data().cardFiles) {
            const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            ::fstat(fd, &st);
            bytes.resize(static_cast<std::size_t>(st.st_size));
            benchmark::DoNotOptimize(::read(fd, bytes.data(), bytes.size()));
            ::close(fd);
        }
    }
}

BENCHMARK(BM_ExplorerNavigate)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_LsLong)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ContactsLoad)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_StoreRead)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReadFiles)->Unit(benchmark::kMillisecond)->Repetitions(7)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    return bench::runMain(argc, argv, {}, [](const bench::MedianReporter& reporter) {
        std::printf("\nMedians as ratios to their peers:\n");
        struct Pair {
            const char* ours;
            const char* peer;
            double target;
        };
        for (const Pair& pair :
             {Pair{"BM_ExplorerNavigate", "BM_LsLong", 1.5}, Pair{"BM_ContactsLoad", "BM_ReadFiles", 3.0}}) {
            const double o = reporter.seconds(pair.ours), p = reporter.seconds(pair.peer);
            if (o <= 0 || p <= 0) {
                std::printf("%-20s against %-14s (not measured)\n", pair.ours, pair.peer);
                continue;
            }
            const double ratio = o / p;
            std::printf("%-20s against %-14s %6.2fx  (%.1f ms against %.1f ms)  target <= %.1fx: %s\n",
                        pair.ours, pair.peer, ratio, o * 1000.0, p * 1000.0, pair.target,
                        ratio <= pair.target ? "met" : "MISSED");
        }
    });
}
