// The XML library against its peers, in one run: parsing a provisioning answer from text in memory to a full
// tree, releasing that tree, and writing the tree as indented text, at about 64 K, 1 M and 16 M characters.
// pugixml parses the UTF-8 text and, separately, the same UTF-16 text that the library reads; tinyxml2 and
// libxml2 parse UTF-8; memcpy of the input is the limit. The whole set runs several rounds (--rounds=N, six
// by default), each round every measurement once; after them a summary prints the median rate of each in
// characters per second with the spread of its rounds, the library's ratio to each peer as the median of the
// ratios within each round, allocations and tree bytes per input character, and the targets.
#include "provisioning_answer.h"

#include "xml/xml.h"
#include "xml/xml_arena.h"

#include "libxml2_peer.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <tinyxml2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "allocation_counter.h"

namespace {

struct Document {
    std::string label;
    std::string utf8;
    std::u16string utf16;
    std::size_t characters = 0;
};

std::vector<std::unique_ptr<Document>> makeDocuments() {
    std::vector<std::unique_ptr<Document>> documents;
    for (auto [label, size] : {std::pair{"64K", std::size_t(64) << 10}, std::pair{"1M", std::size_t(1) << 20},
                               std::pair{"16M", std::size_t(16) << 20}}) {
        auto d = std::make_unique<Document>();
        d->label = label;
        d->utf8 = provisioningAnswer(size);
        d->utf16.assign(d->utf8.begin(), d->utf8.end()); // the generated text is ASCII
        d->characters = d->utf16.size();
        documents.push_back(std::move(d));
    }
    return documents;
}

void processed(benchmark::State& state, const Document& d) {
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(d.characters));
}

// Parsing. Freeing the tree is outside the timing: the measure is text to a full tree.

void parseMemcpy(benchmark::State& state, const Document* d) {
    std::vector<char16_t> copy(d->utf16.size() + 1);
    for (auto _ : state) {
        std::memcpy(copy.data(), d->utf16.c_str(), (d->utf16.size() + 1) * sizeof(char16_t));
        benchmark::ClobberMemory();
    }
    processed(state, *d);
}

void parseTessarine(benchmark::State& state, const Document* d) {
    for (auto _ : state) {
        XmlNodeRef tree = XmlNodeRef::parseText(d->utf16.c_str());
        benchmark::DoNotOptimize(tree);
        state.PauseTiming();
        tree = XmlNodeRef();
        state.ResumeTiming();
    }
    processed(state, *d);
}

// Releasing a parsed tree: the parse is outside the timing.
void releaseTessarine(benchmark::State& state, const Document* d) {
    for (auto _ : state) {
        state.PauseTiming();
        XmlNodeRef tree = XmlNodeRef::parseText(d->utf16.c_str());
        state.ResumeTiming();
        tree = XmlNodeRef();
        benchmark::DoNotOptimize(tree);
    }
    processed(state, *d);
}

