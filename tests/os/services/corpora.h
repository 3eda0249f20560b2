// Reading files of the shared corpora (support/corpora.h finds them and skips a test when they are absent).
#pragma once

#include "support/corpora.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace port::testing {

inline std::filesystem::path corporaFolder() {
    return std::filesystem::path(::tess::test::corpus(""));
}

inline std::string readCorpusFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace port::testing
