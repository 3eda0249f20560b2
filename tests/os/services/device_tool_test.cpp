// tessarine-device run as its own process on a device folder that this process has open too: what either
// applies the other sees, failures are one line and an exit status, and exports keep the secrets out.
#include "config_helpers.h"
#include "corpora.h"
#include "temp_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wbxml/wbxml.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace port::testing {
namespace {

namespace fs = std::filesystem;

// The tool is built beside this test program: <build>/tests/os/services/ and <build>/tools/tessarine-device/.
fs::path toolPath() {
    // /proc/self/exe is a link to the running test program, so the result does not depend on the
    // working directory.
    fs::path self = fs::read_symlink("/proc/self/exe");
    // The first parent_path drops the program's name and the next three climb out of services, os
    // and tests: /b/tests/os/services/prog gives /b. Moving this test to another depth of the
    // build tree changes the number of steps needed.
    return self.parent_path().parent_path().parent_path().parent_path() / "tools" / "tessarine-device" /
           "tessarine-device";
}

// What one run left behind: its exit status, or -1 when it did not exit by itself, and everything
// it wrote to the two output streams.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Binary mode keeps carriage returns and zero bytes as they are. A file that cannot be opened
// gives an empty string, not an error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The fixture keeps the device in folder_ open in this process while each tool() call starts a
// second process, usually on the same folder. Input files, captured output and extra device
// folders live under root_.
class DeviceTool : public TempDevice {
protected:
    void SetUp() override {
        TempDevice::SetUp();
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so an unbuilt tool
        // gives this one message instead of a series of failed runs.
        ASSERT_TRUE(fs::exists(toolPath())) << "build the tessarine-device target first: " << toolPath();
    }

    // Runs the tool to its end with the given arguments and standard input. Files stand in for
    // pipes on all three streams, so neither process can block on a full pipe, however long the
    // input or output is. Each call overwrites the files of the one before, and the result holds
    // copies of their text.
    ToolRun tool(std::vector<std::string> args, const std::string& input = "") {
        const std::string in = root_ + "/stdin", out = root_ + "/stdout", err = root_ + "/stderr";
        // The temporary stream is closed at the end of this statement, so the whole input is on
        // disk before the child opens it.
        std::ofstream(in, std::ios::binary) << input;
        const std::string program = toolPath().string();
        pid_t child = ::fork();
        if (child == 0) {
            // The three files are opened in the child alone, and dup2 then puts them in place of
            // its standard streams, leaving the test program's own streams untouched.
            int fdIn = ::open(in.c_str(), O_RDONLY);
            int fdOut = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            int fdErr = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fdIn, 0);
            ::dup2(fdOut, 1);
            ::dup2(fdErr, 2);
            // execv takes mutable pointers and a closing null. The pointers refer to the buffers
            // of program and args, which is why args is taken by value and must not change after
            // this. If execv returns, the start failed: status 127 reports it, and _exit leaves
            // without running the test program's exit handlers in the child.
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        // The output files are read only after this wait, when the child can no longer write to
        // them.
        int status = 0;
        ::waitpid(child, &status, 0);
        // A run ended by a signal becomes -1, which matches none of the statuses the tests expect.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
    }

    // Writes the text byte for byte under root_ and returns the path, so a call can stand directly
    // in an argument list. The same name used twice in a test replaces the earlier file.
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
    // The result code goes to standard error and the answer document to standard output, so the
    // two are checked apart.
    ToolRun r = tool({"--device", folder_, "config", file("set.xml", set)});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("S_OK\n", r.err);
    EXPECT_NE(std::string::npos, r.out.find("<parm name=\"URL\" value=\"http://tool.example/\"/>"));
    // This process opened the store before the tool wrote to it, so finding the address here shows
    // that an open store picks up another process's changes.
    EXPECT_NE(std::string::npos,
              process(recursiveQueryFor("BrowserFavorite")).text.find("http://tool.example/"));

