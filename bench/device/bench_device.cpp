// The device store under the configuration service, side by side with its peers in the same run: applying a
// 64 KB document of 1,000 parms against plain SQLite upserting 1,000 rows in one transaction, the recursive
// query of a 10,000-parm tree against selecting those rows; a one-parm query on a device that holds 200,000
// values against the same query on a fresh device; and `reg export` of a key of 50,000 values against
// applying those values as a document. The ratios printed at the end are the figures that count (target:
// within 2x of the peer).
#include "os/kernel/text.h"
#include "os/services/config_service.h"
#include "os/services/device.h"
#include "os/services/regfile.h"
#include "os/services/registry.h"
#include "support/bench_support.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kApplyEntries = 50;
constexpr int kApplyParms = 20; // 1,000 parms
constexpr int kTreeEntries = 100;
constexpr int kTreeParms = 100; // 10,000 parms

// The value of parm p of entry e, padded so that the apply document is about 64 KB.
std::string value(int e, int p) {
    return "value-" + std::to_string(e) + "-" + std::to_string(p) + "-padding-padding";
}

std::u16string document(const char* prefix, int entries, int parms) {
    std::string text = "<wap-provisioningdoc><characteristic type=\"BrowserFavorite\">";
    for (int e = 0; e < entries; ++e) {
        text += "<characteristic type=\"" + std::string(prefix) + std::to_string(e) + "\">";
        for (int p = 0; p < parms; ++p)
            text += "<parm name=\"P" + std::to_string(p) + "\" value=\"" + value(e, p) + "\"/>";
        text += "</characteristic>";
    }
    return port::fromUtf8(text + "</characteristic></wap-provisioningdoc>");
}

HRESULT apply(const std::u16string& doc) {
    LPWSTR answer = nullptr;
    HRESULT hr = DMProcessConfigXML(doc.c_str(), CFGFLAG_PROCESS, &answer);
    delete[] answer;
    return hr;
}

// Times a query document through the configuration service, answer and all.
void timeQuery(benchmark::State& state, const char* query) {
    const std::u16string doc = port::fromUtf8(query);
    for (auto _ : state) {
        LPWSTR answer = nullptr;
        if (DMProcessConfigXML(doc.c_str(), CFGFLAG_PROCESS, &answer) != S_OK)
            state.SkipWithError("the query failed");
        benchmark::DoNotOptimize(answer);
        delete[] answer;
    }
}

class Device {
public:
    // A device of the sample seed; with `tree`, the 10,000-parm tree of the query benchmark as well.
    explicit Device(bool tree = true) : root_(bench::scratchFolder("tess-bench-device")) {
        std::string error;
        if (!port::device::open(root_ + "/device", &error)) {
            std::fprintf(stderr, "bench_device: %s\n", error.c_str());
            std::abort();
        }
        if (tree && apply(document("Tree ", kTreeEntries, kTreeParms)) != S_OK)
            std::abort();
    }
    ~Device() {
        port::device::close();
        std::filesystem::remove_all(root_);
    }

private:
    std::string root_;
};

// The same rows in a plain table: one row per parm with its key path, as a registry on SQLite keeps them.
class PlainSqlite {
public:
    PlainSqlite() : root_(bench::scratchFolder("tess-bench-sqlite")) {
        sqlite3_open((root_ + "/plain.db").c_str(), &db_);
        exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
             "CREATE TABLE parms(path TEXT NOT NULL COLLATE NOCASE, name TEXT NOT NULL COLLATE NOCASE, value "
             "TEXT,"
             " PRIMARY KEY(path, name));");
        sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO parms(path, name, value) VALUES(?1, ?2, ?3)", -1,
                           &insert_, nullptr);
        sqlite3_prepare_v2(db_,
                           "SELECT path, name, value FROM parms WHERE path >= ?1 AND path < ?2 ORDER BY path",
                           -1, &select_, nullptr);
        upsert("Tree ", kTreeEntries, kTreeParms);
    }
    ~PlainSqlite() {
        sqlite3_finalize(insert_);
        sqlite3_finalize(select_);
        sqlite3_close(db_);
        std::filesystem::remove_all(root_);
    }

    void upsert(const char* prefix, int entries, int parms) {
        exec("BEGIN IMMEDIATE");
        for (int e = 0; e < entries; ++e) {
            const std::string path =
                "Software\\TessarinePort\\CSP\\BrowserFavorite\\" + std::string(prefix) + std::to_string(e);
            for (int p = 0; p < parms; ++p) {
                const std::string name = "P" + std::to_string(p);
                const std::string v = value(e, p);
                sqlite3_bind_text(insert_, 1, path.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert_, 2, name.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert_, 3, v.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_step(insert_);
                sqlite3_reset(insert_);
            }
        }
        exec("COMMIT");
    }

    std::size_t selectTree() {
        std::size_t bytes = 0;
        exec("BEGIN");
        sqlite3_bind_text(select_, 1, "Software\\TessarinePort\\CSP\\BrowserFavorite\\Tree ", -1,
                          SQLITE_STATIC);
        sqlite3_bind_text(select_, 2, "Software\\TessarinePort\\CSP\\BrowserFavorite\\Tree!", -1,
                          SQLITE_STATIC);
        while (sqlite3_step(select_) == SQLITE_ROW)
            for (int c = 0; c < 3; ++c)
                bytes += static_cast<std::size_t>(sqlite3_column_bytes(select_, c));
        sqlite3_reset(select_);
        exec("COMMIT");
        return bytes;
    }

private:
    void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

    std::string root_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
};

