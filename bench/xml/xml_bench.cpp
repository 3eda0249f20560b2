// The XML library against its peers, in one run: parsing a provisioning answer from text in memory to a full
// tree, and writing the tree as indented text, at about 64 K, 1 M and 16 M characters. pugixml parses the
// UTF-8 text and, separately, the same UTF-16 text that the library reads; tinyxml2 and libxml2 parse UTF-8;
// memcpy of the input is the limit. After the measurements a summary prints characters per second, the
// library's ratio to each peer, allocations and tree bytes per input character, and the targets.
#include "provisioning_answer.h"

#include "xml/xml.h"
#include "xml/xml_arena.h"

#include "libxml2_peer.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <tinyxml2.h>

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

void printPugi(benchmark::State& state, const Document* d) {
    pugi::xml_document doc;
    doc.load_buffer(d->utf8.data(), d->utf8.size());
    for (auto _ : state) {
        StringWriter writer;
        doc.save(writer, " ", pugi::format_default, pugi::encoding_utf8);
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

struct Collector : benchmark::ConsoleReporter {
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end())
                rates[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

const char* const kParsers[] = {"tessarine", "pugixml-utf8", "pugixml-utf16",
                                "tinyxml2",  "libxml2",      "memcpy"};
const char* const kPrinters[] = {"tessarine", "pugixml", "tinyxml2", "libxml2"};

void summary(const Collector& c, const std::vector<std::unique_ptr<Document>>& documents) {
    auto rate = [&](const std::string& name) {
        auto it = c.rates.find(name);
        return it == c.rates.end() ? 0.0 : it->second;
    };
    std::printf("\n== parse: text in memory to a full tree (millions of characters per second)\n");
    std::printf("%-5s %-14s %10s %16s %12s %16s\n", "size", "parser", "Mchar/s", "tessarine/peer",
                "allocations", "tree bytes/char");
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
        double ours = rate("parse/" + d->label + "/tessarine");
        for (const char* p : kParsers) {
            double r = rate("parse/" + d->label + "/" + p);
            std::string name = d->label + p;
            char ratio[32] = "-";
            if (std::string(p) != "tessarine" && r > 0)
                std::snprintf(ratio, sizeof(ratio), "%.2f", ours / r);
            if (footprints.count(name) != 0)
                std::printf("%-5s %-14s %10.1f %16s %12lld %16.2f\n", d->label.c_str(), p, r / 1e6, ratio,
                            footprints[name].allocations, footprints[name].bytesPerCharacter);
            else
                std::printf("%-5s %-14s %10.1f %16s %12s %16s\n", d->label.c_str(), p, r / 1e6, ratio, "-",
                            "-");
        }
    }
    std::printf("\n== toText: indented text of a parsed tree (millions of input characters per second)\n");
    std::printf("%-5s %-14s %10s %16s\n", "size", "writer", "Mchar/s", "tessarine/peer");
    for (const auto& d : documents) {
        double ours = rate("print/" + d->label + "/tessarine");
        for (const char* p : kPrinters) {
            double r = rate("print/" + d->label + "/" + p);
            char ratio[32] = "-";
            if (std::string(p) != "tessarine" && r > 0)
                std::snprintf(ratio, sizeof(ratio), "%.2f", ours / r);
            std::printf("%-5s %-14s %10.1f %16s\n", d->label.c_str(), p, r / 1e6, ratio);
        }
    }
    std::printf("\n== targets\n");
    for (const auto& d : documents) {
        const std::string& s = d->label;
        double parse = rate("parse/" + s + "/tessarine");
        double print = rate("print/" + s + "/tessarine");
        auto line = [&](const char* what, double value, double target, bool atMost = false) {
            bool met = atMost ? value <= target : value >= target;
            std::printf("%-5s %-44s %8.2f (target %s %.2f) %s\n", s.c_str(), what, value,
                        atMost ? "<=" : ">=", target, met ? "met" : "MISSED");
        };
        line("parse / tinyxml2", parse / rate("parse/" + s + "/tinyxml2"), 1.5);
        line("parse / pugixml fed UTF-16", parse / rate("parse/" + s + "/pugixml-utf16"), 1.0);
        line("parse / pugixml UTF-8 (aim)", parse / rate("parse/" + s + "/pugixml-utf8"), 0.5);
        line("toText / tinyxml2 printer", print / rate("print/" + s + "/tinyxml2"), 1.5);
        line("tree bytes per input character", footprints[s + "tessarine"].bytesPerCharacter, 4.0, true);
    }
}

} // namespace

int main(int argc, char** argv) {
    pugi::set_memory_management_functions(countedMalloc, countedFree);
    libxml2peer::setup(countedFree, countedMalloc, countedRealloc, countedStrdup);
    auto documents = makeDocuments();
    for (const auto& d : documents) {
        const Document* p = d.get();
        std::string s = "parse/" + d->label + "/";
        benchmark::RegisterBenchmark((s + "tessarine").c_str(), parseTessarine, p);
        benchmark::RegisterBenchmark((s + "pugixml-utf8").c_str(), parsePugi, p, false);
        benchmark::RegisterBenchmark((s + "pugixml-utf16").c_str(), parsePugi, p, true);
        benchmark::RegisterBenchmark((s + "tinyxml2").c_str(), parseTinyxml2, p);
        benchmark::RegisterBenchmark((s + "libxml2").c_str(), parseLibxml2, p);
        benchmark::RegisterBenchmark((s + "memcpy").c_str(), parseMemcpy, p);
        s = "print/" + d->label + "/";
        benchmark::RegisterBenchmark((s + "tessarine").c_str(), printTessarine, p);
        benchmark::RegisterBenchmark((s + "pugixml").c_str(), printPugi, p);
        benchmark::RegisterBenchmark((s + "tinyxml2").c_str(), printTinyxml2, p);
        benchmark::RegisterBenchmark((s + "libxml2").c_str(), printLibxml2, p);
    }
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    summary(collector, documents);
    benchmark::Shutdown();
    libxml2peer::cleanup();
    return 0;
}