    // The other direction: this process writes and the tool reads. The export test below finds
    // IsEnabled at 1 on a fresh device, so a 0 must come from this write.
    ASSERT_EQ(S_OK, process(doc("<characteristic type=\"Obex\"><parm name=\"IsEnabled\" value=\"0\"/>"
                                "</characteristic>"))
                        .hr);
    r = tool({"--device", folder_, "query", "Obex"});
    EXPECT_EQ(0, r.status);
    EXPECT_NE(std::string::npos, r.out.find("<parm name=\"IsEnabled\" value=\"0\"/>"));

    // A document on standard input, in UTF-16 with its byte-order mark.
    std::u16string wide = fromUtf8(doc("<characteristic-query type=\"CM_Networks\"/>"));
    // FF FE marks little-endian order, so each unit follows with its low byte first: '<' (U+003C)
    // becomes 3C 00. The bytes are added as a two-character string because a C string would stop
    // at the zero.
    std::string utf16 = "\xFF\xFE";
    for (char16_t c : wide)
        utf16 += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    r = tool({"--device", folder_, "config", "-"}, utf16);
    EXPECT_EQ(0, r.status) << r.err;
    // The query does not contain this name, so it can only come from the device's answer.
    EXPECT_NE(std::string::npos, r.out.find("The Internet"));
}

TEST_F(DeviceTool, AFailedDocumentGivesItsCodeAndStatusOne) {
    ToolRun r =
        tool({"--device", folder_, "config", "-"},
             doc("<characteristic type=\"NoSuchProvider\"><parm name=\"a\" value=\"b\"/></characteristic>"));
    EXPECT_EQ(1, r.status);
    // The code, then why: the element and where it stands.
    EXPECT_EQ("CONFIG_E_ENTRYNOTFOUND\ntessarine-device: standard input: <characteristic "
              "type=\"NoSuchProvider\"> on "
              "line 1: the device has no such provider\n",
              r.err);
    // A failed document still gets its answer on standard output, with the error marked on the
    // element that caused it. The number is the same code that standard error gives by name.
    EXPECT_NE(std::string::npos,
              r.out.find("<characteristic-error type=\"NoSuchProvider\" error=\"0x80042004\"/>"));

    r = tool({"--device", folder_, "config", "-"}, "<wap-provisioningdoc>\n<characteristic type=\"Obex\">\n");
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(0u, r.err.find("CONFIG_E_BAD_XML\ntessarine-device: standard input: line 3, column 1: "))
        << r.err;

    r = tool({"--device", folder_, "config", "-"},
             doc("<characteristic type=\"BrowserFavorite\"><characteristic type=\"MSN Mobile\">"
                 "<characteristic type=\"Deeper\"><noparm name=\"URL\"/></characteristic></characteristic>"
                 "</characteristic>"));
    EXPECT_EQ(1, r.status);
    // The enclosing characteristics are listed from the outermost inwards, joined by slashes, so
    // an element deep in a document can be found even when everything stands on one line.
    EXPECT_NE(std::string::npos,
              r.err.find("<noparm name=\"URL\"> on line 1 in BrowserFavorite/MSN Mobile/Deeper: "))
        << r.err;

    // The spaces alone exceed kMaxDocumentUnits by one, and the root tags add to that.
    std::string big(config::kMaxDocumentUnits + 1, ' ');
    r = tool({"--device", folder_, "config", "-"}, "<wap-provisioningdoc>" + big + "</wap-provisioningdoc>");
    EXPECT_NE(std::string::npos, r.err.find("limit of 2097152 characters")) << r.err;
}

TEST_F(DeviceTool, AMissingOrReadOnlyFolderIsOneLineOfError) {
    const std::string missing = root_ + "/missing";
    // These commands only read, so they must fail without creating the folder. The first element
    // spells out its type because the list's type cannot be deduced from bare braces.
    for (std::vector<std::string> command : {std::vector<std::string>{"query", "Obex"},
                                             {"reg", "export"},
                                             {"reg", "export", "HKLM\\Software"}}) {
        command.insert(command.begin(), {"--device", missing});
        ToolRun r = tool(command);
        EXPECT_EQ(2, r.status);
        EXPECT_EQ("tessarine-device: no device in " + missing + "\n", r.err);
        EXPECT_FALSE(fs::exists(missing));
    }
    // An empty folder is no device either; only the commands that write make one, and say so.
    fs::create_directory(missing);
    // Reading from an empty folder must not leave a database behind, or the next command would
    // take the folder for a device.
    EXPECT_EQ(2, tool({"--device", missing, "reg", "export"}).status);
    EXPECT_FALSE(fs::exists(missing + "/registry.db"));
    // config makes the device even though this document only queries. The notice comes before the
    // result code on standard error.
    ToolRun made = tool({"--device", missing, "config", "-"}, recursiveQueryFor("Obex"));
    EXPECT_EQ(0, made.status);
    EXPECT_EQ("tessarine-device: made a new device in " + missing + "\nS_OK\n", made.err);
    ToolRun r;

    const std::string readOnly = root_ + "/readonly";
    fs::copy(folder_, readOnly, fs::copy_options::recursive);
    // The folder can still be listed and entered, but nothing can be created in it.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    r = tool({"--device", readOnly, "query", "Obex"});
    // Write permission returns before the checks, since the copy's files cannot be deleted without
    // it.
    fs::permissions(readOnly, fs::perms::owner_all);
    EXPECT_EQ(1, r.status);
    // rfind from position 0 can match only at the start, so this is a prefix test. Together with
    // the count of line breaks below, it holds the failure to a single line.
    EXPECT_EQ(0u, r.err.rfind("tessarine-device: ", 0)) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("read-only")) << r.err;
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << r.err;
    EXPECT_EQ("", r.out);
}

