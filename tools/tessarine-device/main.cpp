// tessarine-device: the device's services from the command line, on the same device folder as the program.
//
//   tessarine-device [--device DIR] config FILE|-       hand a document to the configuration service
//   tessarine-device [--device DIR] query CSP           the recursive query of one provider
//   tessarine-device [--device DIR] reg export [KEY]    registry text of KEY (default: both roots)
//   tessarine-device [--device DIR] reg import FILE|-   apply registry text
//
// Answers and exports go to standard output in UTF-8; `config` and `query` write the result code as text on
// standard error, followed for a refused document by one line saying why, and exit with 0 for S_OK and 1
// otherwise. `--help` and `--version` anywhere print to standard output and exit 0; a bad command line, an
// input that cannot be read and a folder without a device are one line on standard error and exit 2.
#include "document_input.h"

#include "os/kernel/text.h"
#include "os/services/config_service.h"
#include "os/services/csp_provider.h"
#include "os/services/csp_store.h"
#include "os/services/device.h"
#include "os/services/regfile.h"
#include "os/services/registry.h"

#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int kUsage = 2;
constexpr const char* kName = "tessarine-device";

void printUsage(std::ostream& out) {
    out << "usage: tessarine-device [--device DIR] config FILE|-\n"
           "       tessarine-device [--device DIR] query CSP\n"
           "       tessarine-device [--device DIR] reg export [KEY]\n"
           "       tessarine-device [--device DIR] reg import FILE|-\n"
           "       tessarine-device --help | --version\n"
           "\n"
           "  config FILE    apply a provisioning document (UTF-8, UTF-16 or WBXML; - reads standard input)\n"
           "  query CSP      answer the recursive query of one provider\n"
           "  reg export     write registry text of KEY (HKLM\\..., HKCU\\...; default both roots)\n"
           "  reg import     apply a .reg file in one transaction\n"
           "  --device DIR   the device folder (default ~/.local/share/tessarine); config and reg import\n"
           "                 make a new device there when it has none\n"
           "  --             ends the options\n"
           "\n"
           "Providers that query knows:\n";
    std::string line = " ";
    for (const auto& type : port::csp::providerTypes()) {
        std::string name = port::toUtf8(type);
        if (line.size() + name.size() + 1 > 78) {
            out << line << "\n";
            line = " ";
        }
        line += " " + name;
    }
    out << line << "\n";
}

// A bad command line: one line, exit 2.
int usageError(const std::string& message) {
    std::cerr << kName << ": " << message << " (see " << kName << " --help)\n";
    return kUsage;
}

int failure(const std::string& message, int status = 1) {
    std::cerr << kName << ": " << message << "\n";
    return status;
}

std::string escapeAttribute(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

int runDocument(const std::u16string& document, const std::string& source) {
    LPWSTR answer = nullptr;
    HRESULT hr = DMProcessConfigXML(document.c_str(), CFGFLAG_PROCESS, &answer);
    if (answer)
        std::cout << port::toUtf8(answer);
    delete[] answer;
    std::cout.flush();
    if (const char* name = port::config::resultName(hr)) {
        std::cerr << name << "\n";
    } else {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
        std::cerr << code << "\n";
    }
    if (hr != S_OK && !port::config::lastRefusal().empty())
        std::cerr << kName << ": " << source << ": " << port::config::lastRefusal() << "\n";
    return hr == S_OK ? 0 : 1;
}

bool isSecretSection(std::u16string_view header) {
    static const std::u16string prefix = u"[HKEY_LOCAL_MACHINE\\" + std::u16string(port::csp::kSecretRoot);
    if (header.size() < prefix.size() || !port::equalsNoCase(header.substr(0, prefix.size()), prefix))
        return false;
    return header.size() == prefix.size() || header[prefix.size()] == u']' || header[prefix.size()] == u'\\';
}

// Registry text without the sections of the secrets store and, when `withHeader` is false, without its
// first line, so that two roots can be joined into one file.
std::u16string withoutSecrets(const std::u16string& text, bool withHeader) {
    std::u16string out;
    bool skipping = false;
    bool first = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find(u'\n', pos);
        std::size_t next = end == std::u16string::npos ? text.size() : end + 1;
        std::u16string_view line(text.data() + pos, next - pos);
        if (first && !withHeader) {
            first = false;
            pos = next;
            continue;
        }
        first = false;
        if (!line.empty() && line[0] == u'[')
            skipping = isSecretSection(line);
        if (!skipping)
            out += line;
        pos = next;
    }
    return out;
}

