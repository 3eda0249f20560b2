// Files: saveFile's layout and its atomic replacement, loadFile's encodings and codes, looksLikeWideText, and
// openFileOrExit.
#include "xml_test_util.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using xmltest::dump;

namespace {

// Checks saving and loading of XML files through a scratch folder that belongs to one test, then
// the helpers that guess wide text and word the open error. Tests write raw bytes and load them,
// or save a tree and compare the file byte for byte, so neither direction relies on the other
// being right. Several save tests also count what is left in the folder, which shows whether a
// temporary file stayed behind. The options set by setXmlOptions are shared state outside the load
// call, so a test must set them before it loads.
class XmlFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("tess-xml-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so an earlier run that ended before TearDown may have left this
        // folder; the file counts need it empty.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Returns a temporary string, so a c_str() taken from it lasts only until the end of that
    // statement.
    std::string path(const char* name) const { return (dir_ / name).string(); }

    // Binary mode keeps \r\n as it is. A file that can't be opened reads as an empty string.
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void write(const std::string& p, const std::string& bytes) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, before
        // a test loads the file.
        std::ofstream(p, std::ios::binary) << bytes;
    }
    // Writes the low byte first, so U+20AC becomes AC 20. It adds no byte-order mark; callers put
    // FF FE in front where they need it.
    static std::string utf16le(const std::u16string& s) {
        std::string out;
        for (char16_t c : s) {
            out.push_back(static_cast<char>(c & 0xFF));
            out.push_back(static_cast<char>(c >> 8));
        }
        return out;
    }

    fs::path dir_;
    xmltest::DefaultOptions options_;
};