TEST_F(DeviceTool, CommandLinesFollowOneConvention) {
    // Passed where a FILE is expected, to get the "is a folder" message.
    const std::string folder = root_;
    const std::string missing = root_ + "/nothing-here.xml";
    // The byte E9 is é in ISO-8859-1 but is not valid UTF-8 by itself, so the file reads correctly
    // only if its declaration is followed. Its case below expects C3 A9, the UTF-8 form, in the
    // answer. The same file also serves as a path component that is not a folder.
    const std::string latin1 =
        file("latin1.xml",
             "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" +
                 doc("<characteristic type=\"BrowserFavorite\"><characteristic type=\"Caf\xE9\">"
                     "<parm name=\"URL\" value=\"http://caf\xE9/\"/></characteristic></characteristic>"));
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string out; // found in standard output
        std::string err; // standard error exactly, or found in it when it ends with no line break
    };
    // The trailing underscore keeps this string from hiding the tool() method, which the loop
    // below calls.
    const std::string tool_ = "tessarine-device: ";
    const Case cases[] = {
        {{"--help"}, "", 0, "Providers that query knows:", ""},
        {{"--device", folder_, "config", "--help"}, "", 0, "usage: tessarine-device", ""},
        {{"query", "--help"}, "", 0, "CM_GPRSEntries", ""},
        {{"reg", "import", "x.reg", "--version"}, "", 0, "tessarine-device 1.0\n", ""},
        {{"--version"}, "", 0, "tessarine-device 1.0\n", ""},
        {{}, "", 2, "", tool_ + "no command given (see tessarine-device --help)\n"},
        {{"--frob", "query", "Obex"},
         "",
         2,
         "",
         tool_ + "unknown option --frob (see tessarine-device --help)\n"},
        {{"frobnicate"}, "", 2, "", tool_ + "unknown command frobnicate (see tessarine-device --help)\n"},
        {{"--device"}, "", 2, "", tool_ + "--device needs a folder (see tessarine-device --help)\n"},
        {{"config"}, "", 2, "", tool_ + "config needs one FILE (see tessarine-device --help)\n"},
        {{"reg", "export", "HKLM", "HKCU"},
         "",
         2,
         "",
         tool_ + "reg export takes at most one KEY (see tessarine-device --help)\n"},
        {{"--device", folder_, "config", folder}, "", 2, "", tool_ + folder + ": is a folder\n"},
        {{"--device", folder_, "reg", "import", folder}, "", 2, "", tool_ + folder + ": is a folder\n"},
        {{"--device", folder_, "config", missing}, "", 2, "", tool_ + missing + ": no such file\n"},
        {{"--device", folder_, "reg", "import", missing}, "", 2, "", tool_ + missing + ": no such file\n"},
        // A path that goes on through a file is told apart from a missing one, in the program's words.
        {{"--device", folder_, "config", latin1 + "/x"},
         "",
         2,
         "",
         tool_ + latin1 + "/x: a part of the path is not a folder\n"},
        {{"--device", folder_, "config", "-"},
         "<wap-provisioningdoc>\n<!-- caf\xE9 -->\n</wap-provisioningdoc>",
         2,
         "",
         tool_ + "standard input: line 2: not UTF-8 text\n"},
        {{"--device", folder_, "reg", "import", "-"},
         "Windows Registry Editor Version 5.00\r\n\"\xFF\"",
         2,
         "",
         tool_ + "standard input: line 2: not UTF-8 text\n"},
        {{"--device", folder_, "config", "-"},
         std::string("<wap-provisioningdoc/>\n") + '\0' + "<characteristic type=\"Obex\"/>",
         2,
         "",
         tool_ + "standard input: line 2: a NUL character (a document holds none)\n"},
        {{"--device", folder_, "config", "-"},
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><wap-provisioningdoc/>",
         2,
         "",
         tool_ + "standard input: declared in the encoding \"shift_jis\""},
        {{"--device", folder_, "reg", "import", "-"},
         "\xFE\xFF\0W",
         2,
         "",
         tool_ + "standard input: UTF-16 big-endian registry files are not read"},
        {{"--device", folder_, "config", latin1}, "", 0, "value=\"http://caf\xC3\xA9/\"", "S_OK\n"},
        // `--` ends the options: this queries a provider named "--help".
        {{"--device", folder_, "query", "--", "--help"},
         "",
         1,
         "type=\"--help\"",
         "CONFIG_E_ENTRYNOTFOUND\ntessarine-device: query --help: "},
    };
    for (const auto& c : cases) {
        ToolRun r = tool(c.args, c.input);
        std::string line;
        // The joined arguments name the failing case in each message, as all cases share the same
        // checks.
        for (const auto& a : c.args)
            line += a + " ";
        EXPECT_EQ(c.status, r.status) << line << "\n" << r.err;
        EXPECT_NE(std::string::npos, r.out.find(c.out)) << line << "\n" << r.out;
        if (!c.err.empty() && c.err.back() == '\n') {
            EXPECT_EQ(c.err, r.err) << line;
        } else {
            // The expected text must open standard error, not just occur in it. The Shift_JIS
            // case, for example, fixes the message up to the encoding's name and leaves the rest
            // free.
            EXPECT_EQ(0u, r.err.find(c.err)) << line << "\n" << r.err;
        }
        // A successful run with no expected message must be silent. The ISO-8859-1 case also
        // succeeds but expects S_OK, so the exact comparison above covers it.
        if (c.status == 0 && c.err.empty()) {
            EXPECT_EQ("", r.err) << line;
        }
    }
    // A file that cannot be read (only a process without the override of root can be refused).
    if (::geteuid() != 0) {
        const std::string secret = file("closed.xml", recursiveQueryFor("Obex"));
        // Permissions are removed only after file() has written the content.
        fs::permissions(secret, fs::perms::none);
        ToolRun r = tool({"--device", folder_, "config", secret});
        EXPECT_EQ(2, r.status);
        EXPECT_EQ(tool_ + secret + ": permission denied\n", r.err);
    }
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
    // The export covers two root keys but must be one registry file, so its header may appear only
    // once. The search resumes one character past each match.
    EXPECT_EQ(1u, [&] {
        std::size_t n = 0;
        for (auto p = r.out.find("Windows Registry Editor"); p != std::string::npos;
             p = r.out.find("Windows Registry Editor", p + 1))
            ++n;
        return n;
    }());

    // Asking for the key by name must not get round the exclusion: the command fails and the
    // sample text stays out of its output.
    r = tool({"--device", folder_, "reg", "export", "HKLM\\Software\\TessarinePort\\Secrets"});
    EXPECT_EQ(1, r.status);
    EXPECT_EQ(std::string::npos, r.out.find("wap-sample"));

    const std::string reg =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\TessarinePort\\CSP\\BrowserFavorite\\Imported]\r\n"
        "\"URL\"=\"http://imported.example/\"\r\n";
    r = tool({"--device", folder_, "reg", "import", file("in.reg", reg)});
    EXPECT_EQ(0, r.status) << r.err;
    // The imported key lies where the BrowserFavorite provider keeps its entries, so a
    // provisioning query must return it like an entry applied from a document.
    EXPECT_NE(std::string::npos,
              process(recursiveQueryFor("BrowserFavorite")).text.find("http://imported.example/"));

    // The root key is written in full here and as HKLM above; the tool takes both forms.
    r = tool(
        {"--device", folder_, "reg", "export", "HKEY_LOCAL_MACHINE\\Software\\TessarinePort\\CSP\\Obex"});
    EXPECT_EQ(0, r.status);
    EXPECT_NE(std::string::npos, r.out.find("\"IsEnabled\"=\"1\""));
}

