// tessarine-device: the device's services from the command line, on the same device folder as the program.
//
//   tessarine-device [--device DIR] config FILE.xml|-   hand a document to the configuration service
//   tessarine-device [--device DIR] query CSP           the recursive query of one provider
//   tessarine-device [--device DIR] reg export [KEY]    registry text of KEY (default: both roots)
//   tessarine-device [--device DIR] reg import FILE|-   apply registry text
//
// Answers and exports go to standard output in UTF-8; `config` and `query` write the result code as text on
// standard error and exit with 0 for S_OK and 1 otherwise. Failures are one line on standard error.
#include "os/kernel/text.h"
#include "os/services/config_service.h"
#include "os/services/csp_store.h"
#include "os/services/device.h"
#include "os/services/regfile.h"
#include "os/services/registry.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kUsage = 2;

int usage() {
    std::cerr << "usage: tessarine-device [--device DIR] config FILE.xml|-\n"
                 "       tessarine-device [--device DIR] query CSP\n"
                 "       tessarine-device [--device DIR] reg export [KEY]\n"
                 "       tessarine-device [--device DIR] reg import FILE|-\n";
    return kUsage;
}

int failure(const std::string& message) {
    std::cerr << "tessarine-device: " << message << "\n";
    return 1;
}

bool readInput(const std::string& name, std::string* bytes) {
    if (name == "-") {
        bytes->assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
        return true;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Documents for people come as UTF-16 with a byte-order mark or as UTF-8.
std::u16string decodeDocument(const std::string& bytes) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        const bool little = byte(0) == 0xFF;
        std::u16string text;
        for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
            text.push_back(
                static_cast<char16_t>(little ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1)));
        return text;
    }
    std::string_view view(bytes);
    if (view.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
        view.remove_prefix(3);
    return port::fromUtf8(view);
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

int runDocument(const std::u16string& document) {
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
    } else {
        HKEY root = nullptr;
        std::u16string subkey;
        if (args.size() != 1 || !parseKey(args[0], &root, &subkey))
            return failure("not a registry key: " + (args.empty() ? std::string() : args[0]));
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

int regImport(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return usage();
    std::string bytes;
    if (!readInput(args[0], &bytes))
        return failure("cannot read " + args[0]);
    std::string error;
    if (!port::importRegText(port::decodeRegBytes(bytes), &error))
        return failure(args[0] + ": " + error);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string folder;
    if (args.size() >= 2 && args[0] == "--device") {
        folder = args[1];
        args.erase(args.begin(), args.begin() + 2);
    } else if (!args.empty() && args[0].rfind("--device=", 0) == 0) {
        folder = args[0].substr(9);
        args.erase(args.begin());
    }
    if (args.empty())
        return usage();
    const std::string command = args[0];
    args.erase(args.begin());
    const bool known = ((command == "config" || command == "query") && args.size() == 1) ||
                       (command == "reg" && !args.empty() && (args[0] == "export" || args[0] == "import"));
    if (!known)
        return usage();

    if (folder.empty())
        folder = port::device::defaultFolder();
    // The tool works on a device that exists; making a new one is the program's first start.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return failure("no device folder at " + folder);
    std::string error;
    if (!port::device::open(folder, &error))
        return failure(error);

    int status = 0;
    if (command == "config") {
        std::string bytes;
        if (!readInput(args[0], &bytes))
            status = failure("cannot read " + args[0]);
        else
            status = runDocument(decodeDocument(bytes));
    } else if (command == "query") {
        status = runDocument(port::fromUtf8("<wap-provisioningdoc>\r\n <characteristic-query type=\"" +
                                            escapeAttribute(args[0]) +
                                            "\" recursive=\"true\"/>\r\n</wap-provisioningdoc>\r\n"));
    } else {
        std::vector<std::string> rest(args.begin() + 1, args.end());
        status = args[0] == "export" ? regExport(rest) : regImport(rest);
    }
    port::device::close();
    return status;
}
