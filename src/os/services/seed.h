// The seed of a new device: the .reg files of src/resources/device/, embedded at build in file-name order.
#pragma once

#include <cstddef>
#include <span>

namespace port::device {

struct SeedFile {
    const char* name;
    const unsigned char* data;
    std::size_t size;
};

std::span<const SeedFile> seedFiles();

} // namespace port::device
