// The tessarine executable: reads the command line, starts the port and runs the program on it.
#include "app/application.h"
#include "app/options.h"
#include "app/port_start.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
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
    int status = app::runApplication(parsed.options);
    status = port->exitStatus(status);
    port.reset();
    std::fflush(nullptr);
    return status;
}
