// The configuration service against hostile documents: nothing that a document does may lose a secret, leave
// a name that breaks a backup, crash the answer writer, hold the store for readers, or give an answer that
// is not well-formed or shows a secret.
#include "config_helpers.h"
#include "temp_device.h"

#include "os/services/device.h"
#include "os/services/store.h"

#include <libxml/parser.h>
#include <sqlite3.h>

#include <memory>

namespace port::testing {
namespace {

using HostileDocuments = TempDevice;

// Where the password of the sample VPN entry is kept, below HKEY_LOCAL_MACHINE, which is the root
// that readString opens.
constexpr char16_t kVpnSecrets[] = u"Software\\TessarinePort\\Secrets\\CM_VPNEntries\\Work VPN";

// Reads an answer strictly, as a conforming XML reader would.
bool wellFormed(const std::string& text) {
    // Without the recover option the parser returns null for a document that is not well-formed.
    // Empty text gives null as well, which is why a caller that allows an empty answer tests for
    // that first.
    xmlDoc* d = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlFreeDoc(d);
    return d != nullptr;
}

// Places the inner elements in the sample entry Work VPN, whose stored password the tests can then
// try to change or to read.
std::string vpn(const std::string& inner) {
    return doc("<characteristic type=\"CM_VPNEntries\"><characteristic type=\"Work VPN\">" + inner +
               "</characteristic></characteristic>");
}

TEST_F(HostileDocuments, RefusedElementsNeverChangeTheStoreNorShowASecret) {
    struct Case {
        const char* what;
        // UTF-16, because the lone surrogate below has no valid UTF-8 form and could not pass
        // through the other overload of process.
        std::u16string document;
        HRESULT expected;
    };
    // NEW marks content that must neither be stored nor come back. The line feed and the carriage
    // return are written as character references because a parser turns the raw characters in an
    // attribute into spaces, while a reference keeps them. Those two documents are well-formed XML
    // with an unusable name, hence E_INVALIDARG instead of CONFIG_E_BAD_XML.
    const Case cases[] = {
        {"a prefixed value", fromUtf8(vpn("<parm name=\"Password\" x:value=\"NEW\" xmlns:x=\"u\"/>")),
         CONFIG_E_BAD_XML},
        {"a prefixed value that nothing declares", fromUtf8(vpn("<parm name=\"Password\" x:value=\"NEW\"/>")),
         CONFIG_E_BAD_XML},
        {"a value and a prefixed one",
         fromUtf8(vpn("<parm name=\"Password\" value=\"NEW\" x:value=\"NEW\" xmlns:x=\"u\"/>")),
         CONFIG_E_BAD_XML},
        {"a prefixed type beside the type",
         fromUtf8(doc("<characteristic type=\"Obex\" x:type=\"Other\" xmlns:x=\"u\"/>")), CONFIG_E_BAD_XML},
        {"a secret parm at the root", fromUtf8(doc("<parm name=\"Password\" value=\"NEW\"/>")),
         CONFIG_E_BAD_XML},
        {"a secret parm with a child", fromUtf8(vpn("<parm name=\"Password\" value=\"NEW\"><parm/></parm>")),
         CONFIG_E_BAD_XML},
        {"a line feed in a type",
         fromUtf8(doc("<characteristic type=\"BrowserFavorite\"><characteristic type=\"a&#10;b\">"
                      "<parm name=\"URL\" value=\"NEW\"/></characteristic></characteristic>")),
         E_INVALIDARG},
        {"a carriage return in a parm name", fromUtf8(vpn("<parm name=\"Pass&#13;word\" value=\"plain\"/>")),
         E_INVALIDARG},
        {"a lone surrogate",
         u"<wap-provisioningdoc><characteristic type=\"CM_VPNEntries\"><characteristic "
         u"type=\"Work VPN\"><parm name=\"Phone\" value=\"\xD800\"/></characteristic>"
         u"</characteristic></wap-provisioningdoc>",
         CONFIG_E_BAD_XML},
        {"text in the root",
         fromUtf8("<wap-provisioningdoc>NEW<characteristic type=\"Obex\"/></wap-provisioningdoc>"),
         CONFIG_E_BAD_XML},
        {"a default-namespace root",
         fromUtf8("<wap-provisioningdoc xmlns=\"urn:x\"><characteristic type=\"Obex\"><parm "
                  "name=\"IsEnabled\" value=\"0\"/></characteristic></wap-provisioningdoc>"),
         CONFIG_E_BAD_XML},
    };
    // Taken once for all the cases, so a change made by any of them shows in the comparison after
    // the loop.
    const std::string before = snapshot();
    for (const auto& c : cases) {
        Answer a = process(c.document);
        EXPECT_EQ(c.expected, a.hr) << c.what << "\n" << a.text;
        EXPECT_TRUE(a.text.empty() || wellFormed(a.text)) << c.what << "\n" << a.text;
        EXPECT_EQ(std::string::npos, a.text.find("NEW")) << c.what << "\n" << a.text;
        EXPECT_FALSE(config::lastRefusal().empty()) << c.what;
    }
    EXPECT_EQ(before, snapshot());
    // Several cases give a Password for this entry. Had one been applied, or had the old value
    // been dropped first, the sample value would be gone.
    EXPECT_EQ("vpn-sample", readString(kVpnSecrets, u"Password"));
}

TEST_F(HostileDocuments, ANoparmEchoMasksTheValueOfASecret) {
    // The value given equals the stored one, so a single search catches it whether the answer
    // copied it from the document or from the store.
    Answer a = process(vpn("<noparm name=\"Password\" value=\"vpn-sample\"/>"));
    EXPECT_EQ(S_OK, a.hr) << a.text;
    EXPECT_EQ(std::string::npos, a.text.find("vpn-sample")) << a.text;
}

TEST_F(HostileDocuments, AnElementWithTooManyAttributesIsRefusedBeforeParsing) {
    std::string attributes;
    // Each name differs, a0 to a99999, since a repeated attribute would make the document
    // malformed and get it refused for another reason.
    for (int i = 0; i < 100000; ++i)
        attributes += " a" + std::to_string(i) + "=\"\"";
    Answer a = process(doc("<characteristic type=\"Obex\"" + attributes + "/>"));
    EXPECT_EQ(CONFIG_E_BAD_XML, a.hr);
    // The error code is shared with other refusals, so the recorded reason shows that the number
    // of attributes was the cause.
    EXPECT_NE(std::string::npos, config::lastRefusal().find("attributes")) << config::lastRefusal();
    // Many attributes spread over many elements are fine.
    std::string many;
    // These are 900 attributes in all, but only three on any one element.
    for (int i = 0; i < 300; ++i)
        many += "<characteristic type=\"Obex\" a=\"1\" b=\"2\"/>";
    EXPECT_EQ(S_OK, process(doc(many)).hr);
}

// Fills one provider node with `count` parms straight through the registry, in one transaction.
void fillNode(const char16_t* path, int count, const std::u16string& value) {
    // A false result from the callback stands for a failed write, and the assertion below accepts
    // nothing but a commit. That assertion leaves only this function, not the test that called it.
    auto result = port::device::transaction([&] {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr))
            return false;
        bool ok = true;
        for (int i = 0; ok && i < count; ++i) {
            std::u16string name = fromUtf8("p" + std::to_string(i));
            // The size is in bytes and includes the terminating null: the value "v" takes (1 + 1)
            // * 2 = 4 bytes.
            ok = RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * 2)) == 0;
        }
        RegCloseKey(key);
        return ok;
    });
    ASSERT_EQ(port::device::TxResult::committed, result);
}

