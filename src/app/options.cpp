// Implements the command-line parser (options.h).
#include "app/options.h"

#include <charconv>
#include <string_view>
#include <sys/stat.h>

namespace app {

namespace {
// Limits that keep a typing error from asking for a screen that cannot be allocated or shown.
constexpr int kMinScreen = 16;
constexpr int kMaxScreen = 4096;
constexpr int kMinDpi = 24;
constexpr int kMaxDpi = 960;
// The bounds are inclusive and the error texts print them from these constants. The lowest scale,
// 1, has no constant: it is written in both the check and its message.
constexpr int kMaxScale = 8;

// Accepts only a whole decimal number that fits an int. A leading minus parses, but a plus sign or
// blank does not, and `out` keeps its value on failure.
bool parseInt(std::string_view text, int& out) {
    if (text.empty())
        return false;
    int v = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character it can't use, so "96dpi" yields 96 without an error;
    // the pointer test is what refuses it.
    if (ec != std::errc() || ptr != text.data() + text.size())
        return false;
    out = v;
    return true;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// False also when stat fails for another reason, such as a parent folder that may not be searched.
bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}
} // namespace

// Works in two passes: a scan for help and version, then the real parse, which stops at the first
// error. A repeated option overwrites the earlier value.
ParsedOptions parseOptions(const std::vector<std::string>& args) {
    ParsedOptions result;
    Options& o = result.options;
    // Returns a copy of the result, with the options set so far still in it, so callers must test
    // ok() before using them.
    auto fail = [&](std::string message) {
        result.error = std::move(message);
        return result;
    };
    // --help and --version win wherever they stand before "--", whatever else the line holds.
    for (const std::string& arg : args) {
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return result;
        }
        // No return here, so a later --help is still found; run() tests help first.
        if (arg == "--version")
            o.version = true;
    }
    if (o.version)
        return result;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (arg == "--") {
            // The end of the options; the program takes no other arguments.
            if (i + 1 < args.size())
                return fail("unexpected argument '" + args[i + 1] + "' (see --help)");
            break;
        }
        // Keeps "--script=" (an empty value) apart from "--script" (value in the next argument).
        std::optional<std::string> inlineValue;
        // Cuts at the first '=' only: "--device=a=b" gives the value "a=b".
        if (arg.rfind("--", 0) == 0) {
            std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
            }
        }
        auto flag = [&](bool& target) {
            if (inlineValue)
                return false;
            target = true;
            return true;
        };
        std::string value;
        auto takeValue = [&]() {
            if (inlineValue) {
                value = *inlineValue;
                return true;
            }
            if (i + 1 >= args.size())
                return false;
            // Moves the loop past the value. The next argument is taken even if it begins with a
            // dash, which lets "--script -" work.
            value = args[++i];
            return true;
        };

        // "--help=1" is no exact match in the first scan, so it arrives here and is refused for
        // its value.
        if (arg == "--headless" || arg == "--help" || arg == "-h" || arg == "--version") {
            bool& target = arg == "--headless" ? o.headless : (arg == "--version" ? o.version : o.help);
            if (!flag(target))
                return fail("option '" + arg + "' takes no value");
            continue;
        }
        const bool takesValue = arg == "--script" || arg == "--screen" || arg == "--dpi" ||
                                arg == "--scale" || arg == "--device" || arg == "--root" ||
                                arg == "--contacts";
        if (!takesValue) {
            // A lone "-" is reported as a stray argument, not as an option.
            if (arg.rfind("-", 0) == 0 && arg != "-")
                return fail("unknown option '" + arg + "' (see --help)");
            return fail("unexpected argument '" + arg + "' (see --help)");
        }
        if (!takeValue())
            return fail("option '" + arg + "' needs a value");

        if (arg == "--script") {
            if (value.empty())
                return fail("--script: the file name is empty");
            o.script = value;
        } else if (arg == "--screen") {
            std::size_t x = value.find_first_of("xX");
            int w = 0;
            int h = 0;
            // The npos test must come first: npos + 1 wraps to 0, so "240" would otherwise be read
            // as both sides, 240x240. For "480x640", x is 3 and the parts are "480" and "640";
            // "240x" leaves an empty height, which parseInt refuses.
            if (x == std::string::npos || !parseInt(std::string_view(value).substr(0, x), w) ||
                !parseInt(std::string_view(value).substr(x + 1), h))
                return fail("--screen: '" + value + "' is not WIDTHxHEIGHT (for example 240x320)");
            if (w < kMinScreen || w > kMaxScreen || h < kMinScreen || h > kMaxScreen)
                return fail("--screen: '" + value + "' is out of range (each side " +
                            std::to_string(kMinScreen) + " to " + std::to_string(kMaxScreen) + ")");
            o.screenWidth = w;
            o.screenHeight = h;
        } else if (arg == "--dpi") {
            // Parses straight into the options, so an out-of-range density stays there beside the
            // error.
            if (!parseInt(value, o.dpi) || o.dpi < kMinDpi || o.dpi > kMaxDpi)
                return fail("--dpi: '" + value + "' is not a density from " + std::to_string(kMinDpi) +
                            " to " + std::to_string(kMaxDpi));
        } else if (arg == "--scale") {
            if (!parseInt(value, o.scale) || o.scale < 1 || o.scale > kMaxScale)
                return fail("--scale: '" + value + "' is not a factor from 1 to " +
                            std::to_string(kMaxScale));
        } else if (arg == "--root") {
            // Unlike the device and contacts folders, the root must already exist.
            if (value.empty() || !isDirectory(value))
                return fail("--root: '" + value + "' is not a folder");
            o.root = value;
        } else {
            // The device folder and the contact store are made on first use; what is there must be a folder.
            if (value.empty() || (exists(value) && !isDirectory(value)))
                return fail(arg + ": '" + value + "' is not a folder");
            (arg == "--device" ? o.device : o.contacts) = value;
        }
    }
    return result;
}

// The defaults shown are plain text and must be kept in step with the initialisers in Options.
std::string usageText() {
    return "usage: tessarine [options]\n"
           "  --headless          run without a window (scripts, screenshots)\n"
           "  --script FILE|-     run the commands of FILE (- for standard input) and exit\n"
           "  --screen WxH        the device screen in pixels (default 240x320)\n"
           "  --dpi N             the screen's density (default 96; 192 for a VGA device)\n"
           "  --scale N           window pixels per screen pixel (default 1)\n"
           "  --device DIR        the device folder (default ~/.local/share/tessarine)\n"
           "  --root DIR          the folder that the device's root \\ maps to (default /)\n"
           "  --contacts DIR      a contact store (a folder of .vcf files) instead of the device's\n"
           "  --help              show this text\n"
           "  --version           show the version\n";
}

} // namespace app
