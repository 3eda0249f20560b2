// Arbitrary text handed to the configuration service. Whatever the text, the call returns a code and an
// answer that the caller can free; it never crashes, hangs or leaks, and every answer is well-formed XML that
// shows no secret in the clear.
#include "fuzz_device.h"
#include "os/services/answer_properties.h" // from tests/

#include "os/kernel/text.h"
#include "os/services/config_service.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::ensureDevice("tess-fuzz-config");
    std::u16string text = port::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    LPWSTR answer = nullptr;
    (void)DMProcessConfigXML(text.c_str(), CFGFLAG_PROCESS, &answer);
    if (answer) {
        const std::string problem = port::testing::answerProblem(answer);
        if (!problem.empty()) {
            std::fprintf(stderr, "answer %s:\n%s\n", problem.c_str(), port::toUtf8(answer).c_str());
            std::abort();
        }
    }
    delete[] answer;
    return 0;
}
