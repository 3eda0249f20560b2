// The tessarine executable: reads the command line, starts the port, makes sure that it is the only copy on
// its device, and runs the program.
#include "app/application.h"
#include "app/options.h"
#include "app/port_start.h"
#include "app/single_instance.h"
#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/res/res.h"
#include "os/user/user.h"
#include "resources/program_resources.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

// The arguments as one line of text, the form in which a second copy hands its command line to the first.
// Arguments with blanks or quotes are quoted, quotes inside doubled.
std::u16string commandLineText(const std::vector<std::string>& args) {
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty())
            line += ' ';
        if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
            line += arg;
            continue;
        }
        line += '"';
        for (char c : arg)
            line += c == '"' ? std::string("\"\"") : std::string(1, c);
        line += '"';
    }
    return port::fromUtf8(line);
}

int run(const std::vector<std::string>& args) {
    app::ParsedOptions parsed = app::parseOptions(args);
    if (!parsed.ok()) {
        std::fprintf(stderr, "tessarine: %s\n", parsed.error.c_str());
        return 2;
    }
    if (parsed.options.help) {
        std::fputs(app::usageText().c_str(), stdout);
        return 0;
    }
    if (parsed.options.version) {
        std::printf("tessarine %s\n", TESSARINE_VERSION);
        return 0;
    }
    std::string error;
    std::unique_ptr<app::PortSession> port = app::startPort(parsed.options, error);
    if (!port) {
        std::fprintf(stderr, "tessarine: %s\n", error.c_str());
        return 2;
    }
    if (!resources::registerProgramResources()) {
        std::fprintf(stderr, "tessarine: the program's resources could not be registered\n");
        return 2;
    }
    HINSTANCE instance = GetModuleHandleW(nullptr);

    int status = 0;
    const std::u16string commandLine = commandLineText(args);
    const app::SingleInstanceOutcome outcome = app::checkSingleInstance(instance, commandLine.c_str());
    if (outcome.kind == app::SingleInstanceOutcome::Kind::Activated) {
        std::fprintf(stderr,
                     "tessarine: a copy of the program already runs on this device; it was brought to "
                     "the front%s\n",
                     parsed.options.script ? " and the script did not run" : "");
        status = app::exitCodeOf(outcome);
    } else if (outcome.kind == app::SingleInstanceOutcome::Kind::Failed) {
        std::fprintf(stderr, "tessarine: %s%s\n", outcome.reason,
                     parsed.options.script ? "; the script did not run" : "");
        status = app::exitCodeOf(outcome);
    } else {
        port->startFirstCopy();
        status = port->exitStatus(app::runApplication(instance, SW_SHOWNORMAL));
    }
    port.reset();
    std::fflush(nullptr);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // Nothing below throws by design; a failure to allocate or a fault of the standard library still ends the
    // program with one line rather than an abort.
    try {
        return run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessarine: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "tessarine: an unexpected error ended the program\n");
    }
    std::fflush(nullptr);
    return 2;
}