void parsePugi(benchmark::State& state, const Document* d, bool wide) {
    pugi::xml_document doc;
    for (auto _ : state) {
        pugi::xml_parse_result r =
            wide ? doc.load_buffer(d->utf16.data(), d->utf16.size() * 2, pugi::parse_default,
                                   pugi::encoding_utf16_le)
                 : doc.load_buffer(d->utf8.data(), d->utf8.size(), pugi::parse_default, pugi::encoding_utf8);
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    processed(state, *d);
}

void parseTinyxml2(benchmark::State& state, const Document* d) {
    tinyxml2::XMLDocument doc;
    for (auto _ : state) {
        auto r = doc.Parse(d->utf8.data(), d->utf8.size());
        benchmark::DoNotOptimize(r);
        state.PauseTiming();
        doc.Clear();
        state.ResumeTiming();
    }
    processed(state, *d);
}

void parseLibxml2(benchmark::State& state, const Document* d) {
    for (auto _ : state) {
        void* doc = libxml2peer::parse(d->utf8);
        benchmark::DoNotOptimize(doc);
        state.PauseTiming();
        libxml2peer::release(doc);
        state.ResumeTiming();
    }
    processed(state, *d);
}

// Writing the indented text of a tree parsed beforehand, the allocation of the result included.

void printTessarine(benchmark::State& state, const Document* d) {
    XmlNodeRef tree = XmlNodeRef::parseText(d->utf16.c_str());
    for (auto _ : state) {
        int length = 0;
        XmlChar* text = tree.toText(true, &length);
        benchmark::DoNotOptimize(text);
        xmlFree(text);
    }
    processed(state, *d);
}

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

void printPugi(benchmark::State& state, const Document* d, bool wide) {
    pugi::xml_document doc;
    doc.load_buffer(d->utf8.data(), d->utf8.size());
    for (auto _ : state) {
        StringWriter writer;
        doc.save(writer, " ", pugi::format_default, wide ? pugi::encoding_utf16_le : pugi::encoding_utf8);
        benchmark::DoNotOptimize(writer.text.data());
    }
    processed(state, *d);
}

void printTinyxml2(benchmark::State& state, const Document* d) {
    tinyxml2::XMLDocument doc;
    doc.Parse(d->utf8.data(), d->utf8.size());
    for (auto _ : state) {
        tinyxml2::XMLPrinter printer;
        doc.Print(&printer);
        benchmark::DoNotOptimize(printer.CStr());
    }
    processed(state, *d);
}

void printLibxml2(benchmark::State& state, const Document* d) {
    void* doc = libxml2peer::parse(d->utf8);
    for (auto _ : state) {
        std::size_t size = libxml2peer::print(doc);
        benchmark::DoNotOptimize(size);
    }
    libxml2peer::release(doc);
    processed(state, *d);
}

// Allocations and tree bytes of one parse, the tree still alive.
struct Footprint {
    long long allocations = 0;
    double bytesPerCharacter = 0;
};

Footprint footprintTessarine(const Document& d) {
    // A fresh page to start from, so that the pages reserved during the parse are the tree's own (the last
    // one counted whole).
    xmlarena::threadArena().retire();
    XmlMemoryStats before = xmlMemoryStats();
    XmlNodeRef tree = XmlNodeRef::parseText(d.utf16.c_str());
    XmlMemoryStats after = xmlMemoryStats();
    return {after.threadAllocations - before.threadAllocations,
            static_cast<double>(after.reservedBytes - before.reservedBytes) /
                static_cast<double>(d.characters)};
}

template <class Parse> Footprint footprintOf(const Document& d, Parse parse) {
    long long allocations = gAllocations;
    long long live = gLiveBytes;
    auto keep = parse();
    Footprint f{gAllocations - allocations,
                static_cast<double>(gLiveBytes - live) / static_cast<double>(d.characters)};
    return f;
}

// The rates of every round, by benchmark. A round runs every benchmark once, so that whatever else the
// machine does at a time weighs on the library and its peers alike.
struct Collector : benchmark::ConsoleReporter {
    std::map<std::string, std::vector<double>> rounds;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                rounds[run.run_name.function_name].push_back(it->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

double medianOf(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Rate {
    double median = 0;
    double spread = 0; // (fastest - slowest) / median of the rounds
};

Rate rateOf(const Collector& c, const std::string& name) {
    auto it = c.rounds.find(name);
    if (it == c.rounds.end() || it->second.empty())
        return {};
    const std::vector<double>& v = it->second;
    double median = medianOf(v);
    auto [slowest, fastest] = std::minmax_element(v.begin(), v.end());
    return {median, median > 0 ? (*fastest - *slowest) / median : 0};
}

// The median over the rounds of a's rate over b's rate in the same round; 0 when either is missing.
double ratioOf(const Collector& c, const std::string& a, const std::string& b) {
    auto x = c.rounds.find(a);
    auto y = c.rounds.find(b);
    if (x == c.rounds.end() || y == c.rounds.end() || x->second.size() != y->second.size())
        return 0;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < x->second.size(); ++i) {
        if (x->second[i] > 0 && y->second[i] > 0)
            ratios.push_back(x->second[i] / y->second[i]);
    }
    return medianOf(ratios);
}

const char* const kParsers[] = {"tessarine", "pugixml-utf8", "pugixml-utf16",
                                "tinyxml2",  "libxml2",      "memcpy"};
const char* const kPrinters[] = {"tessarine", "pugixml-utf8", "pugixml-utf16", "tinyxml2", "libxml2"};

std::string ratioText(double ratio) {
    char text[32] = "-";
    if (ratio > 0)
        std::snprintf(text, sizeof(text), "%.2f", ratio);
    return text;
}

void summary(const Collector& c, const std::vector<std::unique_ptr<Document>>& documents, int rounds) {
    std::printf("\nMedians of %d rounds; spread = (fastest - slowest) / median; ratios are medians of the "
                "ratios within each round.\n",
                rounds);
    std::printf("\n== parse: text in memory to a full tree (millions of characters per second)\n");
    std::printf("%-5s %-14s %10s %8s %16s %12s %16s\n", "size", "parser", "Mchar/s", "spread",
                "tessarine/peer", "allocations", "tree bytes/char");
    std::map<std::string, Footprint> footprints;
    for (const auto& d : documents) {
        footprints[d->label + "tessarine"] = footprintTessarine(*d);
        footprints[d->label + "pugixml-utf8"] = footprintOf(*d, [&] {
            auto doc = std::make_unique<pugi::xml_document>();
            doc->load_buffer(d->utf8.data(), d->utf8.size());
            return doc;
        });
        footprints[d->label + "pugixml-utf16"] = footprintOf(*d, [&] {
            auto doc = std::make_unique<pugi::xml_document>();
            doc->load_buffer(d->utf16.data(), d->utf16.size() * 2, pugi::parse_default,
                             pugi::encoding_utf16_le);
            return doc;
        });
        footprints[d->label + "tinyxml2"] = footprintOf(*d, [&] {
            auto doc = std::make_unique<tinyxml2::XMLDocument>();
            doc->Parse(d->utf8.data(), d->utf8.size());
            return doc;
        });
        footprints[d->label + "libxml2"] = footprintOf(*d, [&] {
            auto free = [](void* p) { libxml2peer::release(p); };
            return std::unique_ptr<void, decltype(free)>(libxml2peer::parse(d->utf8), free);
        });
        for (const char* p : kParsers) {
            Rate r = rateOf(c, "parse/" + d->label + "/" + p);
            std::string name = d->label + p;
            std::string ratio =
                std::string(p) != "tessarine"
                    ? ratioText(ratioOf(c, "parse/" + d->label + "/tessarine", "parse/" + d->label + "/" + p))
                    : "-";
            if (footprints.count(name) != 0)
                std::printf("%-5s %-14s %10.1f %7.1f%% %16s %12lld %16.2f\n", d->label.c_str(), p,
                            r.median / 1e6, r.spread * 100, ratio.c_str(), footprints[name].allocations,
                            footprints[name].bytesPerCharacter);
            else
                std::printf("%-5s %-14s %10.1f %7.1f%% %16s %12s %16s\n", d->label.c_str(), p, r.median / 1e6,
                            r.spread * 100, ratio.c_str(), "-", "-");
        }
    }
    std::printf("\n== release: freeing a parsed tree (millions of input characters per second)\n");
    std::printf("%-5s %-14s %10s %8s %16s\n", "size", "who", "Mchar/s", "spread", "release/parse");
    for (const auto& d : documents) {
        Rate r = rateOf(c, "release/" + d->label + "/tessarine");
        // Time of a release over the time of a parse: the parse rate over the release rate.
        std::string share =
            ratioText(ratioOf(c, "parse/" + d->label + "/tessarine", "release/" + d->label + "/tessarine"));
        std::printf("%-5s %-14s %10.1f %7.1f%% %16s\n", d->label.c_str(), "tessarine", r.median / 1e6,
                    r.spread * 100, share.c_str());
    }
    std::printf("\n== toText: indented text of a parsed tree (millions of input characters per second)\n");
    std::printf("%-5s %-14s %10s %8s %16s\n", "size", "writer", "Mchar/s", "spread", "tessarine/peer");
    for (const auto& d : documents) {
        for (const char* p : kPrinters) {
            Rate r = rateOf(c, "print/" + d->label + "/" + p);
            std::string ratio =
                std::string(p) != "tessarine"
                    ? ratioText(ratioOf(c, "print/" + d->label + "/tessarine", "print/" + d->label + "/" + p))
                    : "-";
            std::printf("%-5s %-14s %10.1f %7.1f%% %16s\n", d->label.c_str(), p, r.median / 1e6,
                        r.spread * 100, ratio.c_str());
        }
    }
    std::printf("\n== targets\n");
    for (const auto& d : documents) {
        const std::string& s = d->label;
        auto line = [&](const char* what, double value, double target, bool atMost = false) {
            bool met = value > 0 && (atMost ? value <= target : value >= target);
            std::printf("%-5s %-44s %8.2f (target %s %.2f) %s\n", s.c_str(), what, value,
                        atMost ? "<=" : ">=", target, met ? "met" : "MISSED");
        };
        std::string parse = "parse/" + s + "/tessarine";
        std::string print = "print/" + s + "/tessarine";
        line("parse / pugixml UTF-8", ratioOf(c, parse, "parse/" + s + "/pugixml-utf8"), 0.6);
        line("parse / pugixml UTF-8 (aim)", ratioOf(c, parse, "parse/" + s + "/pugixml-utf8"), 0.75);
        line("toText / tinyxml2 printer", ratioOf(c, print, "print/" + s + "/tinyxml2"), 2.0);
        line("toText / pugixml writing UTF-16", ratioOf(c, print, "print/" + s + "/pugixml-utf16"), 1.0);
        line("release time / parse time", ratioOf(c, parse, "release/" + s + "/tessarine"), 0.25, true);
        line("tree bytes per input character", footprints[s + "tessarine"].bytesPerCharacter, 3.0, true);
    }
}

// Takes --rounds=N out of the arguments, for Google Benchmark to see the rest.
int takeRounds(int& argc, char** argv) {
    int rounds = 6;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return rounds;
}

} // namespace

int main(int argc, char** argv) {
    pugi::set_memory_management_functions(countedMalloc, countedFree);
    libxml2peer::setup(countedFree, countedMalloc, countedRealloc, countedStrdup);
    int rounds = takeRounds(argc, argv);
    auto documents = makeDocuments();
    for (const auto& d : documents) {
        const Document* p = d.get();
        auto add = [&](const std::string& name, auto&&... args) {
            benchmark::RegisterBenchmark(name.c_str(), args...);
        };
        std::string s = "parse/" + d->label + "/";
        add(s + "tessarine", parseTessarine, p);
        add(s + "pugixml-utf8", parsePugi, p, false);
        add(s + "pugixml-utf16", parsePugi, p, true);
        add(s + "tinyxml2", parseTinyxml2, p);
        add(s + "libxml2", parseLibxml2, p);
        add(s + "memcpy", parseMemcpy, p);
        add("release/" + d->label + "/tessarine", releaseTessarine, p);
        s = "print/" + d->label + "/";
        add(s + "tessarine", printTessarine, p);
        add(s + "pugixml-utf8", printPugi, p, false);
        add(s + "pugixml-utf16", printPugi, p, true);
        add(s + "tinyxml2", printTinyxml2, p);
        add(s + "libxml2", printLibxml2, p);
    }
    benchmark::Initialize(&argc, argv);
    Collector collector;
    for (int round = 0; round < rounds; ++round) {
        std::printf("== round %d of %d\n", round + 1, rounds);
        std::fflush(stdout);
        benchmark::RunSpecifiedBenchmarks(&collector);
    }
    summary(collector, documents, rounds);
    benchmark::Shutdown();
    libxml2peer::cleanup();
    return 0;
}