TEST_F(XmlFiles, SaveWritesMarkHeaderAndText) {
    XmlNodeRef a = XmlNodeRef::createRoot(u"a");
    ASSERT_EQ(a.saveFile(path("a.xml").c_str(), true), XmlNoError);
    std::string expected = "\xFF\xFE" + utf16le(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<a/>\r\n");
    EXPECT_EQ(read(path("a.xml")), expected);
    // The mark takes 2 bytes, the header is 40 units with its line end, and the element with \r\n
    // is 6 units. The added header ends in \n alone, unlike the formatted text after it.
    EXPECT_EQ(expected.size(), 2u + 80u + 12u);

    // A tree that brings its own declaration is saved without the added header.
    XmlNodeRef declared = XmlNodeRef::parseText(u"<?xml version=\"1.0\"?><doc/>");
    ASSERT_EQ(declared.saveFile(path("d.xml").c_str(), true), XmlNoError);
    EXPECT_EQ(read(path("d.xml")), "\xFF\xFE" + utf16le(u"<?xml version=\"1.0\"?>\r\n<doc/>\r\n"));

    // A nameless root whose first child is a declaration has its own declaration as well.
    XmlNodeRef both = XmlNodeRef::parseText(u"<?xml version=\"1.0\"?><doc/>");
    XmlNodeRef root = XmlNodeRef::createRoot(nullptr);
    root.adoptChild(both);
    root.appendText(u"t");
    ASSERT_EQ(root.saveFile(path("n.xml").c_str(), false), XmlNoError);
    EXPECT_EQ(read(path("n.xml")), "\xFF\xFE" + utf16le(u"<?xml version=\"1.0\"?><doc/>t"));
}

TEST_F(XmlFiles, SaveOfTheNullNodeCreatesNothing) {
    // Success is reported although no file appears, so XmlNoError alone does not prove that a file
    // exists.
    EXPECT_EQ(XmlNodeRef().saveFile(path("none.xml").c_str(), true), XmlNoError);
    EXPECT_FALSE(fs::exists(path("none.xml")));
}

TEST_F(XmlFiles, SaveReplacesAtomicallyAndReportsFailures) {
    write(path("keep.xml"), "old content");
    // An owner-only mode differs from what a new file usually gets, so the check below shows that
    // the replacement took over the old file's mode.
    fs::permissions(path("keep.xml"), fs::perms::owner_read | fs::perms::owner_write);
    // The folder of the target does not exist: nothing can be opened and nothing changes.
    EXPECT_EQ(XmlNodeRef::createRoot(u"a").saveFile(path("missing/x.xml").c_str(), true),
              XmlErrCannotOpenForWriting);
    // A folder cannot be replaced by a file; the failed save leaves no temporary file behind.
    fs::create_directory(path("folder"));
    EXPECT_EQ(XmlNodeRef::createRoot(u"a").saveFile(path("folder").c_str(), true),
              XmlErrCannotOpenForWriting);
    EXPECT_TRUE(fs::is_directory(path("folder")));

    ASSERT_EQ(XmlNodeRef::createRoot(u"new").saveFile(path("keep.xml").c_str(), false), XmlNoError);
    EXPECT_EQ(read(path("keep.xml")),
              "\xFF\xFE" + utf16le(u"<?xml version=\"1.0\" encoding=\"utf-16\"?>\n<new/>"));
    EXPECT_EQ(fs::status(path("keep.xml")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Only keep.xml should count. The folder made above is not a regular file, and a leftover
    // temporary file would make it 2.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir_))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1);
}

// Runs a save as an unprivileged user when the test runs as root, for whom no file is read-only.
int saveAsCaller(const XmlNodeRef& node, const std::string& path) {
    if (::geteuid() != 0)
        return node.saveFile(path.c_str(), false);
    // The identity is dropped in a child process, because the test process could not become root
    // again afterwards.
    pid_t child = ::fork();
    if (child == 0) {
        // The group has to change first: after setuid the child no longer has the right to change
        // it. The child leaves through _exit, which skips the exit handlers inherited from the
        // test process, and its exit status carries the save's code back.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(100);
        ::_exit(node.saveFile(path.c_str(), false));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and gives -1, which matches no expected code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(XmlFiles, SaveRefusesAFileThatTheCallerMayNotWrite) {
    // The folder is the caller's, so that only the file's own mode stands in the way.
    fs::permissions(dir_, fs::perms::all);
    write(path("locked.xml"), "old content");
    fs::permissions(path("locked.xml"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    int code = saveAsCaller(XmlNodeRef::createRoot(u"a"), path("locked.xml"));
    // 100 means that the child never reached the save, so it is told apart from a wrong save code.
    ASSERT_NE(code, 100) << "could not become an unprivileged user";
    EXPECT_EQ(code, XmlErrCannotOpenForWriting);
    EXPECT_EQ(read(path("locked.xml")), "old content");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(XmlFiles, SaveThatFailsHalfwayKeepsTheOldFile) {
    write(path("keep.xml"), "old content");
    // Each item takes at least 42 characters, or 84 bytes, so 200 of them come to over 16000
    // bytes, well past the 4096 allowed below.
    XmlNodeRef big = XmlNodeRef::createRoot(u"big");
    for (int i = 0; i < 200; ++i)
        big.appendChild(u"item").appendAttr(u"value", u"some text to fill the file");
    // A file size limit makes the write fail partway, as a full disk would.
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that saveFile can report.
    auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so it is lifted, and the signal handling put back,
    // before any check can write output.
    int code = big.saveFile(path("keep.xml").c_str(), true);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(code, XmlErrCannotWriteIntoFile);
    EXPECT_EQ(read(path("keep.xml")), "old content");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(XmlFiles, SaveThroughALinkReplacesItsTarget) {
    write(path("target.xml"), "old");
    fs::create_symlink(path("target.xml"), path("link.xml"));
    ASSERT_EQ(XmlNodeRef::createRoot(u"a").saveFile(path("link.xml").c_str(), false), XmlNoError);
    // The link must survive: replacing by name alone would put a regular file in its place and
    // leave target.xml with its old content.
    EXPECT_TRUE(fs::is_symlink(path("link.xml")));
    EXPECT_EQ(dump(XmlNodeRef::loadFile(path("target.xml").c_str(), u"a")), "a");
}

TEST_F(XmlFiles, LoadReportsMissingEmptyAndBadFiles) {
    // Line and column start at 9 so that the zero checked below must come from loadFile.
    XmlParseReport report{XmlNoError, 9, 9};
    EXPECT_TRUE(XmlNodeRef::loadFile(path("missing.xml").c_str(), nullptr, &report).isNull());
    EXPECT_EQ(report.code, XmlErrFileNotFound);
    EXPECT_EQ(report.line, 0);
    // A folder exists but is reported with the same code as a missing file.
    EXPECT_TRUE(XmlNodeRef::loadFile(dir_.string().c_str(), nullptr, &report).isNull());
    EXPECT_EQ(report.code, XmlErrFileNotFound);
    write(path("empty.xml"), "");
    EXPECT_TRUE(XmlNodeRef::loadFile(path("empty.xml").c_str(), nullptr, &report).isNull());
    EXPECT_EQ(report.code, XmlErrNoXmlData);
    // C3 opens a two-byte UTF-8 sequence, and "(" can't continue it.
    write(path("bad.xml"), "<a>\xC3(</a>");
    EXPECT_TRUE(XmlNodeRef::loadFile(path("bad.xml").c_str(), nullptr, &report).isNull());
    EXPECT_EQ(report.code, XmlErrConversion);
    write(path("warn.xml"), "<a>\n<b>");
    EXPECT_EQ(dump(XmlNodeRef::loadFile(path("warn.xml").c_str(), nullptr, &report)), "a{b}");
    EXPECT_EQ(report.code, XmlWarnUnmatchedEndTag);
    EXPECT_EQ(report.line, 2);
    EXPECT_EQ(report.column, 4);
    write(path("root.xml"), "<x><doc/></x>");
    EXPECT_TRUE(XmlNodeRef::loadFile(path("root.xml").c_str(), u"nope", &report).isNull());
    EXPECT_EQ(report.code, XmlErrFirstTagNotFound);
    EXPECT_EQ(dump(XmlNodeRef::loadFile(u"/definitely/not/here.xml", nullptr, &report)), "<null>");
    EXPECT_EQ(report.code, XmlErrFileNotFound);
}

TEST_F(XmlFiles, LoadsEveryEncodingAlike) {
    const std::string plain = "<doc a=\"\xC3\xA9\">caf\xC3\xA9 \xE2\x82\xAC</doc>"; // UTF-8
    const std::u16string wide = u"<doc a=\"\u00E9\">caf\u00E9 \u20AC</doc>";
    // The same document as UTF-8 and as UTF-16LE, each without and with its mark; all four must
    // give one dump.
    const std::string cases[] = {plain, "\xEF\xBB\xBF" + plain, utf16le(wide), "\xFF\xFE" + utf16le(wide)};
    for (const std::string& bytes : cases) {
        write(path("e.xml"), bytes);
        XmlParseReport report;
        XmlNodeRef doc = XmlNodeRef::loadFile(path("e.xml").c_str(), nullptr, &report);
        EXPECT_EQ(report.code, XmlNoError);
        EXPECT_EQ(dump(doc), "doc(a=\xC3\xA9){\"caf\xC3\xA9 \xE2\x82\xAC\"}");
    }
    // The ANSI code page (Windows-1252) when the encoding option is not UTF-8.
    setXmlOptions(1252, true, true, true);
    // In Windows-1252 E9 is é and 80 is the euro sign, so the dump equals the one from the UTF-8
    // file.
    write(path("ansi.xml"), "<doc a=\"\xE9\">caf\xE9 \x80</doc>");
    EXPECT_EQ(dump(XmlNodeRef::loadFile(path("ansi.xml").c_str())),
              "doc(a=\xC3\xA9){\"caf\xC3\xA9 \xE2\x82\xAC\"}");
    // Without the wide-text guess every file is taken as UTF-16LE, its byte-order mark included.
    setXmlOptions(1, false, true, true);
    write(path("w.xml"), utf16le(u"<w/>"));
    EXPECT_EQ(dump(XmlNodeRef::loadFile(path("w.xml").c_str())), "w");
}

TEST_F(XmlFiles, SaveThenLoadGivesTheSameTree) {
    XmlNodeRef tree = XmlNodeRef::parseText(
        u"<wap-provisioningdoc><characteristic type=\"BrowserFavorite\"><characteristic type=\"\u65E5\u672C "
        u"&amp; Co\">"
        u"<parm name=\"URL\" "
        u"value=\"http://x/?a=1&amp;b=2\"/></characteristic></characteristic></wap-provisioningdoc>");
    // The second pass overwrites the first file. The formatted pass also shows that the line
    // breaks added for layout do not come back as text.
    for (bool formatted : {true, false}) {
        ASSERT_EQ(tree.saveFile(path("t.xml").c_str(), formatted), XmlNoError);
        XmlParseReport report;
        XmlNodeRef back = XmlNodeRef::loadFile(path("t.xml").c_str(), u"wap-provisioningdoc", &report);
        EXPECT_EQ(report.code, XmlNoError);
        EXPECT_EQ(dump(back), dump(tree));
    }
}

TEST(XmlFileBytes, LooksLikeWideText) {
    EXPECT_FALSE(looksLikeWideText("abc", 3));
    EXPECT_TRUE(looksLikeWideText("\xFF\xFE", 2));
    EXPECT_TRUE(looksLikeWideText("\xFE\xFF", 2));
    // The length is passed because the data holds zero bytes, where a C string would end.
    EXPECT_TRUE(looksLikeWideText("a\0", 2));
    EXPECT_FALSE(looksLikeWideText("abcd", 4));
    EXPECT_FALSE(looksLikeWideText(nullptr, 0));
    // Mostly units below 256, but none zero: wide when more than half are.
    EXPECT_TRUE(looksLikeWideText("A\0B\0\x01\x30", 6));
    // As little-endian units these are 3001, 3002 and 0061, so only one of three is below 256. The
    // line above has 0041, 0042 and 3001, two of three.
    EXPECT_FALSE(looksLikeWideText("\x01\x30\x02\x30\x61\x00", 6));
}

TEST(XmlFileBytes, OpenFileMessage) {
    // With no expected tag given, the message ends after the position.
    XmlParseReport report{XmlErrUnexpectedToken, 2, 10};
    EXPECT_EQ(
        xmlOpenFileMessage(u"a.xml", report, nullptr),
        "XML Parsing error inside file 'a.xml'.\nError: Unexpected token found\nAt line 2, column 10.\n");
    report = {XmlErrFirstTagNotFound, 0, 0};
    EXPECT_EQ(xmlOpenFileMessage(u"b.xml", report, u"doc"),
              "XML Parsing error inside file 'b.xml'.\nError: First Tag not found\nAt line 0, column 0.\n"
              "First Tag should be 'doc'.\n");
    // The path alone is longer than the limit, so the cut falls inside it and the lines after it
    // are lost.
    std::u16string longPath(3000, u'p');
    EXPECT_EQ(xmlOpenFileMessage(longPath.c_str(), report, u"doc").size(), 2000u);
    // The cut counts characters: 2000 of them, the last one whole, however many bytes each takes.
    std::string cut = xmlOpenFileMessage(std::u16string(3000, u'\u00E9').c_str(), report, u"doc");
    std::u16string wide;
    // Converting back fails if the cut split a letter. The test must stop then, since back() needs
    // a string that is not empty.
    ASSERT_TRUE(xmlUtf8ToWide(cut.data(), cut.size(), wide));
    EXPECT_EQ(wide.size(), 2000u);
    EXPECT_EQ(wide.back(), u'\u00E9');
}

TEST(XmlFileBytesDeathTest, OpenFileOrExitEndsTheProcessOnAWarning) {
    // The call runs in a child process, so its exit does not end the test run. The file is
    // missing, and the empty pattern accepts whatever is printed to stderr.
    EXPECT_EXIT((void)XmlNodeRef::openFileOrExit("/definitely/not/here.xml"), ::testing::ExitedWithCode(255),
                "");
}

} // namespace