TEST_F(HostileDocuments, ALargeAnswerIsWrittenAndOnePastTheLimitFailsBeforeTheCommit) {
    // Each parm takes about 32 characters before layout, so the answer has several million
    // characters and still has to succeed.
    fillNode(u"Software\\TessarinePort\\CSP\\BrowserFavorite\\Big", 200000, u"v");
    Answer big = process(doc("<characteristic type=\"BrowserFavorite\"><characteristic-query type=\"Big\"/>"
                             "</characteristic>"));
    ASSERT_EQ(S_OK, big.hr);
    // The highest name written, so the answer was not cut short.
    EXPECT_NE(std::string::npos, big.text.find("<parm name=\"p199999\" value=\"v\"/>"));

    // A set followed by queries whose answers together pass the limit: nothing is applied.
    fillNode(u"Software\\TessarinePort\\CSP\\BrowserFavorite\\Wide", 10000, std::u16string(60, u'w'));
    std::string queries;
    // Each query returns 10000 values of 60 characters. Sixty of them make 36 million characters,
    // or 72 million bytes in UTF-16, for the values alone, against the 67108864 bytes of 64 MiB.
    // One such query alone stays far below that.
    for (int i = 0; i < 60; ++i)
        queries += "<characteristic-query type=\"Wide\"/>";
    // The set stands before the queries, so the value "1" read back at the end shows that a
    // failure while answering also discards changes made earlier in the document.
    Answer past = process(doc("<characteristic type=\"Obex\"><parm name=\"IsEnabled\" value=\"0\"/>"
                              "</characteristic><characteristic type=\"BrowserFavorite\">" +
                              queries + "</characteristic>"));
    EXPECT_EQ(E_OUTOFMEMORY, past.hr);
    EXPECT_TRUE(wellFormed(past.text));
    EXPECT_NE(std::string::npos, config::lastRefusal().find("64 MiB")) << config::lastRefusal();
    EXPECT_EQ("1", readString(u"Software\\TessarinePort\\CSP\\Obex", u"IsEnabled"));
}

TEST_F(HostileDocuments, AQueryReadsWhileAnotherProgramHoldsTheStoreForWriting) {
    sqlite3* other = nullptr;
    // A second connection to the same database file stands in for the other program.
    ASSERT_EQ(SQLITE_OK, sqlite3_open((folder_ + "/registry.db").c_str(), &other));
    // Closes the connection even when an assertion leaves the test early, and closing rolls back a
    // transaction that is still open.
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(other, sqlite3_close);
    // IMMEDIATE takes the write lock at once, although nothing is written. A plain BEGIN would
    // take no lock until its first statement.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
    Answer a = process(recursiveQueryFor("Obex"));
    EXPECT_EQ(S_OK, a.hr) << a.text;
    EXPECT_NE(std::string::npos, a.text.find("IsEnabled"));
    // A document that writes still waits for the writer and then gives up.
    EXPECT_EQ(CONFIG_E_OBJECTBUSY,
              process(doc("<characteristic type=\"Obex\"><parm name=\"IsEnabled\" value=\"0\"/>"
                          "</characteristic>"))
                  .hr);
    // Gives up the write lock before the fixture is torn down.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
}

} // namespace
} // namespace port::testing
