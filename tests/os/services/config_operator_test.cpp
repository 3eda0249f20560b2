// Real operators' provisioning documents (the OMA Client Provisioning files of the corpora) applied on a
// fresh device: their access points and proxies become connection-manager entries, their other
// characteristics records that queries read, their secrets are masked, and the sample entries stay.
#include "config_helpers.h"
#include "corpora.h"
#include "temp_device.h"

#include <algorithm>
#include <vector>

namespace port::testing {
namespace {

using OperatorDocuments = TempDevice;

std::vector<std::filesystem::path> provisioningFiles() {
    std::vector<std::filesystem::path> files;
    for (const auto& e :
         std::filesystem::directory_iterator(corporaFolder() / "provisioning" / "libwbxml-prov"))
        if (e.path().extension() == ".xml")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST_F(OperatorDocuments, EveryCorpusDocumentAppliesAndShowsInTheConnectionManager) {
    TESS_NEEDS_CORPUS("provisioning/libwbxml-prov");
    const std::string wifi = process(recursiveQueryFor("CM_WiFiEntries")).text;
    const std::string vpn = process(recursiveQueryFor("CM_VPNEntries")).text;
    const auto files = provisioningFiles();
    ASSERT_EQ(8u, files.size());
    for (const auto& f : files) {
        Answer a = process(readCorpusFile(f));
        EXPECT_EQ(S_OK, a.hr) << f << ": " << config::lastRefusal() << "\n" << a.text;
        // The answer echoes the document with every secret masked.
        for (const char* secret :
             {"wwwmmmsecret", "pxuserpasswd", "roamwappassw", "proxypasswd", "httpuserpassw"})
            EXPECT_EQ(std::string::npos, a.text.find(secret)) << f << ": " << secret;
    }

    const std::string gprs = process(recursiveQueryFor("CM_GPRSEntries")).text;
    // prov-001's NAPDEF: its NAPID names the entry, its address is the phone or access point, and the
    // proxy that leads from it puts it on the WAP network.
    EXPECT_NE(std::string::npos, gprs.find("<characteristic type=\"NAP1\">")) << gprs;
    EXPECT_NE(std::string::npos,
              gprs.find("<parm name=\"DestId\" value=\"{7022E968-5A97-4051-BC1C-C578E2FBA5D9}\"/>"));
    EXPECT_NE(std::string::npos, gprs.find("<parm name=\"Phone\" value=\"~GPRS!"));
    EXPECT_NE(std::string::npos, gprs.find("<characteristic type=\"Operator WAP GPRS\">"));
    EXPECT_EQ(std::string::npos, gprs.find("wwwmmmsecret"));
    EXPECT_NE(std::string::npos, gprs.find("<parm name=\"Password\" value=\"********\"/>"));

    const std::string proxies = process(recursiveQueryFor("CM_ProxyEntries")).text;
    EXPECT_NE(std::string::npos,
              proxies.find("<characteristic type=\"BankMainProxy\">\r\n"
                           "   <parm name=\"SrcId\" value=\"{7022E968-5A97-4051-BC1C-C578E2FBA5D9}\"/>\r\n"
                           "   <parm name=\"DestId\" value=\"{436EF144-B4FB-4863-A041-8F905A62C572}\"/>\r\n"
                           "   <parm name=\"Proxy\" value=\"170.187.51.3:9203\"/>\r\n"
                           "   <parm name=\"Type\" value=\"2\"/>\r\n"))
        << proxies;
    // The secret is kept, apart from the tree that queries read.
    EXPECT_EQ("pxuserpasswd",
              readString(u"Software\\TessarinePort\\Secrets\\CM_ProxyEntries\\BankMainProxy", u"Password"));

    const std::string applications = process(recursiveQueryFor("APPLICATION")).text;
    EXPECT_NE(std::string::npos, applications.find("<characteristic type=\"Corporate MMS\">"))
        << applications;
    EXPECT_NE(std::string::npos,
              applications.find("<parm name=\"ADDR\" value=\"http://mms.corporate.com/mmsc\"/>"));
    EXPECT_NE(std::string::npos,
              process(recursiveQueryFor("BOOTSTRAP"))
                  .text.find("<parm name=\"PROVURL\" value=\"http://www.operator.com/TPS/\"/>"));

    // A query inside an operator's characteristic reads its records and creates none.
    Answer nested = process(doc("<characteristic type=\"APPLICATION\"><characteristic type=\"Corporate MMS\">"
                                "<parm-query name=\"ADDR\"/></characteristic></characteristic>"));
    EXPECT_EQ(S_OK, nested.hr) << config::lastRefusal();
    EXPECT_NE(std::string::npos, nested.text.find("value=\"http://mms.corporate.com/mmsc\""));
    EXPECT_EQ(std::string::npos, process(recursiveQueryFor("APPLICATION")).text.find("Unnamed"));

    EXPECT_EQ(wifi, process(recursiveQueryFor("CM_WiFiEntries")).text);
    EXPECT_EQ(vpn, process(recursiveQueryFor("CM_VPNEntries")).text);
}

TEST_F(OperatorDocuments, AnInstanceThatCannotBeAppliedFailsTheWholeDocument) {
    const std::string before = snapshot();
    Answer a = process(
        doc("<characteristic type=\"NAPDEF\"><parm name=\"NAPID\" value=\"Kept\"/>"
            "<parm name=\"NAP-ADDRESS\" value=\"apn\"/></characteristic>"
            "<characteristic type=\"NAPDEF\"><parm name=\"NAME\" value=\"No id\"/></characteristic>"));
    EXPECT_EQ(E_INVALIDARG, a.hr);
    EXPECT_NE(std::string::npos, a.text.find("<characteristic-error type=\"NAPDEF\" error=\"0x80070057\">"))
        << a.text;
    EXPECT_NE(std::string::npos, config::lastRefusal().find("a NAPDEF without NAPID"))
        << config::lastRefusal();
    EXPECT_EQ(before, snapshot());
}

// A name given twice in a record keeps both values, the second renamed; names that differ only in case, in
// any script, count as the same name, as the store compares them; an instance without parms is kept empty.
TEST_F(OperatorDocuments, ARecordKeepsEveryValueOfANameGivenTwice) {
    Answer a = process(doc("<characteristic type=\"APPLICATION\"><parm name=\"NAME\" value=\"Twice\"/>"
                           "<parm name=\"ADDR\" value=\"a\"/><parm name=\"addr\" value=\"b\"/>"
                           "<parm name=\"\u03a9\" value=\"1\"/><parm name=\"\u03c9\" value=\"2\"/>"
                           "<characteristic type=\"RESOURCE\"/></characteristic>"));
    ASSERT_EQ(S_OK, a.hr) << config::lastRefusal() << "\n" << a.text;
    const std::string answer = process(recursiveQueryFor("APPLICATION")).text;
    for (const char* parm : {"<parm name=\"ADDR\" value=\"a\"/>", "<parm name=\"addr (2)\" value=\"b\"/>",
                             "<parm name=\"\u03a9\" value=\"1\"/>", "<parm name=\"\u03c9 (2)\" value=\"2\"/>",
                             "<characteristic type=\"RESOURCE\"/>"})
        EXPECT_NE(std::string::npos, answer.find(parm)) << parm << " in\n" << answer;
}

} // namespace
} // namespace port::testing
