// The shared corpora of real documents: ../shared/corpora beside the project (TESS_CORPORA names another
// folder). A clone of the project alone has none, and the tests that need them skip, naming the folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace port::testing {

inline std::filesystem::path corporaFolder() {
    const char* named = std::getenv("TESS_CORPORA");
    return named && *named ? std::filesystem::path(named) : std::filesystem::path("../shared/corpora");
}

inline std::string readCorpusFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace port::testing

// Skips the test when a folder of the corpora is absent.
#define TESS_NEED_CORPUS(folder)                                                                             \
    do {                                                                                                     \
        if (!std::filesystem::is_directory(folder))                                                          \
            GTEST_SKIP() << "the corpora folder " << (folder) << " is absent";                               \
    } while (0)
