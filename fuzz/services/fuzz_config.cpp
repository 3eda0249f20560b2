// Arbitrary text handed to the configuration service, on a device folder of its own made once in the
// temporary directory (and removed at exit). Whatever the text, the call returns a code and an answer that
// the caller can free; it never crashes, hangs or leaks.
#include "os/kernel/text.h"
#include "os/services/config_service.h"
#include "os/services/device.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string folder;

void removeDevice() {
    port::device::close();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

bool openDevice() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tess-fuzz-config-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        return false;
    folder = pattern;
    std::string error;
    if (!port::device::open(folder + "/device", &error))
        return false;
    std::atexit(removeDevice);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = openDevice();
    if (!ready)
        std::abort();
    std::u16string text = port::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    LPWSTR answer = nullptr;
    (void)DMProcessConfigXML(text.c_str(), CFGFLAG_PROCESS, &answer);
    delete[] answer;
    return 0;
}
