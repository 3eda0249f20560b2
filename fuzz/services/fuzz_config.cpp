// Arbitrary text handed to the configuration service. Whatever the text, the call returns a code and an answer
// that the caller can free; it never crashes, hangs or leaks.
#include "fuzz_device.h"

#include "os/kernel/text.h"
#include "os/services/config_service.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::ensureDevice("tess-fuzz-config");
    std::u16string text = port::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    LPWSTR answer = nullptr;
    (void)DMProcessConfigXML(text.c_str(), CFGFLAG_PROCESS, &answer);
    delete[] answer;
    return 0;
}
