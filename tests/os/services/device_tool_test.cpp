// tessarine-device run as its own process on a device folder that this process has open too: what either
// applies the other sees, failures are one line and an exit status, and exports keep the secrets out.
#include "config_helpers.h"
#include "temp_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace port::testing {
namespace {

namespace fs = std::filesystem;

// The tool is built beside this test program: <build>/tests/os/services/ and <build>/tools/tessarine-device/.
fs::path toolPath() {
    fs::path self = fs::read_symlink("/proc/self/exe");
    return self.parent_path().parent_path().parent_path().parent_path() / "tools" / "tessarine-device" /
           "tessarine-device";
}

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class DeviceTool : public TempDevice {
protected:
    void SetUp() override {
        TempDevice::SetUp();
        ASSERT_TRUE(fs::exists(toolPath())) << "build the tessarine-device target first: " << toolPath();
    }

    ToolRun tool(std::vector<std::string> args, const std::string& input = "") {
        const std::string in = root_ + "/stdin", out = root_ + "/stdout", err = root_ + "/stderr";
        std::ofstream(in, std::ios::binary) << input;
        const std::string program = toolPath().string();
        pid_t child = ::fork();
        if (child == 0) {
            int fdIn = ::open(in.c_str(), O_RDONLY);
            int fdOut = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int fdErr = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fdIn, 0);
            ::dup2(fdOut, 1);
            ::dup2(fdErr, 2);
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }

    std::string file(const std::string& name, const std::string& text) {
        const std::string path = root_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

TEST_F(DeviceTool, WhatTheToolAppliesTheProgramSeesAndTheOtherWayRound) {
    const std::string set =
        doc("<characteristic type=\"BrowserFavorite\"><characteristic type=\"From Tool\">"
            "<parm name=\"URL\" value=\"http://tool.example/\"/></characteristic></characteristic>");
    ToolRun r = tool({"--device", folder_, "config", file("set.xml", set)});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("S_OK\n", r.err);
    EXPECT_NE(std::string::npos, r.out.find("<parm name=\"URL\" value=\"http://tool.example/\"/>"));
    EXPECT_NE(std::string::npos,
              process(recursiveQueryFor("BrowserFavorite")).text.find("http://tool.example/"));

    ASSERT_EQ(S_OK, process(doc("<characteristic type=\"Obex\"><parm name=\"IsEnabled\" value=\"0\"/>"
                                "</characteristic>"))
                        .hr);
    r = tool({"--device", folder_, "query", "Obex"});
    EXPECT_EQ(0, r.status);
    EXPECT_NE(std::string::npos, r.out.find("<parm name=\"IsEnabled\" value=\"0\"/>"));

    // A document on standard input, in UTF-16 with its byte-order mark.
    std::u16string wide = fromUtf8(doc("<characteristic-query type=\"CM_Networks\"/>"));
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : wide)
        utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    r = tool({"--device", folder_, "config", "-"}, utf16);
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("The Internet"));
}

TEST_F(DeviceTool, AFailedDocumentGivesItsCodeAndStatusOne) {
    ToolRun r =
        tool({"--device", folder_, "config", "-"},
             doc("<characteristic type=\"NoSuchProvider\"><parm name=\"a\" value=\"b\"/></characteristic>"));
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("CONFIG_E_ENTRYNOTFOUND\n", r.err);
    EXPECT_NE(std::string::npos,
              r.out.find("<characteristic-error type=\"NoSuchProvider\" error=\"0x80042004\"/>"));

    r = tool({"--device", folder_, "config", "-"}, "<");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("CONFIG_E_BAD_XML\n", r.err);
}

TEST_F(DeviceTool, AMissingOrReadOnlyFolderIsOneLineOfError) {
    const std::string missing = root_ + "/missing";
    ToolRun r = tool({"--device", missing, "query", "Obex"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("tessarine-device: no device folder at " + missing + "\n", r.err);
    EXPECT_FALSE(fs::exists(missing));

    const std::string readOnly = root_ + "/readonly";
    fs::copy(folder_, readOnly, fs::copy_options::recursive);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    r = tool({"--device", readOnly, "query", "Obex"});
    fs::permissions(readOnly, fs::perms::owner_all);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(0u, r.err.rfind("tessarine-device: ", 0)) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("read-only")) << r.err;
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
    EXPECT_EQ("", r.out);

    EXPECT_EQ(2, tool({"--device", folder_, "frobnicate"}).status);
}

TEST_F(DeviceTool, RegistryTextGoesBothWaysWithoutTheSecrets) {
    ToolRun r = tool({"--device", folder_, "reg", "export"});
    ASSERT_EQ(0, r.status) << r.err;
    EXPECT_EQ(0u, r.out.rfind("Windows Registry Editor Version 5.00", 0));
    EXPECT_NE(std::string::npos,
              r.out.find("[HKEY_LOCAL_MACHINE\\Software\\TessarinePort\\CSP\\CM_GPRSEntries"));
    EXPECT_NE(std::string::npos,
              r.out.find("[HKEY_CURRENT_USER\\Software\\Microsoft\\Internet Explorer\\Settings]"));
    EXPECT_EQ(std::string::npos, r.out.find("Secrets"));
    EXPECT_EQ(std::string::npos, r.out.find("wap-sample"));
    EXPECT_EQ(1u, [&] {
        std::size_t n = 0;
        for (auto p = r.out.find("Windows Registry Editor"); p != std::string::npos;
             p = r.out.find("Windows Registry Editor", p + 1))
            ++n;
        return n;
    }());

    r = tool({"--device", folder_, "reg", "export", "HKLM\\Software\\TessarinePort\\Secrets"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(std::string::npos, r.out.find("wap-sample"));

    const std::string reg =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\TessarinePort\\CSP\\BrowserFavorite\\Imported]\r\n"
        "\"URL\"=\"http://imported.example/\"\r\n";
    r = tool({"--device", folder_, "reg", "import", file("in.reg", reg)});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_NE(std::string::npos,
              process(recursiveQueryFor("BrowserFavorite")).text.find("http://imported.example/"));

    r = tool(
        {"--device", folder_, "reg", "export", "HKEY_LOCAL_MACHINE\\Software\\TessarinePort\\CSP\\Obex"});
    EXPECT_EQ(0, r.status);
    EXPECT_NE(std::string::npos, r.out.find("\"IsEnabled\"=\"1\""));
}

} // namespace
} // namespace port::testing
