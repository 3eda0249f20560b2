// tessarine-xml as people run it: each command's output and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// What one command left behind: its exit status, or -1 when it did not exit normally, and the full
// bytes of its two output streams.
struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

// Gives a test a folder of its own under the system's temporary directory. run() keeps its three
// redirected streams there as the files stdin, stdout and stderr, so a test must not use those
// names for its own documents.
class XmlTool : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name together keep tests that run at the same time in
        // different processes out of one another's folders.
        dir_ = fs::temp_directory_path() / ("tess-xml-tool-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a folder left by a run that never reached TearDown
        // is cleared first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }
    // Binary mode keeps the bytes as given, which the line and column checks rely on. The
    // temporary stream is closed at the end of the statement, so the file is complete before a
    // command reads it.
    static void write(const std::string& p, const std::string& bytes) {
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Runs the tool with arguments (already quoted for the shell) and optional standard input.
    ToolRun run(const std::string& args, const std::string& input = "") {
        // Written even when there is no input: the command then meets end of file at once instead
        // of waiting on the terminal.
        write(path("stdin"), input);
        // The program and the stream files are put in single quotes here, but args goes in as it
        // stands. A caller has to quote its own paths, and a path that itself holds a single quote
        // would break the command.
        std::string command = std::string("'") + TESSARINE_XML + "' " + args + " <'" + path("stdin") +
                              "' >'" + path("stdout") + "' 2>'" + path("stderr") + "'";
        int status = std::system(command.c_str());
        // system() returns a wait status, not an exit code, hence the macros. The -1 for an
        // abnormal end matches none of the expected values 0, 1 and 2.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read(path("stdout")), read(path("stderr"))};
    }

    fs::path dir_;
};

TEST_F(XmlTool, CheckPrintsOneLineAndExitsByCode) {
    write(path("ok.xml"), "<wap-provisioningdoc><characteristic type=\"A\"/></wap-provisioningdoc>");
    write(path("warn.xml"), "<a>\n <b>");
    write(path("bad.xml"), "<a>\n <b c=\"1\"<");
    const std::string ok = path("ok.xml");
    // Status 0 stands for no error, 1 for a warning and 2 for an error. The second row passes
    // because root names are compared without regard to case, and a wrong root is reported at 0:0.
    // In warn.xml the second line has four characters, so 2:5 is the place just past its end; in
    // bad.xml it has ten, which gives 2:11.
    struct Case {
        std::string args;
        int status;
        std::string out;
    } cases[] = {
        {"check '" + ok + "'", 0, ok + ": No error\n"},
        {"check '" + ok + "' --root WAP-ProvisioningDoc", 0, ok + ": No error\n"},
        {"check '" + ok + "' --root other", 2,
         ok + ":0:0: Error: First Tag not found (expected root 'other', found 'wap-provisioningdoc')\n"},
        {"check '" + path("warn.xml") + "'", 1, path("warn.xml") + ":2:5: Warning: Unmatched end tag\n"},
        {"check '" + path("bad.xml") + "'", 2, path("bad.xml") + ":2:11: Error: Unexpected token found\n"},
    };
    for (const Case& c : cases) {
        ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

TEST_F(XmlTool, FormatWritesTheLibrarysText) {
    // The input starts with a UTF-8 byte-order mark and holds one two-byte character. Standard
    // output must carry that character unchanged and drop the mark.
    write(path("in.xml"), "\xEF\xBB\xBF<r a=\"\xC3\xA9\"><v>42</v><e/></r>");
    ToolRun indented = run("format '" + path("in.xml") + "'");
    EXPECT_EQ(indented.status, 0);
    EXPECT_EQ(indented.out, "<r a=\"\xC3\xA9\">\r\n <v>42</v>\r\n <e/>\r\n</r>\r\n");
    ToolRun compact = run("format '" + path("in.xml") + "' --compact");
    // The compact form has no line break even at its end.
    EXPECT_EQ(compact.out, "<r a=\"\xC3\xA9\"><v>42</v><e/></r>");

    ToolRun saved = run("format '" + path("in.xml") + "' --compact -o '" + path("out.xml") + "'");
    EXPECT_EQ(saved.status, 0);
    EXPECT_EQ(saved.out, "");
    std::string bytes = read(path("out.xml"));
    // The compact text is 26 characters, which makes 54 bytes in UTF-16 with the mark. A floor of
    // 82 therefore requires the saved file to hold more than the text sent to standard output.
    ASSERT_GE(bytes.size(), 82u);
    // The length 4 is given because the last byte is zero; without it the string would end after
    // three bytes.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\xFF\xFE<\0", 4));
    EXPECT_EQ(run("check '" + path("out.xml") + "' --root r").status, 0);

    // The comment opens in columns 4 to 7 and is not closed. The error points to column 8, right
    // after the opening, and not to the end of the input.
    write(path("bad.xml"), "<a><!-- open");
    ToolRun bad = run("format '" + path("bad.xml") + "'");
    EXPECT_EQ(bad.status, 2);
    // A document that fails must not leave partial output behind.
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, path("bad.xml") + ":1:8: Error: Unmatched clear tag end\n");
    EXPECT_EQ(run("format '" + path("in.xml") + "' -o '" + path("no/such/dir.xml") + "'").status, 2);
}

TEST_F(XmlTool, Base64BothWays) {
    std::string data;
    // 37 is odd, so the 100 products stay distinct modulo 256. The data includes a zero byte (i =
    // 0) and bytes above 127 (i = 4 gives 148), which would show up any handling of the input as
    // text.
    for (int i = 0; i < 100; ++i)
        data.push_back(static_cast<char>(i * 37));
    ToolRun encoded = run("base64 encode", data);
    EXPECT_EQ(encoded.status, 0);
    // 100 bytes become 34 groups of four, 136 characters, so the output is a line of 72 and a line
    // of 64. Decoding it below also shows that line breaks are skipped.
    EXPECT_EQ(encoded.out.find('\n'), 72u);
    EXPECT_EQ(encoded.out.back(), '\n');
    ToolRun decoded = run("base64 decode", encoded.out);
    EXPECT_EQ(decoded.status, 0);
    EXPECT_EQ(decoded.out, data);
    EXPECT_EQ(run("base64 encode", "hello").out, "aGVsbG8=\n");

    ToolRun illegal = run("base64 decode", "aGV?bG8=");
    EXPECT_EQ(illegal.status, 2);
    EXPECT_EQ(illegal.err, "tessarine-xml: base64: Error: Base64-string contains an illegal character\n");
    // The final "=" is left out. The data still comes out whole, but the status is 1, as for a
    // warning.
    ToolRun truncated = run("base64 decode", "aGVsbG8");
    EXPECT_EQ(truncated.status, 1);
    EXPECT_EQ(truncated.out, "hello");
}

// Every command line that is not a plain run: its exit status and the one line it prints (on standard output
// for help and version, on standard error for the rest).
TEST_F(XmlTool, CommandLinesAnswerWithOneLineAndTheirExitStatus) {
    write(path("ok.xml"), "<r/>");
    write(path("-dash.xml"), "<r/>");
    write(path("locked.xml"), "<r/>");
    // Removing a file needs rights on its folder and not on the file, so TearDown can still delete
    // this one.
    fs::permissions(path("locked.xml"), fs::perms::none);
    const std::string ok = "'" + path("ok.xml") + "'";
    const std::string folder = dir_.string();
    const std::string missing = path("missing.xml");
    struct Case {
        std::string args;
        int status;
        // The first line of standard output (help, version, a check) or the one line of standard error.
        std::string line;
        bool onStdout = false;
    };
    // The help rows show that --help wins over an unknown option before it. The list is a vector
    // because one more row may be added below, depending on the user.
    std::vector<Case> cases = {
        {"--help", 0, "tessarine-xml: checks, formats and converts XML files with the device's XML library",
         true},
        {"-h", 0, "tessarine-xml: checks, formats and converts XML files with the device's XML library",
         true},
        {"check --help", 0, "tessarine-xml check FILE [--root NAME]", true},
        {"check " + ok + " --root r --help", 0, "tessarine-xml check FILE [--root NAME]", true},
        {"format --bogus --help", 0, "tessarine-xml format FILE [--compact] [-o OUT]", true},
        {"base64 encode --help", 0, "tessarine-xml base64 encode|decode", true},
        {"--version", 0, "tessarine-xml 1.0", true},
        {"check " + ok + " --version", 0, "tessarine-xml 1.0", true},
        {"", 2, "usage: tessarine-xml check|format|base64 ... (tessarine-xml COMMAND --help)"},
        {"frobnicate", 2, "tessarine-xml: unknown command 'frobnicate' (see --help)"},
        {"--frob", 2, "tessarine-xml: unknown option '--frob' (see --help)"},
        {"check", 2, "tessarine-xml: check: no FILE given"},
        {"check --frob " + ok, 2, "tessarine-xml: check: unknown option '--frob' (see --help)"},
        {"check " + ok + " --root", 2, "tessarine-xml: check: --root needs a NAME"},
        {"check " + ok + " " + ok, 2, "tessarine-xml: check: one FILE only"},
        {"format a b", 2, "tessarine-xml: format: one FILE only"},
        {"format " + ok + " -x", 2, "tessarine-xml: format: unknown option '-x' (see --help)"},
        {"base64", 2, "tessarine-xml: base64: encode or decode?"},
        {"base64 up", 2, "tessarine-xml: base64: unknown argument 'up'"},
        {"base64 --wrap encode", 2, "tessarine-xml: base64: unknown option '--wrap' (see --help)"},
        // "--" ends the options: a FILE may start with "-", and a --help after it is a file name.
        {"check -- '" + path("-dash.xml") + "'", 0, path("-dash.xml") + ": No error", true},
        {"check -- --help", 2, "tessarine-xml: --help: no such file"},
        {"base64 -- encode", 0, "", true},
        // Inputs that cannot be read.
        {"check '" + folder + "'", 2, "tessarine-xml: " + folder + ": is a folder"},
        {"format '" + folder + "'", 2, "tessarine-xml: " + folder + ": is a folder"},
        {"check '" + missing + "'", 2, "tessarine-xml: " + missing + ": no such file"},
        {"format '" + missing + "'", 2, "tessarine-xml: " + missing + ": no such file"},
        {"format " + ok + " -o '" + path("no/such/out.xml") + "'", 2,
         "tessarine-xml: " + path("no/such/out.xml") + ": Error: unable to open file for writing"},
    };
    // A file without read permission can be read all the same by the superuser.
    if (::geteuid() != 0)
        cases.push_back({"check '" + path("locked.xml") + "'", 2,
                         "tessarine-xml: " + path("locked.xml") + ": permission denied"});
    for (const Case& c : cases) {
        // Adds the arguments to the message of a failed check, which would otherwise not tell
        // which row it came from.
        SCOPED_TRACE(c.args);
        ToolRun r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        if (c.onStdout) {
            // Help runs over several lines, so just the first is compared. Without a line break
            // find() gives npos and substr() takes the whole output, which is how the row with
            // empty output matches "".
            EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.line);
            EXPECT_EQ(r.err, "");
        } else {
            // The whole stream is compared, so a second line of error output fails the test.
            EXPECT_EQ(r.err, c.line + "\n");
            EXPECT_EQ(r.out, "");
        }
    }
}

} // namespace
