// tessarine-xml: a command-line program on the XML library for people who check provisioning files before
// they are applied.
//
//   tessarine-xml check FILE [--root NAME]       one line: "FILE: No error" or "FILE:LINE:COLUMN: MESSAGE"
//   tessarine-xml format FILE [--compact] [-o OUT]  the document as the library writes it
//   tessarine-xml base64 encode|decode             standard input to standard output
//
// Exit status: 0 done, 1 a warning, 2 an error or a bad command line.
#include "xml/xml.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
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
    "Each command takes --help. Exit status: 0 done, 1 a warning, 2 an error.\n";

constexpr const char* kCheckHelp =
    "tessarine-xml check FILE [--root NAME]\n"
    "Loads FILE (UTF-16, UTF-8 or the ANSI code page) and prints one line: 'FILE: No error', or\n"
    "'FILE:LINE:COLUMN: MESSAGE'. With --root, the document element must be NAME (case ignored).\n"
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

int check(const std::vector<std::string_view>& args) {
    std::string file;
    std::string root;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (isHelp(args[i])) {
            std::fputs(kCheckHelp, stdout);
            return 0;
        }
        if (args[i] == "--root") {
            if (++i == args.size())
                return usageError("check: --root needs a NAME");
            root = args[i];
        } else if (!args[i].empty() && args[i][0] == '-') {
            return usageError("check: unknown option " + std::string(args[i]));
        } else if (file.empty()) {
            file = args[i];
        } else {
            return usageError("check: one FILE only");
        }
    }
    if (file.empty())
        return usageError("check: no FILE given");
    std::u16string rootName = wide(root);
    XmlParseReport report;
    XmlNodeRef doc = XmlNodeRef::loadFile(file.c_str(), root.empty() ? nullptr : rootName.c_str(), &report);
    std::fputs(checkLine(file, report).c_str(), stdout);
    return exitFor(report.code);
}

int format(const std::vector<std::string_view>& args) {
    std::string file;
    std::string out;
    bool compact = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (isHelp(args[i])) {
            std::fputs(kFormatHelp, stdout);
            return 0;
        }
        if (args[i] == "--compact") {
            compact = true;
        } else if (args[i] == "-o") {
            if (++i == args.size())
                return usageError("format: -o needs an OUT file");
            out = args[i];
        } else if (!args[i].empty() && args[i][0] == '-') {
            return usageError("format: unknown option " + std::string(args[i]));
        } else if (file.empty()) {
            file = args[i];
        } else {
            return usageError("format: one FILE only");
        }
    }
    if (file.empty())
        return usageError("format: no FILE given");
    XmlParseReport report;
    XmlNodeRef doc = XmlNodeRef::loadFile(file.c_str(), nullptr, &report);
    if (report.code != XmlNoError)
        std::fputs(checkLine(file, report).c_str(), stderr);
    if (doc.isNull())
        return 2;
    if (!out.empty()) {
        int code = doc.saveFile(out.c_str(), !compact);
        if (code != XmlNoError) {
            std::fprintf(stderr, "%s: %s\n", out.c_str(), utf8(xmlErrorText(code)).c_str());
            return 2;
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

int base64(const std::vector<std::string_view>& args) {
    if (args.size() == 1 && isHelp(args[0])) {
        std::fputs(kBase64Help, stdout);
        return 0;
    }
    if (args.size() != 1 || (args[0] != "encode" && args[0] != "decode"))
        return usageError(args.empty() ? "base64: encode or decode?"
                                       : "base64: unknown argument " + std::string(args.back()));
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

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string_view command = argv[1];
    std::vector<std::string_view> args(argv + 2, argv + argc);
    if (isHelp(command)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (command == "check")
        return check(args);
    if (command == "format")
        return format(args);
    if (command == "base64")
        return base64(args);
    return usageError("unknown command " + std::string(command));
}
