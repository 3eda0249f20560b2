// Script lines from anywhere: every line is either a command, nothing (blank or comment), or one error line,
// and parsing never crashes or reads past the line.
#include "os/automation/script_command.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        port::automation::ParsedLine parsed = port::automation::parseScriptLine(line);
        if (!parsed.ok() && parsed.command)
            std::abort();
        if (parsed.error.find('\n') != std::string::npos)
            std::abort();
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return 0;
}
