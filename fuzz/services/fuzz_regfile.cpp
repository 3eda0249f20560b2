// Arbitrary bytes read as a .reg file and imported, inside a transaction that is always rolled back so that
// the store stays small. Whatever the bytes, the import succeeds or names a line; it never crashes or leaks.
#include "fuzz_device.h"

#include "os/services/regfile.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::ensureDevice("tess-fuzz-regfile");
    std::u16string text = port::decodeRegBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    (void)port::device::transaction([&] {
        std::string error;
        (void)port::importRegText(text, &error);
        return false;
    });
    return 0;
}
