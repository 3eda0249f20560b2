// Provisioning files as Open reads them (the size limit, the text up to the first zero byte, the ANSI code
// page) and answers as Save writes them (UTF-8 with CR LF, written beside and renamed over the old file).
#include "provisioning/provisioning_file.h"

#include "xml/xml_memory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using provisioning::readProvisioningFile;
using provisioning::saveAnswerFile;

struct ProvisioningFileTest : ::testing::Test {
    std::filesystem::path dir;
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("provisioning_file_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string write(const std::string& name, const std::string& bytes) const {
        const auto path = (dir / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

TEST_F(ProvisioningFileTest, ReadsBelowTheLimitUpToTheFirstZeroByteFromTheAnsiCodePage) {
    // 65,535 bytes are read; 65,536 are refused.
    const std::string head = "<wap-provisioningdoc>";
    const std::string tail = "</wap-provisioningdoc>";
    std::string big = head + std::string(65535 - head.size() - tail.size(), ' ') + tail;
    auto text = readProvisioningFile(write("max.xml", big));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 65535u);
    EXPECT_FALSE(readProvisioningFile(write("over.xml", big + " ")));

    EXPECT_EQ(readProvisioningFile(write("empty.xml", "")), u"");
    EXPECT_EQ(readProvisioningFile(write("nul.xml", std::string("<a/>\0<b/>", 9))), u"<a/>");
    // UTF-16 text ends at its first zero byte, after the byte-order mark and one character.
    EXPECT_EQ(readProvisioningFile(write("wide.xml", std::string("\xFF\xFE<\0a\0", 6))), u"\u00FF\u00FE<");
    // UTF-8 is read with the ANSI code page (Windows-1252): "é" becomes two characters.
    EXPECT_EQ(readProvisioningFile(write("utf8.xml", "\xC3\xA9")), u"\u00C3\u00A9");

    EXPECT_FALSE(readProvisioningFile((dir / "missing.xml").string()));
    EXPECT_FALSE(readProvisioningFile(dir.string())) << "a folder is no file";
}

TEST_F(ProvisioningFileTest, SavesTheIndentedTextAsUtf8OverTheOldFileAndRefusesWhatItCannotWrite) {
    XmlNodeRef document = XmlNodeRef::parseText(
        u"<wap-provisioningdoc><parm name=\"Name\" value=\"caf\u00E9 &amp; co\"/></wap-provisioningdoc>");
    const std::string path = write("answer.xml", "old");
    ASSERT_TRUE(saveAnswerFile(document, path));
    EXPECT_EQ(read(path), "<wap-provisioningdoc>\r\n <parm name=\"Name\" value=\"caf\xC3\xA9 &amp; co\"/>\r\n"
                          "</wap-provisioningdoc>\r\n");
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);

    EXPECT_FALSE(saveAnswerFile(XmlNodeRef(), path));
    EXPECT_FALSE(saveAnswerFile(document, (dir / "no-such-folder" / "a.xml").string()));
}

} // namespace