void BM_ApplyDocument_ConfigService(benchmark::State& state) {
    Device device;
    const std::u16string doc = document("Apply ", kApplyEntries, kApplyParms);
    state.counters["document_bytes"] = static_cast<double>(port::toUtf8(doc).size());
    for (auto _ : state)
        if (apply(doc) != S_OK)
            state.SkipWithError("the document failed");
}
BENCHMARK(BM_ApplyDocument_ConfigService)->Unit(benchmark::kMillisecond);

void BM_ApplyDocument_PlainSqlite(benchmark::State& state) {
    PlainSqlite plain;
    for (auto _ : state)
        plain.upsert("Apply ", kApplyEntries, kApplyParms);
}
BENCHMARK(BM_ApplyDocument_PlainSqlite)->Unit(benchmark::kMillisecond);

void BM_RecursiveQuery_ConfigService(benchmark::State& state) {
    Device device;
    timeQuery(state,
              "<wap-provisioningdoc><characteristic-query type=\"BrowserFavorite\"/></wap-provisioningdoc>");
}
BENCHMARK(BM_RecursiveQuery_ConfigService)->Unit(benchmark::kMillisecond);

void BM_RecursiveQuery_PlainSqlite(benchmark::State& state) {
    PlainSqlite plain;
    for (auto _ : state)
        benchmark::DoNotOptimize(plain.selectTree());
}
BENCHMARK(BM_RecursiveQuery_PlainSqlite)->Unit(benchmark::kMillisecond);

// A large device: 200,000 more values in 200 keys of 1,000, written straight through the registry in one
// transaction, as years of use and many applied documents would leave them.
constexpr int kLargeKeys = 200;
constexpr int kLargeValues = 1000;

void fillLargeDevice() {
    auto result = port::device::transaction([] {
        for (int k = 0; k < kLargeKeys; ++k) {
            const std::u16string path =
                port::fromUtf8("Software\\TessarinePort\\CSP\\BrowserFavorite\\Bulk " + std::to_string(k));
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, nullptr) != 0)
                return false;
            for (int v = 0; v < kLargeValues; ++v) {
                const std::u16string name = port::fromUtf8("V" + std::to_string(v));
                const std::u16string data = port::fromUtf8(value(k, v));
                if (RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                   static_cast<DWORD>((data.size() + 1) * 2)) != 0)
                    return false;
            }
            RegCloseKey(key);
        }
        return true;
    });
    if (result != port::device::TxResult::committed)
        std::abort();
}

void oneParmQuery(benchmark::State& state, bool large) {
    Device device(false);
    if (large)
        fillLargeDevice();
    timeQuery(state, "<wap-provisioningdoc><characteristic-query type=\"Obex\"/></wap-provisioningdoc>");
}

void BM_OneParmQuery_LargeDevice(benchmark::State& state) {
    oneParmQuery(state, true);
}
BENCHMARK(BM_OneParmQuery_LargeDevice)->Unit(benchmark::kMicrosecond);

void BM_OneParmQuery_FreshDevice(benchmark::State& state) {
    oneParmQuery(state, false);
}
BENCHMARK(BM_OneParmQuery_FreshDevice)->Unit(benchmark::kMicrosecond);

// One key of 50,000 values: applied as one document, and exported as registry text.
constexpr int kWideParms = 50000;

std::u16string wideDocument() {
    std::string text = "<wap-provisioningdoc><characteristic type=\"BrowserFavorite\"><characteristic "
                       "type=\"Wide\">";
    for (int p = 0; p < kWideParms; ++p)
        text += "<parm name=\"P" + std::to_string(p) + "\" value=\"v" + std::to_string(p) + "\"/>";
    return port::fromUtf8(text + "</characteristic></characteristic></wap-provisioningdoc>");
}

void BM_WideKey_Apply(benchmark::State& state) {
    Device device(false);
    const std::u16string doc = wideDocument();
    for (auto _ : state)
        if (apply(doc) != S_OK)
            state.SkipWithError("the document failed");
}
BENCHMARK(BM_WideKey_Apply)->Unit(benchmark::kMillisecond);

void BM_WideKey_Export(benchmark::State& state) {
    Device device(false);
    if (apply(wideDocument()) != S_OK)
        std::abort();
    for (auto _ : state) {
        std::u16string text =
            port::exportRegText(HKEY_LOCAL_MACHINE, u"Software\\TessarinePort\\CSP\\BrowserFavorite\\Wide");
        if (text.empty())
            state.SkipWithError("the export failed");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_WideKey_Export)->Unit(benchmark::kMillisecond);

// The ratio of the medians of a case and its peer (of their one rounds when they ran once).
void printRatio(const bench::MedianReporter& reporter, const char* what, const char* ours, const char* peer,
                const char* names = "config service / plain SQLite") {
    const double a = reporter.seconds(ours), b = reporter.seconds(peer);
    if (a <= 0 || b <= 0)
        return;
    std::printf("%-22s %s = %.2fx (target <= 2.00x)\n", what, names, a / b);
}

} // namespace

int main(int argc, char** argv) {
    return bench::runMain(argc, argv, {5, true, true}, [](const bench::MedianReporter& reporter) {
        printRatio(reporter, "apply 1,000 parms:", "BM_ApplyDocument_ConfigService",
                   "BM_ApplyDocument_PlainSqlite");
        printRatio(reporter, "query 10,000 parms:", "BM_RecursiveQuery_ConfigService",
                   "BM_RecursiveQuery_PlainSqlite");
        printRatio(reporter, "one-parm query:", "BM_OneParmQuery_LargeDevice", "BM_OneParmQuery_FreshDevice",
                   "200,000-value device / fresh device");
        printRatio(reporter, "key of 50,000 values:", "BM_WideKey_Export", "BM_WideKey_Apply",
                   "reg export / apply");
    });
}
