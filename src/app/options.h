// The command line of the tessarine executable:
//   tessarine [--headless] [--script FILE|-] [--screen WxH] [--dpi N] [--scale N] [--device DIR] [--root DIR]
//             [--contacts DIR] [--help] [--version]
// Values follow their option as the next argument or after '=' (--screen=480x640).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    bool headless = false;
    // The script file, "-" for standard input; empty without --script.
    std::optional<std::string> script;
    int screenWidth = 240;
    int screenHeight = 320;
    int dpi = 96;
    int scale = 1;
    // The device folder, the folder that the device's root maps to, and another contact store; empty for the
    // defaults that the device services pick.
    std::string device;
    std::string root;
    std::string contacts;
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    Options options;
    // One line naming the problem, empty when the command line is good.
    std::string error;
    bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name. Checks values and folders, not the script file (which the
// start-up opens).
ParsedOptions parseOptions(const std::vector<std::string>& args);

// The text of --help.
std::string usageText();

} // namespace app
