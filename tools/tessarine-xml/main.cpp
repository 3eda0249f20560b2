// tessarine-xml: a command-line program on the XML library for people who check provisioning files before
// they are applied.
//
//   tessarine-xml check FILE [--root NAME]       one line: "FILE: No error" or "FILE:LINE:COLUMN: MESSAGE"
//   tessarine-xml format FILE [--compact] [-o OUT]  the document as the library writes it
//   tessarine-xml base64 encode|decode             standard input to standard output
//
// Exit status: 0 done, 1 a warning, 2 an error or a bad command line.
//
// The command line follows the project's tools: --help anywhere prints the usage on standard output and exits
// 0, --version prints "tessarine-xml 1.0"; an unknown option or command is one line on standard error and
// exit 2; "--" ends the options (so a FILE may start with "-"); a FILE that cannot be read is one line
// "tessarine-xml: FILE: reason" on standard error, exit 2.
#include "os/kernel/file_reason.h"
#include "xml/xml.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: tessarine-xml check|format|base64 ... (tessarine-xml COMMAND --help)\n";

constexpr const char* kHelp =
    "tessarine-xml: checks, formats and converts XML files with the device's XML library\n"
    "\n"
    "  tessarine-xml check FILE [--root NAME]\n"
    "  tessarine-xml format FILE [--compact] [-o OUT]\n"
    "  tessarine-xml base64 encode|decode\n"
    "\n"
    "Each command takes --help; --version prints the version; -- ends the options.\n"
    "Exit status: 0 done, 1 a warning, 2 an error or a bad command line.\n";

constexpr const char* kCheckHelp =
    "tessarine-xml check FILE [--root NAME]\n"
    "Loads FILE (UTF-16, UTF-8 or the ANSI code page) and prints one line: 'FILE: No error', or\n"
    "'FILE:LINE:COLUMN: MESSAGE'. With --root, the document element must be NAME (case ignored); when it\n"
    "is not, the line names the expected and the found root.\n"
    "Exit status: 0 no error, 1 a warning, 2 an error.\n";

constexpr const char* kFormatHelp =
    "tessarine-xml format FILE [--compact] [-o OUT]\n"
    "Loads FILE and writes it indented (one space per level, CR LF line ends) or, with --compact, on one "
    "line,\n"
    "to standard output as UTF-8. With -o OUT it writes OUT instead, as UTF-16 with a byte-order mark and "
    "an\n"
    "XML declaration; OUT is replaced only once it is completely written.\n"
    "Exit status: 0 done, 2 when FILE has an error (its check line goes to standard error) or OUT cannot be\n"
    "written.\n";

constexpr const char* kBase64Help =
    "tessarine-xml base64 encode|decode\n"
    "encode: the bytes of standard input as base64 text in lines of 72 characters.\n"
    "decode: the base64 text of standard input as bytes; whitespace is skipped.\n"
    "Exit status: 0 done, 1 a warning (the text is cut or padded oddly; what was decoded is written), 2 an\n"
    "error.\n";

int usageError(const std::string& message) {
    std::fprintf(stderr, "tessarine-xml: %s\n", message.c_str());
    return 2;
}

bool isHelp(std::string_view a) {
    return a == "--help" || a == "-h";
}

// An argument that looks like an option (a lone "-" does not).
bool isOption(std::string_view a) {
    return a.size() > 1 && a[0] == '-';
}

// Empty when `file` can be opened for reading; otherwise the reason why not.
std::string unreadable(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return port::fileReason(errno);
    if (S_ISDIR(st.st_mode))
        return port::fileReason(EISDIR);
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f)
        return port::fileReason(errno);
    std::fclose(f);
    return {};
}

int unreadableFile(const std::string& file, const std::string& reason) {
    return usageError(file + ": " + reason);
}

std::string utf8(const XmlChar* text) {
    return text == nullptr ? std::string() : xmlPathToUtf8(text);
}

std::u16string wide(std::string_view text) {
    // Names given on the command line are UTF-8, or taken byte for byte where they are not.
    std::u16string out;
    if (!xmlUtf8ToWide(text.data(), text.size(), out))
        out.assign(text.begin(), text.end());
    return out;
}

int exitFor(XmlError code) {
    if (code == XmlNoError)
        return 0;
    return xmlIsWarning(code) ? 1 : 2;
}

std::string checkLine(const std::string& file, const XmlParseReport& report) {
    if (report.code == XmlNoError)
        return file + ": No error\n";
    return file + ":" + std::to_string(report.line) + ":" + std::to_string(report.column) + ": " +
           utf8(xmlErrorText(report.code)) + "\n";
}

bool readAll(std::FILE* in, std::vector<unsigned char>& bytes) {
    unsigned char block[65536];
    for (;;) {
        std::size_t n = std::fread(block, 1, sizeof(block), in);
        bytes.insert(bytes.end(), block, block + n);
        if (n < sizeof(block))
            return std::ferror(in) == 0;
    }
}

bool writeAll(const void* data, std::size_t size) {
    return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
}

// The name of the document's first element when it is read without a root name; empty when it has none.
std::u16string foundRoot(const std::string& file) {
    XmlNodeRef doc = XmlNodeRef::loadFile(file.c_str(), nullptr, nullptr);
    if (doc.isNull())
        return {};
    if (!doc.isDeclaration() && doc.name() && *doc.name())
        return doc.name();
    for (int i = 0; i < doc.childCount(); ++i) {
        XmlNodeRef child = doc.childAt(i);
        if (!child.isDeclaration() && child.name() && *child.name())
            return child.name();
    }
    return {};
}