// The binary form of a text document, as a push message carries it.
std::string toWbxml(const std::string& xml) {
    // Any failure of the conversion gives an empty string, which the caller has to check for.
    WBXMLConvXML2WBXML* conv = nullptr;
    if (wbxml_conv_xml2wbxml_create(&conv) != WBXML_OK)
        return {};
    // The converter takes a pointer to mutable bytes, so it gets a copy rather than the caller's
    // text.
    std::string copy = xml;
    WB_UTINY* out = nullptr;
    WB_ULONG length = 0;
    WBXMLError rc = wbxml_conv_xml2wbxml_run(conv, reinterpret_cast<WB_UTINY*>(copy.data()),
                                             static_cast<WB_ULONG>(copy.size()), &out, &length);
    wbxml_conv_xml2wbxml_destroy(conv);
    // The length is passed along because binary output may contain zero bytes, at which a plain C
    // string would end.
    std::string bytes =
        rc == WBXML_OK && out ? std::string(reinterpret_cast<char*>(out), length) : std::string();
    // The converter hands its buffer to the caller, so it is freed once its bytes are copied.
    // Freeing a null pointer after a failed run does nothing.
    std::free(out);
    return bytes;
}

TEST_F(DeviceTool, ACapturedWbxmlPushAppliesAsItIs) {
    const auto path = corporaFolder() / "provisioning" / "libwbxml-prov" / "prov-008.xml";
    TESS_NEEDS_CORPUS("provisioning/libwbxml-prov");
    // readCorpusFile returns an empty string for an absent file, so the read has to come after the
    // corpus check.
    const std::string wbxml = toWbxml(readCorpusFile(path));
    ASSERT_FALSE(wbxml.empty());
    // A text document would start with '<', which is 0x3C. The cast keeps a byte above 0x7F from
    // turning negative and passing the comparison.
    ASSERT_LE(static_cast<unsigned char>(wbxml[0]), 3u); // a WBXML version byte, not text
    ToolRun r = tool({"--device", folder_, "config", file("push.wbxml", wbxml)});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("S_OK\n", r.err);
    EXPECT_NE(std::string::npos, process(recursiveQueryFor("APPLICATION")).text.find("Corporate MMS"));

    // The binary form of another document type, and bytes cut short, are refused with a reason.
    std::string other = wbxml;
    // The identifier is the second byte, right after the version. Changing it in place leaves the
    // rest of the document intact, so the type is the only ground for refusal.
    other[1] = 0x01; // the public identifier of an unknown document type
    r = tool({"--device", folder_, "config", file("other.wbxml", other)});
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.err.find("another type than a provisioning document")) << r.err;
    // The first half keeps its header, so the tool still recognises the binary form and the error
    // comes from decoding it. Unlike the cut-short text document above, which ends with status 1,
    // this one ends with 2.
    r = tool({"--device", folder_, "config", file("cut.wbxml", wbxml.substr(0, wbxml.size() / 2))});
    EXPECT_EQ(2, r.status);
    EXPECT_EQ(0u, r.err.find("tessarine-device: " + root_ + "/cut.wbxml: WBXML: ")) << r.err;
}

} // namespace
} // namespace port::testing