bool parseKey(const std::string& text, HKEY* root, std::u16string* subkey) {
    const std::pair<const char*, HKEY> roots[] = {{"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                                                  {"HKLM", HKEY_LOCAL_MACHINE},
                                                  {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                                                  {"HKCU", HKEY_CURRENT_USER}};
    const std::u16string wide = port::fromUtf8(text);
    for (const auto& [name, key] : roots) {
        const std::u16string prefix = port::fromUtf8(name);
        if (wide.size() < prefix.size() || !port::equalsNoCase(wide.substr(0, prefix.size()), prefix))
            continue;
        if (wide.size() > prefix.size() && wide[prefix.size()] != u'\\')
            continue;
        *root = key;
        *subkey = wide.size() > prefix.size() ? wide.substr(prefix.size() + 1) : std::u16string();
        return true;
    }
    return false;
}

int regExport(const std::vector<std::string>& args) {
    std::u16string text;
    if (args.empty()) {
        text = withoutSecrets(port::exportRegText(HKEY_LOCAL_MACHINE, u""), true);
        text += withoutSecrets(port::exportRegText(HKEY_CURRENT_USER, u""), false);
        if (text.empty())
            return failure("cannot read the registry: " + port::device::storeProblem());
    } else {
        HKEY root = nullptr;
        std::u16string subkey;
        if (!parseKey(args[0], &root, &subkey))
            return failure("not a registry key: " + args[0] + " (HKLM\\... or HKCU\\...)", kUsage);
        const std::u16string header =
            u"[" + port::fromUtf8(root == HKEY_LOCAL_MACHINE ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER") +
            (subkey.empty() ? u"" : u"\\" + subkey) + u"]";
        if (isSecretSection(header))
            return failure("the device's secrets are not exported");
        text = port::exportRegText(root, subkey);
        if (text.empty())
            return failure("no such key: " + args[0]);
        text = withoutSecrets(text, true);
    }
    std::cout << port::toUtf8(text);
    return 0;
}

struct CommandLine {
    std::string folder;
    std::vector<std::string> words; // the command and its arguments
};

// Reads the options wherever they stand before `--`; the first word that is not an option is the command.
// Returns -1 to go on, or the exit status.
int parse(int argc, char** argv, CommandLine* line) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool options = true;
    for (const auto& a : args) {
        if (options && a == "--")
            options = false;
        else if (options && (a == "--help" || a == "-h")) {
            printUsage(std::cout);
            return 0;
        } else if (options && a == "--version") {
            std::cout << kName << " " << TESSARINE_VERSION << "\n";
            return 0;
        }
    }
    options = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!options || a == "-" || a.empty() || a[0] != '-') {
            line->words.push_back(a);
        } else if (a == "--") {
            options = false;
        } else if (a == "--device") {
            if (i + 1 >= args.size())
                return usageError("--device needs a folder");
            line->folder = args[++i];
        } else if (a.rfind("--device=", 0) == 0) {
            line->folder = a.substr(9);
        } else {
            return usageError("unknown option " + a);
        }
    }
    if (line->words.empty())
        return usageError("no command given");
    const std::string& command = line->words[0];
    const std::size_t count = line->words.size() - 1;
    if (command == "config" || command == "query") {
        if (count != 1)
            return usageError(command + (command == "config" ? " needs one FILE" : " needs one CSP"));
    } else if (command == "reg") {
        if (count == 0 || (line->words[1] != "export" && line->words[1] != "import"))
            return usageError("reg needs export or import");
        if (line->words[1] == "export" && count > 2)
            return usageError("reg export takes at most one KEY");
        if (line->words[1] == "import" && count != 2)
            return usageError("reg import needs one FILE");
    } else {
        return usageError("unknown command " + command);
    }
    if (line->folder.empty())
        line->folder = port::device::defaultFolder();
    return -1;
}

int run(int argc, char** argv) {
    CommandLine line;
    if (int status = parse(argc, argv, &line); status >= 0)
        return status;
    const std::string& command = line.words[0];
    const bool makes = command == "config" || (command == "reg" && line.words[1] == "import");

    // Inputs are read before the device is touched, so that an unreadable one changes nothing.
    const std::string source = command == "config" ? line.words[1] : makes ? line.words[2] : std::string();
    std::string bytes;
    if (!source.empty()) {
        std::string reason;
        if (!tool::readInput(source, &bytes, &reason))
            return failure(tool::inputName(source) + ": " + reason, kUsage);
    }

    // Only the commands that write may make a device; the others need one that is there.
    struct stat st {};
    const bool present = ::stat((line.folder + "/registry.db").c_str(), &st) == 0;
    if (!present && !makes)
        return failure("no device in " + line.folder, kUsage);
    std::string error;
    if (!port::device::open(line.folder, &error))
        return failure(error);
    if (!present)
        std::cerr << kName << ": made a new device in " << line.folder << "\n";

    int status = 0;
    if (command == "config") {
        std::u16string document;
        std::string reason;
        if (!tool::decodeDocument(bytes, &document, &reason))
            status = failure(tool::inputName(source) + ": " + reason, kUsage);
        else
            status = runDocument(document, tool::inputName(source));
    } else if (command == "query") {
        status = runDocument(port::fromUtf8("<wap-provisioningdoc>\r\n <characteristic-query type=\"" +
                                            escapeAttribute(line.words[1]) +
                                            "\" recursive=\"true\"/>\r\n</wap-provisioningdoc>\r\n"),
                             "query " + line.words[1]);
    } else if (line.words[1] == "export") {
        status = regExport(std::vector<std::string>(line.words.begin() + 2, line.words.end()));
    } else {
        std::u16string text;
        std::string reason;
        if (!port::decodeRegBytes(bytes, &text, &reason))
            status = failure(tool::inputName(source) + ": " + reason, kUsage);
        else if (!port::importRegText(text, &reason))
            status = failure(tool::inputName(source) + ": " + reason);
    }
    port::device::close();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    // No exception leaves the tool: whatever fails is one line and a failure status.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        return failure("out of memory");
    } catch (const std::exception& e) {
        return failure(e.what());
    } catch (...) {
        return failure("failed");
    }
}
