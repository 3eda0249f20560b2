// Real documents from the shared corpora, read in place: provisioning files parse to their document element
// and survive a round trip; every malformed or hostile file is refused or read without harm.
#include "support/corpora.h"
#include "xml_test_util.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using xmltest::dump;

namespace {

const fs::path kCorpora = tess::test::corpus("");

TEST(XmlCorpora, ProvisioningDocumentsRoundTrip) {
    TESS_NEEDS_CORPUS("provisioning/libwbxml-prov");
    int documents = 0;
    for (const auto& entry : fs::directory_iterator(kCorpora / "provisioning/libwbxml-prov")) {
        if (entry.path().extension() != ".xml")
            continue;
        ++documents;
        XmlParseReport report;
        XmlNodeRef doc = XmlNodeRef::loadFile(entry.path().c_str(), u"wap-provisioningdoc", &report);
        ASSERT_FALSE(doc.isNull()) << entry.path() << ": " << xmltest::utf8(xmlErrorText(report.code));
        EXPECT_EQ(report.code, XmlNoError) << entry.path();
        EXPECT_GT(doc.childCount(), 0) << entry.path();
        XmlChar* text = doc.toText(true);
        XmlNodeRef again = XmlNodeRef::parseText(text);
        xmlFree(text);
        EXPECT_EQ(dump(again), dump(doc)) << entry.path();
    }
    EXPECT_GT(documents, 5);
}

TEST(XmlCorpora, EncodingMatrixReadsTheSameDocument) {
    TESS_NEEDS_CORPUS("xml/pugixml");
    // The UTF-8 and UTF-16LE forms of one document give the same tree; the big-endian and UTF-32 forms are
    // not encodings that the reader knows, and are read (as UTF-16LE) without harm.
    const fs::path dir = kCorpora / "xml/pugixml";
    XmlParseReport report;
    std::string reference = dump(XmlNodeRef::loadFile((dir / "utftest_utf8.xml").c_str(), nullptr, &report));
    ASSERT_EQ(report.code, XmlNoError);
    for (const char* name : {"utftest_utf8_bom.xml", "utftest_utf16_le.xml", "utftest_utf16_le_bom.xml"}) {
        EXPECT_EQ(dump(XmlNodeRef::loadFile((dir / name).c_str(), nullptr, &report)), reference) << name;
        EXPECT_EQ(report.code, XmlNoError) << name;
    }
    for (const char* name : {"utftest_utf8_nodecl.xml", "utftest_utf16_le_nodecl.xml"}) {
        XmlNodeRef doc = XmlNodeRef::loadFile((dir / name).c_str(), nullptr, &report);
        EXPECT_FALSE(doc.isNull()) << name;
    }
}

TEST(XmlCorpora, HostileAndMalformedFilesAreHandled) {
    TESS_NEEDS_CORPUS("xml");
    int files = 0;
    for (const char* group :
         {"xml/libxml2-errors", "xml/pugixml", "xml/pugixml/fuzz_parse", "xml/tinyxml2"}) {
        for (const auto& entry : fs::directory_iterator(kCorpora / group)) {
            if (!entry.is_regular_file())
                continue;
            ++files;
            XmlParseReport report;
            XmlNodeRef doc = XmlNodeRef::loadFile(entry.path().c_str(), nullptr, &report);
            // A tree comes back exactly when the code is 0 or a warning.
            EXPECT_EQ(doc.isNull(), report.code >= XmlErrNoXmlData) << entry.path() << " " << report.code;
            XmlChar* text = doc.toText(true);
            xmlFree(text);
        }
    }
    EXPECT_GT(files, 60);
    // The nesting attacks stop at the depth limit (they are not valid UTF-8, so they are read as 8-bit text).
    xmltest::DefaultOptions restore;
    setXmlOptions(1252, true, true, true);
    for (const char* name : {"xmltest-5330.xml", "xmltest-5720541257269248.xml"}) {
        XmlParseReport report;
        EXPECT_TRUE(
            XmlNodeRef::loadFile((kCorpora / "xml/tinyxml2" / name).c_str(), nullptr, &report).isNull());
        EXPECT_EQ(report.code, XmlErrNestingTooDeep) << name;
    }
}

TEST(XmlCorpora, LargePlayParses) {
    TESS_NEEDS_CORPUS("xml/tinyxml2");
    XmlParseReport report;
    XmlNodeRef play = XmlNodeRef::loadFile((kCorpora / "xml/tinyxml2/dream.xml").c_str(), u"PLAY", &report);
    ASSERT_FALSE(play.isNull()) << report.code;
    EXPECT_EQ(report.code, XmlNoError);
    EXPECT_GE(play.countChildrenNamed(u"ACT"), 5);
}

} // namespace
