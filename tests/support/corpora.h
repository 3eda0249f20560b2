// The shared corpora: real files from public projects (the PNG suite, provisioning documents, malformed XML,
// processor descriptions) that tests read in place. They sit beside the project in ../shared/corpora (tests
// run from the project root); TESS_CORPORA=DIR points elsewhere. A clone of the project alone has none, so a
// test that needs a corpus folder skips, naming it, when the folder is absent; where the corpora are always
// present (.ci/run sets TESS_CORPORA_REQUIRED=1) the missing folder fails the test instead, so that the suite
// cannot shrink without a word.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace tess::test {

// The path of `relative` inside the corpora ("png/pngsuite/" keeps its slash).
inline std::string corpus(const std::string& relative) {
    const char* dir = std::getenv("TESS_CORPORA");
    const std::string base = dir && *dir ? dir : "../shared/corpora";
    return base + "/" + relative;
}

// Why a test that needs the corpus folder `relative` cannot run, or nothing when it can.
inline std::optional<std::string> missingCorpus(const std::string& relative) {
    const std::string folder = corpus(relative);
    if (std::filesystem::is_directory(folder))
        return std::nullopt;
    return "the corpus folder " + folder + " is absent (TESS_CORPORA=DIR names where the corpora are)";
}

inline bool corporaRequired() {
    const char* required = std::getenv("TESS_CORPORA_REQUIRED");
    return required && *required && std::string(required) != "0";
}

} // namespace tess::test

// Skips the current test (or, in a fixture's SetUp, each of its tests) when the corpus folder is absent;
// fails it instead when TESS_CORPORA_REQUIRED is set.
#define TESS_NEEDS_CORPUS(relative)                                                                          \
    do {                                                                                                     \
        if (const auto tessMissingCorpus = ::tess::test::missingCorpus(relative)) {                          \
            if (::tess::test::corporaRequired())                                                             \
                FAIL() << *tessMissingCorpus;                                                                \
            GTEST_SKIP() << *tessMissingCorpus;                                                              \
        }                                                                                                    \
    } while (0)