int check(const std::vector<std::string_view>& args) {
    std::string file;
    std::string root;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (options && args[i] == "--") {
            options = false;
        } else if (options && args[i] == "--root") {
            if (++i == args.size())
                return usageError("check: --root needs a NAME");
            root = args[i];
        } else if (options && isOption(args[i])) {
            return usageError("check: unknown option '" + std::string(args[i]) + "' (see --help)");
        } else if (file.empty()) {
            file = args[i];
        } else {
            return usageError("check: one FILE only");
        }
    }
    if (file.empty())
        return usageError("check: no FILE given");
    if (const std::string why = unreadable(file); !why.empty())
        return unreadableFile(file, why);
    std::u16string rootName = wide(root);
    XmlParseReport report;
    XmlNodeRef doc = XmlNodeRef::loadFile(file.c_str(), root.empty() ? nullptr : rootName.c_str(), &report);
    std::string line = checkLine(file, report);
    if (report.code == XmlErrFirstTagNotFound && !root.empty()) {
        // Which root was asked for and which one the document has, so that the person sees the mismatch.
        const std::u16string found = foundRoot(file);
        line.pop_back();
        line += " (expected root '" + root + "', found " +
                (found.empty() ? std::string("no element") : "'" + utf8(found.c_str()) + "'") + ")\n";
    }
    std::fputs(line.c_str(), stdout);
    return exitFor(report.code);
}

int format(const std::vector<std::string_view>& args) {
    std::string file;
    std::string out;
    bool compact = false;
    bool options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (options && args[i] == "--") {
            options = false;
        } else if (options && args[i] == "--compact") {
            compact = true;
        } else if (options && args[i] == "-o") {
            if (++i == args.size())
                return usageError("format: -o needs an OUT file");
            out = args[i];
        } else if (options && isOption(args[i])) {
            return usageError("format: unknown option '" + std::string(args[i]) + "' (see --help)");
        } else if (file.empty()) {
            file = args[i];
        } else {
            return usageError("format: one FILE only");
        }
    }
    if (file.empty())
        return usageError("format: no FILE given");
    if (const std::string why = unreadable(file); !why.empty())
        return unreadableFile(file, why);
    XmlParseReport report;
    XmlNodeRef doc = XmlNodeRef::loadFile(file.c_str(), nullptr, &report);
    if (report.code != XmlNoError)
        std::fputs(checkLine(file, report).c_str(), stderr);
    if (doc.isNull())
        return 2;
    if (!out.empty()) {
        int code = doc.saveFile(out.c_str(), !compact);
        if (code != XmlNoError) {
            return usageError(out + ": " + utf8(xmlErrorText(code)));
        }
        return 0;
    }
    XmlChar* text = doc.toText(!compact);
    std::string bytes = utf8(text);
    xmlFree(text);
    if (!writeAll(bytes.data(), bytes.size()))
        return usageError("format: cannot write to standard output");
    return 0;
}

int base64(std::vector<std::string_view> args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") {
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
        if (isOption(args[i]))
            return usageError("base64: unknown option '" + std::string(args[i]) + "' (see --help)");
    }
    if (args.size() != 1 || (args[0] != "encode" && args[0] != "decode"))
        return usageError(args.empty() ? "base64: encode or decode?"
                                       : "base64: unknown argument '" + std::string(args.back()) + "'");
    std::vector<unsigned char> input;
    if (!readAll(stdin, input))
        return usageError("base64: cannot read standard input");
    Base64Codec codec;
    if (args[0] == "encode") {
        if (input.size() > static_cast<std::size_t>(1 << 30))
            return usageError("base64: input too large");
        std::string text = utf8(codec.encode(input.data(), static_cast<int>(input.size()), true));
        if (!text.empty() && text.back() != '\n')
            text.push_back('\n');
        return writeAll(text.data(), text.size()) ? 0 : usageError("base64: cannot write to standard output");
    }
    // Base64 text is ASCII; any other byte stays a character that the decoder refuses.
    std::u16string text(input.begin(), input.end());
    for (char16_t& c : text) {
        if (c == 0)
            c = 0x100; // a NUL would end the text early; it is an illegal character like any other
    }
    int size = 0;
    XmlError code = XmlNoError;
    const std::uint8_t* bytes = codec.decode(text.c_str(), &size, &code);
    if (code != XmlNoError)
        std::fprintf(stderr, "tessarine-xml: base64: %s\n", utf8(xmlErrorText(code)).c_str());
    if (bytes == nullptr && code != XmlNoError && !xmlIsWarning(code))
        return 2;
    if (bytes != nullptr && !writeAll(bytes, static_cast<std::size_t>(size)))
        return usageError("base64: cannot write to standard output");
    return exitFor(code);
}

int run(const std::vector<std::string_view>& all) {
    // --help and --version answer wherever they stand before "--": the help of the command when one is given.
    const std::string_view command = all.empty() ? std::string_view() : all[0];
    for (std::string_view a : all) {
        if (a == "--")
            break;
        if (isHelp(a)) {
            std::fputs(command == "check"    ? kCheckHelp
                       : command == "format" ? kFormatHelp
                       : command == "base64" ? kBase64Help
                                             : kHelp,
                       stdout);
            return 0;
        }
        if (a == "--version") {
            std::printf("tessarine-xml %s\n", TESSARINE_VERSION);
            return 0;
        }
    }
    if (all.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::vector<std::string_view> args(all.begin() + 1, all.end());
    if (command == "check")
        return check(args);
    if (command == "format")
        return format(args);
    if (command == "base64")
        return base64(args);
    if (isOption(command))
        return usageError("unknown option '" + std::string(command) + "' (see --help)");
    return usageError("unknown command '" + std::string(command) + "' (see --help)");
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string_view>(argv + (argc > 0 ? 1 : 0), argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tessarine-xml: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "tessarine-xml: an unexpected error ended the program\n");
    }
    return 2;
}
