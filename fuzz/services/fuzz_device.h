// A device folder of the fuzz target's own, made once in the temporary directory and removed at exit.
#pragma once

#include "os/services/device.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzing {

inline std::string& deviceFolder() {
    static std::string folder;
    return folder;
}

inline void removeDevice() {
    port::device::close();
    std::error_code ignored;
    std::filesystem::remove_all(deviceFolder(), ignored);
}

// Opens the folder on the first call; aborts the run when no device can be made, since every input would then
// test only the failure path.
inline void ensureDevice(const char* name) {
    static const bool ready = [name] {
        std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            return false;
        deviceFolder() = pattern;
        std::string error;
        if (!port::device::open(pattern + "/device", &error))
            return false;
        std::atexit(removeDevice);
        return true;
    }();
    if (!ready)
        std::abort();
}

} // namespace fuzzing
