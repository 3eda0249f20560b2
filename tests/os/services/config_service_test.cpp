// The configuration service against the seeded sample device: the explorer's query forms, sets, deletes,
// whole-document rollback, strict reading, secrets, roles and hostile input.
#include "config_helpers.h"
#include "corpora.h"
#include "os/services/csp_store.h"
#include "temp_device.h"

#include <fstream>
#include <iterator>

namespace port::testing {
namespace {

using ConfigService = TempDevice;

// The type is pasted into the markup without escaping, so a caller must pass a name free of
// quotes, ampersands and angle brackets. The query stands outermost in what doc() is given, so it
// can name a top-level type and nothing deeper; a node below that needs its parents written around
// it, as certificateQuery does.
std::string recursiveQuery(const std::string& type) {
    return doc("<characteristic-query type=\"" + type + "\" recursive=\"true\"/>");
}

// The query names one store inside CertificateStore and leaves out the recursive attribute. The
// cases below still expect parms of single certificates, such as Subject and ValidTo, which lie a
// level below the store, so a missing attribute has to descend the way recursive="true" does.
std::string certificateQuery(const std::string& store) {
    return doc("<characteristic type=\"CertificateStore\"><characteristic-query type=\"" + store +
               "\"/></characteristic>");
}

TEST_F(ConfigService, EveryPredefinedQueryIsAnsweredFromTheSeed) {
    struct Case {
        // A request and one fragment that its answer must contain. A fragment is enough to prove
        // that the type reached its seeded data, and it leaves the rest of the seed free to change
        // without touching this table.
        std::string document;
        std::string expected;
    };
    // The fragments are picked from inside the tree, not from the echoed type name, so an answer
    // with an empty characteristic fails. For example, the Bluetooth case wants a device under
    // Devices, two levels down, and the CM_WiFiEntries case wants the mask in place of the stored
    // key.
    const Case cases[] = {
        {recursiveQuery("OEM"), "<parm name=\"PlatformType\" value=\"PocketPC\"/>"},
        {recursiveQuery("Bluetooth"), "<characteristic type=\"0011223344AA\">"},
        {recursiveQuery("CM_GPRSEntries"),
         "<parm name=\"DestId\" value=\"{46B17095-A9C4-D1EA-9C53-283AE1A683F5}\"/>"},
        {recursiveQuery("CM_Mappings"), "<parm name=\"Pattern\" value=\"*://sync.operator.example/*\"/>"},
        {recursiveQuery("CM_NetEntries"), "<characteristic type=\"USB Ethernet\">"},
        {recursiveQuery("CM_Networks"), "<characteristic type=\"The Internet\">"},
        {recursiveQuery("CM_Planner"), "<characteristic type=\"PreferredConnections\">"},
        {recursiveQuery("CM_PPPEntries"), "<parm name=\"Phone\" value=\"+15550100\"/>"},
        {recursiveQuery("CM_ProxyEntries"), "<parm name=\"Proxy\" value=\"wap.operator.example:8080\"/>"},
        {recursiveQuery("CM_VPNEntries"), "<characteristic type=\"Work VPN\">"},
        {recursiveQuery("CM_WiFiEntries"), "<parm name=\"PresharedKey\" value=\"********\"/>"},
        {recursiveQuery("CMPLANNER"), "<parm name=\"GPRS\" value=\"2,180\"/>"},
        {recursiveQuery("DevDetail"), "<characteristic type=\"URI\">"},
        {recursiveQuery("DeviceInformation"), "<parm name=\"DeviceID\" value=\"TESS-0001-5A17-C0DE\"/>"},
        {recursiveQuery("Obex"), "<parm name=\"IsEnabled\" value=\"1\"/>"},
        {recursiveQuery("UnInstall"), "<characteristic type=\"Sample Solitaire\">"},
        {certificateQuery("Unprivileged Execution Trust Authorities"),
         "<characteristic type=\"E65ADC60D06424324CAE06737E338ADA1F9F0949\">"},
        {certificateQuery("Privileged Execution Trust Authorities"),
         "<parm name=\"Subject\" value=\"O=Tessarine Sample, CN=Tessarine Sample Root\"/>"},
        {certificateQuery("SPC"), "<parm name=\"ValidTo\" value=\"2046-12-17T11:52:59Z\"/>"},
    };
    // The checks are EXPECT and not ASSERT, so one failing type does not hide the results for
    // those after it. The document and the answer are printed because the loop gives no other hint
    // of which case failed.
    for (const auto& c : cases) {
        Answer a = process(c.document);
        EXPECT_EQ(S_OK, a.hr) << c.document << "\n" << a.text;
        EXPECT_NE(std::string::npos, a.text.find(c.expected)) << c.document << "\n" << a.text;
    }
}

TEST_F(ConfigService, FavouriteQueryAnswersInTheExplorersForm) {
    // The parm-query stands in two open characteristics, and the answer keeps both around the
    // result, which lets the asker see where the value belongs.
    Answer a = process(doc("<characteristic type=\"BrowserFavorite\"><characteristic type=\"MSN Mobile\">"
                           "<parm-query name=\"URL\"/></characteristic></characteristic>"));
    ASSERT_EQ(S_OK, a.hr);
    // The whole text is compared here, which fixes the layout as well as the content: one space
    // per level, so the parm at level three has three, a CR LF after each element including the
    // last, and the parm-query replaced by a parm of the same name with its value.
    EXPECT_EQ("<wap-provisioningdoc>\r\n"
              " <characteristic type=\"BrowserFavorite\">\r\n"
              "  <characteristic type=\"MSN Mobile\">\r\n"
              "   <parm name=\"URL\" value=\"http://mobile.msn.com/pocketpc\"/>\r\n"
              "  </characteristic>\r\n"
              " </characteristic>\r\n"
              "</wap-provisioningdoc>\r\n",
              a.text);
}

TEST_F(ConfigService, NonRecursiveQueryGivesParmsAndEmptyChildren) {
    // The type is asked for in lower case on purpose, while the expected answer has the stored
    // capital letter.
    Answer a = process(doc("<characteristic-query type=\"bluetooth\" recursive=\"false\"/>"));
    ASSERT_EQ(S_OK, a.hr);
    // Names are found without case and answered with their own spelling.
    EXPECT_NE(std::string::npos, a.text.find("<characteristic type=\"Bluetooth\">"));
    // The same rule one level down: a query below an open characteristic also finds its node
    // without regard to case and answers with the stored spelling.
    EXPECT_NE(
        std::string::npos,
        process(doc("<characteristic type=\"BrowserFavorite\"><characteristic-query type=\"msn mobile\"/>"
                    "</characteristic>"))
            .text.find("<characteristic type=\"MSN Mobile\">"));
    EXPECT_NE(std::string::npos, a.text.find("<parm name=\"Name\" value=\"Tessarine\"/>"));
    // The child is named but written as an empty element. The address checked next is the one that
    // the recursive Bluetooth query in the first test does find, so its absence shows that the
    // walk stopped at Devices and not that the seed lacks it.
    EXPECT_NE(std::string::npos, a.text.find("<characteristic type=\"Devices\"/>"));
    EXPECT_EQ(std::string::npos, a.text.find("0011223344AA"));
}

// The lines that a walk of the key with the registry's own enumeration gives, in the answer's form: a key's
// values in the order they were first set, then its subkeys in the registry's order, each with its own.
void enumerationLines(HKEY key, const std::string& name, std::string* out) {
    *out += "<characteristic type=\"" + name + "\">\n";
    // A nonzero result ends the loop, whether it means that no values are left or that a name or
    // its data did not fit the buffers. An item too large for them would shorten this walk and
    // show up as a mismatch in the comparison, so test data has to stay below 256 units and 512
    // bytes.
    for (DWORD i = 0;; ++i) {
        WCHAR value[256];
        // The call replaces both sizes with the lengths it found, so they are set anew on each
        // turn. Carried over, a short name would leave too little room for a longer one after it.
        DWORD size = 256;
        BYTE data[512];
        DWORD bytes = sizeof data;
        if (RegEnumValueW(key, i, value, &size, nullptr, nullptr, data, &bytes) != 0)
            break;
        // The size comes in bytes and the string counts 16-bit units, hence the halving: "z"
        // stored with its terminator is 4 bytes, which gives 2 units and, after the trim below, 1.
        // The value's type is not asked for, so the walk holds only for string values.
        std::u16string text(reinterpret_cast<const char16_t*>(data), bytes / 2);
        while (!text.empty() && text.back() == u'\0')
            text.pop_back();
        *out += "<parm name=\"" + toUtf8(value) + "\" value=\"" + toUtf8(text) + "\"/>\n";
    }
    // Subkeys come after the key's own values because the answer writes parms before child
    // characteristics. Swapping the two loops would break the comparison even with equal content.
    for (DWORD i = 0;; ++i) {
        WCHAR child[256];
        DWORD size = 256;
        if (RegEnumKeyExW(key, i, child, &size, nullptr, nullptr, nullptr, nullptr) != 0)
            break;
        HKEY sub = nullptr;
        // A fatal assertion returns from the function it stands in, which therefore must be void;
        // that is why the text goes out through a pointer. It leaves this level alone, and the
        // callers up the recursion carry on. No handle is open yet at this level when it fires.
        ASSERT_EQ(0, RegOpenKeyExW(key, child, 0, KEY_ALL_ACCESS, &sub));
        // The child adds its complete block, closing tag included, before the next sibling is
        // looked up, so the output nests as the keys do. The handle is closed only after that,
        // since the recursion reads through it.
        enumerationLines(sub, toUtf8(child), out);
        RegCloseKey(sub);
    }
    *out += "</characteristic>\n";
}

// The answer without indentation, line ends or the root, one element per line.
std::string answerLines(const std::string& answer) {
    // Brings the service's text to the form that enumerationLines writes, so that the two can be
    // compared as plain strings. A line such as three spaces, a parm and CR LF becomes the parm
    // and a single LF.
    std::string out;
    std::size_t at = 0;
    while (at < answer.size()) {
        std::size_t end = answer.find("\r\n", at);
        // On a last line without CR LF, end is npos and the length becomes a huge number, which
        // substr cuts to what is left. The next line then moves to the end of the text, so the
        // loop stops and does not wrap round.
        std::string line = answer.substr(at, end - at);
        at = end == std::string::npos ? answer.size() : end + 2;
        // On an empty line the search returns npos, and erasing that many characters from the
        // start just leaves the line empty.
        line.erase(0, line.find_first_not_of(' '));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The root tags are dropped because the registry walk starts one level lower, at the
        // queried key.
        if (line.rfind("<wap-provisioningdoc", 0) == 0 || line.rfind("</wap-provisioningdoc", 0) == 0)
            continue;
        // An empty characteristic is written as one element; the walk writes it opened and closed.
        if (line.rfind("<characteristic ", 0) == 0 && line.size() > 2 &&
            line.compare(line.size() - 2, 2, "/>") == 0)
            line = line.substr(0, line.size() - 2) + ">\n</characteristic>";
        out += line + "\n";
    }
    return out;
}

TEST_F(ConfigService, RecursiveQueryAnswersInTheRegistrysEnumerationOrder) {
    // Keys made in an order unlike their names' (and in either case), values added to earlier keys after
    // later ones had theirs, a deleted key between them, and a tree three levels deep.
    ASSERT_EQ(S_OK,
              process(doc("<characteristic type=\"BrowserFavorite\">"
                          "<characteristic type=\"zulu\"><parm name=\"URL\" value=\"z\"/>"
                          "<characteristic type=\"Inner\"><parm name=\"b\" value=\"1\"/>"
                          "<characteristic type=\"deep\"><parm name=\"x\" value=\"&amp;\"/>"
                          "</characteristic></characteristic></characteristic>"
                          "<characteristic type=\"Alpha\"><parm name=\"Z\" value=\"2\"/>"
                          "<parm name=\"a\" value=\"3\"/></characteristic>"
                          "<characteristic type=\"gone\"><parm name=\"g\" value=\"4\"/></characteristic>"
                          "<characteristic type=\"beta\"><parm name=\"m\" value=\"5\"/></characteristic>"
                          "</characteristic>"))
                  .hr);
    // The second document disturbs the order that the first one made. "Added" goes to zulu after
    // its subkey exists, "0" goes to Alpha after Z and a, and Z is set again, which must not move
    // it from its first place. ALPHA2 gets a value and loses it at once, so it ends as a key
    // without content and makes the answer use the one-element form that answerLines unfolds.
    ASSERT_EQ(S_OK,
              process(doc("<characteristic type=\"BrowserFavorite\">"
                          "<nocharacteristic type=\"gone\"/>"
                          "<characteristic type=\"zulu\"><parm name=\"Added\" value=\"6\"/>"
                          "<characteristic type=\"aaa\"><parm name=\"q\" value=\"7\"/></characteristic>"
                          "</characteristic>"
                          "<characteristic type=\"Alpha\"><parm name=\"0\" value=\"8\"/>"
                          "<parm name=\"Z\" value=\"9\"/></characteristic>"
                          "<characteristic type=\"ALPHA2\"><parm name=\"t\" value=\"1\"/><noparm name=\"t\"/>"
                          "</characteristic>"
                          "</characteristic>"))
                  .hr);
    Answer a = process(recursiveQuery("BrowserFavorite"));
    ASSERT_EQ(S_OK, a.hr);
    HKEY key = nullptr;
    // The expected text is read straight from the key that the provider's data lies under, not
    // through the service, so an ordering mistake in the service cannot appear on both sides.
    ASSERT_EQ(0, RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                               (std::u16string(csp::kCspRoot) + u"\\BrowserFavorite").c_str(), 0,
                               KEY_ALL_ACCESS, &key));
    std::string expected;
    enumerationLines(key, "BrowserFavorite", &expected);
    RegCloseKey(key);
    // The value that needs an escape is the one place where the two forms differ.
    const std::string raw = "value=\"&\"";
    // This has to be fatal: if the text were not there, the replace below would be called with
    // npos as its position and throw.
    ASSERT_NE(std::string::npos, expected.find(raw));
    expected.replace(expected.find(raw), raw.size(), "value=\"&amp;\"");
    EXPECT_EQ(expected, answerLines(a.text));
    // Equality alone would also hold if the delete had done nothing, since both the walk and the
    // answer would then list the key.
    EXPECT_EQ(std::string::npos, a.text.find("gone"));
}

TEST_F(ConfigService, SetIsSeenByALaterQueryAndSurvivesReopening) {
    // Elements take effect in document order within one document: the set comes first, and the
    // query after it already reads the new value although the document is not finished.
    Answer a = process(doc("<characteristic type=\"BrowserFavorite\"><characteristic type=\"Tessarine\">"
                           "<parm name=\"URL\" value=\"http://tessarine.example/\"/></characteristic>"
                           "<characteristic type=\"tessarine\"><parm-query name=\"url\"/></characteristic>"
                           "</characteristic>"));
    ASSERT_EQ(S_OK, a.hr) << a.text;
    // The set is echoed as given; the query in the same document sees it, names compared without case.
    EXPECT_NE(std::string::npos, a.text.find("<parm name=\"URL\" value=\"http://tessarine.example/\"/>"));
    // A parm-query is answered with the name as the query spelled it, here "url", even though the
    // value was stored as "URL". That differs from characteristic-query, which answers with the
    // stored spelling.
    EXPECT_NE(std::string::npos, a.text.find("<parm name=\"url\" value=\"http://tessarine.example/\"/>"));

    std::string error;
    // Closing first makes the reopened device read its state from folder_ again, so the last check
    // is about what was stored and not about what was still held in memory.
    port::device::close();
    ASSERT_TRUE(port::device::open(folder_, &error)) << error;
    a = process(doc("<characteristic type=\"BrowserFavorite\"><characteristic type=\"Tessarine\">"
                    "<parm-query name=\"URL\"/></characteristic></characteristic>"));
    EXPECT_EQ(S_OK, a.hr);
    EXPECT_NE(std::string::npos, a.text.find("http://tessarine.example/"));
}

TEST_F(ConfigService, DeletesRemoveAndAbsentThingsAreNotFound) {
    // One document carries both kinds of delete: a whole entry through nocharacteristic and a
    // single value through noparm.
    Answer a = process(doc("<characteristic type=\"BrowserFavorite\"><nocharacteristic type=\"MSN Mobile\"/>"
                           "</characteristic><characteristic type=\"Obex\"><noparm name=\"IsEnabled\"/>"
                           "</characteristic>"));
    ASSERT_EQ(S_OK, a.hr) << a.text;
    EXPECT_NE(std::string::npos, a.text.find("<nocharacteristic type=\"MSN Mobile\"/>"));

    // The first two ask for what was just deleted. The third deletes the same entry again, so a
    // delete is not idempotent: the second attempt reports that there is nothing to remove. The
    // others name a provider, a group and a store that do not exist; the provider case is a set,
    // which shows that a set does not create an unknown top-level type.
    const std::string absent[] = {
        doc("<characteristic type=\"BrowserFavorite\"><characteristic type=\"MSN Mobile\">"
            "<parm-query name=\"URL\"/></characteristic></characteristic>"),
        doc("<characteristic type=\"Obex\"><parm-query name=\"IsEnabled\"/></characteristic>"),
        doc("<characteristic type=\"BrowserFavorite\"><nocharacteristic type=\"MSN "
            "Mobile\"/></characteristic>"),
        doc("<characteristic type=\"NoSuchProvider\"><parm name=\"a\" value=\"b\"/></characteristic>"),
        doc("<characteristic type=\"DevDetail\"><characteristic-query "
            "type=\"NoSuchGroup\"/></characteristic>"),
        doc("<characteristic type=\"CertificateStore\"><characteristic-query type=\"NoSuchStore\"/>"
            "</characteristic>"),
    };
    for (const auto& d : absent)
        EXPECT_EQ(CONFIG_E_ENTRYNOTFOUND, process(d).hr) << d;
}

TEST_F(ConfigService, AFailingElementRollsBackTheWholeDocumentAndIsMarked) {
    // Taken before the document is processed, to be compared at the end with the state after it
    // failed.
    const std::string before = snapshot();
    // The order matters. A new entry and a delete succeed first, so there is work to undo; then
    // DestId fails because its value is not a GUID; then a sibling parm and a valid Obex set
    // follow, which must not be reached.
    Answer a = process(
        doc("<characteristic type=\"BrowserFavorite\">"
            "<characteristic note=\"first\" type=\"New One\"><parm name=\"URL\" value=\"http://new/\"/>"
            "</characteristic><nocharacteristic type=\"MSN Mobile\"/></characteristic>"
            "<characteristic type=\"CM_Networks\"><characteristic type=\"Work\">"
            "<parm extra=\"kept\" value=\"not a guid\" name=\"DestId\"/>"
            "<parm name=\"Never\" value=\"reached\"/></characteristic></characteristic>"
            "<characteristic type=\"Obex\"><parm name=\"IsEnabled\" value=\"0\"/></characteristic>"));
    EXPECT_EQ(E_INVALIDARG, a.hr);
    // The answer runs up to the failing element and no further: it becomes parm-error with the
    // result code, its open parents are closed, and neither "Never" nor Obex appears. Type, or
    // name and value, are written first whatever order the input had, other attributes such as
    // note and extra are kept after them, and error comes last. Elements that had succeeded are
    // still echoed, although their effect is undone.
    EXPECT_EQ("<wap-provisioningdoc>\r\n"
              " <characteristic type=\"BrowserFavorite\">\r\n"
              "  <characteristic type=\"New One\" note=\"first\">\r\n"
              "   <parm name=\"URL\" value=\"http://new/\"/>\r\n"
              "  </characteristic>\r\n"
              "  <nocharacteristic type=\"MSN Mobile\"/>\r\n"
              " </characteristic>\r\n"
              " <characteristic type=\"CM_Networks\">\r\n"
              "  <characteristic type=\"Work\">\r\n"
              "   <parm-error name=\"DestId\" value=\"not a guid\" extra=\"kept\" error=\"0x80070057\"/>\r\n"
              "  </characteristic>\r\n"
              " </characteristic>\r\n"
              "</wap-provisioningdoc>\r\n",
              a.text);
    std::string error;
    // Reopening before the second snapshot makes sure that nothing of the failed document was left
    // in storage, not just in the running device.
    port::device::close();
    ASSERT_TRUE(port::device::open(folder_, &error)) << error;
    EXPECT_EQ(before, snapshot());
}

TEST_F(ConfigService, StrictReadingRefusesWhatIsNotADocument) {
    // After the cut-off texts come a wrong root, an end tag that does not match, a characteristic
    // without type, a parm without name, a parm outside a characteristic, and an unknown element.
    // The last is well formed, and its entity b would expand to a mere 80 characters, eight times
    // ten, yet a document that relies on declared entities is refused as well.
    const std::u16string bad[] = {
        u"",
        u"<",
        // A UTF-16 file read as 8-bit text ends after its byte-order mark and first character.
        u"\u00FF\u00FE<",
        u"<provisioningdoc><characteristic type=\"Obex\"/></provisioningdoc>",
        u"<wap-provisioningdoc><characteristic type=\"Obex\"></parm></wap-provisioningdoc>",
        u"<wap-provisioningdoc><characteristic><parm name=\"a\"/></characteristic></wap-provisioningdoc>",
        u"<wap-provisioningdoc><characteristic type=\"Obex\"><parm value=\"1\"/></characteristic>"
        u"</wap-provisioningdoc>",
        u"<wap-provisioningdoc><parm name=\"IsEnabled\" value=\"0\"/></wap-provisioningdoc>",
        u"<wap-provisioningdoc><setting name=\"a\"/></wap-provisioningdoc>",
        u"<?xml version=\"1.0\"?><!DOCTYPE wap-provisioningdoc [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
        u"\"&a;&a;&a;&a;&a;&a;&a;&a;\">]><wap-provisioningdoc><characteristic type=\"Obex\">"
        u"<parm name=\"IsEnabled\" value=\"&b;\"/></characteristic></wap-provisioningdoc>",
    };
    // Several of these texts name Obex, one even with IsEnabled, so the snapshot would show a
    // change if part of a refused document had been applied.
    const std::string before = snapshot();
    for (const auto& d : bad)
        EXPECT_EQ(CONFIG_E_BAD_XML, process(d).hr) << toUtf8(d);
    EXPECT_EQ(before, snapshot());

    // Starts as null and has to stay null through both failing calls, so a caller has no answer to
    // free after them.
    LPWSTR answer = nullptr;
    EXPECT_EQ(E_NOTIMPL,
              DMProcessConfigXML(u"<wap-provisioningdoc/>", CFGFLAG_METADATA | CFGFLAG_PROCESS, &answer));
    // Asking for metadata is not implemented even when combined with processing, whereas no flags
    // at all is a bad argument; the two results differ on purpose in this check.
    EXPECT_EQ(E_INVALIDARG, DMProcessConfigXML(u"<wap-provisioningdoc/>", 0, &answer));
    EXPECT_EQ(nullptr, answer);
}

TEST_F(ConfigService, ADoctypeIsAcceptedButNeverLoaded) {
    TESS_NEEDS_CORPUS("provisioning/libwbxml-prov");
    std::string text = readCorpusFile(corporaFolder() / "provisioning" / "libwbxml-prov" / "prov-005.xml");
    // Without a document type in the sample the rest would pass and prove nothing, so its presence
    // is made a condition.
    ASSERT_NE(std::string::npos, text.find("<!DOCTYPE"));
    // The document type names the OMA DTD on the network; the document is read without it.
    Answer a = process(text);
    EXPECT_EQ(S_OK, a.hr) << config::lastRefusal();
    EXPECT_NE(std::string::npos, a.text.find("<characteristic type=\"NAPDEF\">"));
}

TEST_F(ConfigService, SecretsAreMaskedAndTheMaskKeepsThem) {
    // Secrets lie under a branch of their own, beside the CSP branch that queries walk. The
    // entry's path repeats below it, so one entry has a key in both places and a delete must deal
    // with both.
    const char16_t* secretKey = u"Software\\TessarinePort\\Secrets\\CM_GPRSEntries\\Operator WAP GPRS";
    Answer a =
        process(doc("<characteristic type=\"CM_GPRSEntries\"><characteristic type=\"Operator WAP GPRS\">"
                    "<parm-query name=\"Password\"/></characteristic></characteristic>"));
    EXPECT_NE(std::string::npos, a.text.find("<parm name=\"Password\" value=\"********\"/>"));
    EXPECT_EQ(std::string::npos, a.text.find("wap-sample"));

    // Re-applying an exported answer hands back the mask: the secret stays.
    Answer exported = process(recursiveQuery("CM_GPRSEntries"));
    // The export has to succeed before it is fed back; otherwise the secret would be unchanged
    // simply because nothing had been applied.
    ASSERT_EQ(S_OK, exported.hr);
    ASSERT_EQ(S_OK, process(exported.text).hr);
    // The export held eight asterisks as the password. Had the set taken them literally, the mask
    // would now be stored here and the real password lost.
    EXPECT_EQ("wap-sample", readString(secretKey, u"Password"));

    // A new secret is stored, and not even the echo of its set shows it.
    a = process(doc("<characteristic type=\"CM_GPRSEntries\"><characteristic type=\"Operator WAP GPRS\">"
                    "<parm name=\"Password\" value=\"changed\"/></characteristic></characteristic>"
                    "<characteristic-query type=\"CM_GPRSEntries\"/>"));
    // The set and a query of the same type share one document, so the answer has two places where
    // the new password could show. The check after the stored value covers both.
    ASSERT_EQ(S_OK, a.hr);
    EXPECT_EQ("changed", readString(secretKey, u"Password"));
    EXPECT_EQ(std::string::npos, a.text.find("changed")) << a.text;
    // The tree that queries walk never holds the secret.
    EXPECT_EQ("********",
              readString(u"Software\\TessarinePort\\CSP\\CM_GPRSEntries\\Operator WAP GPRS", u"Password"));

    // An entry that is deleted takes its secrets along: a new entry of that name does not inherit them.
    ASSERT_EQ(
        S_OK,
        process(doc("<characteristic type=\"CM_GPRSEntries\"><nocharacteristic type=\"Operator WAP GPRS\"/>"
                    "</characteristic>"))
            .hr);
    // The key itself has to be gone, not just its Password value, or a later entry with the same
    // name would find it.
    EXPECT_EQ("<no key>", readString(secretKey, u"Password"));
}

TEST_F(ConfigService, RolesFollowTheTrustLevel) {
    // Borrows a real certificate from the seeded ROOT store, so the adds below fail or succeed
    // because of role and thumbprint and not because of malformed data.
    const std::string rootCert = [] {
        Answer a = process(doc("<characteristic type=\"CertificateStore\"><characteristic type=\"ROOT\">"
                               "<characteristic type=\"F65289633228A0EEFE8D32A829C899D3BCA1E50E\">"
                               "<parm-query name=\"EncodedCertificate\"/></characteristic></characteristic>"
                               "</characteristic>"));
        // The 7 steps over value=" itself, so v is the first character of the certificate text.
        // The query asks for one parm, so the first value attribute in the answer is the right
        // one.
        std::size_t v = a.text.find("value=\"") + 7;
        return a.text.substr(v, a.text.find('"', v) - v);
    }();
    // An error text or a mask would be far shorter than this, so a failed lookup stops the test
    // here and does not turn into misleading results further down.
    ASSERT_GT(rootCert.size(), 100u);
    auto addTo = [&](const std::string& store, const std::string& thumb) {
        return process(doc("<characteristic type=\"CertificateStore\"><characteristic type=\"" + store +
                           "\"><characteristic type=\"" + thumb +
                           "\"><parm name=\"EncodedCertificate\" value=\"" + rootCert +
                           "\"/></characteristic></characteristic></characteristic>"))
            .hr;
    };
    // Lower case here, while the query for SPC below expects upper case: a thumbprint is accepted
    // in either and listed in capitals.
    const std::string thumb = "f65289633228a0eefe8d32a829c899d3bca1e50e";
    const std::string uninstall =
        doc("<characteristic type=\"UnInstall\"><characteristic type=\"Operator Tools\">"
            "<parm name=\"uninstall\" value=\"1\"/></characteristic></characteristic>");

    // The lower level comes first because refused documents leave nothing behind, so the same adds
    // and the same uninstall can be repeated at the higher level with a different outcome.
    setTrust(OEM_CERTIFY_RUN);
    EXPECT_EQ(E_ACCESSDENIED, addTo("SPC", thumb));
    EXPECT_EQ(E_ACCESSDENIED, addTo("Privileged Execution Trust Authorities", thumb));
    EXPECT_EQ(E_ACCESSDENIED, addTo("Unprivileged Execution Trust Authorities", thumb));
    EXPECT_EQ(E_ACCESSDENIED, process(uninstall).hr);
    EXPECT_EQ(S_OK, addTo("CA", thumb)); // the user's own stores stay writable
    // Everyone may read those stores.
    EXPECT_EQ(S_OK, process(certificateQuery("SPC")).hr);

    setTrust(OEM_CERTIFY_TRUST);
    EXPECT_EQ(S_OK, addTo("SPC", thumb));
    // The certificate does not have this thumbprint. The result is a bad argument and not a
    // denial, so the name of the node is checked against the certificate that is put in it.
    EXPECT_EQ(E_INVALIDARG, addTo("MY", "0000000000000000000000000000000000000000"));
    Answer spc = process(certificateQuery("SPC"));
    EXPECT_NE(std::string::npos,
              spc.text.find("<characteristic type=\"F65289633228A0EEFE8D32A829C899D3BCA1E50E\">"));
    EXPECT_EQ(S_OK, process(uninstall).hr);
    // Setting uninstall to 1 has an effect beyond storing a value: the application disappears from
    // the list that queries give.
    EXPECT_EQ(std::string::npos, process(recursiveQuery("UnInstall")).text.find("Operator Tools"));
    // Names of installed applications cannot be made by a set.
    EXPECT_EQ(CONFIG_E_ENTRYNOTFOUND,
              process(doc("<characteristic type=\"UnInstall\"><characteristic type=\"Invented\">"
                          "<parm name=\"uninstall\" value=\"0\"/></characteristic></characteristic>"))
                  .hr);
}

TEST_F(ConfigService, ReadOnlyNodesRefuseWrites) {
    // The level at which the previous test's protected writes succeed, so a refusal here comes
    // from the node being read-only and not from the caller's role.
    setTrust(OEM_CERTIFY_TRUST);
    // The neighbours of some of these can be written: DeviceInformation takes Name and
    // Description, and a certificate node takes EncodedCertificate. Access is therefore decided
    // for the single parm and not for the whole type.
    const std::string refused[] = {
        doc("<characteristic type=\"DevDetail\"><parm name=\"FwV\" value=\"9\"/></characteristic>"),
        doc("<characteristic type=\"OEM\"><parm name=\"Processor\" value=\"x\"/></characteristic>"),
        doc("<characteristic type=\"DeviceInformation\"><parm name=\"DeviceID\" "
            "value=\"x\"/></characteristic>"),
        doc("<characteristic type=\"Bluetooth\"><parm name=\"Address\" "
            "value=\"000000000000\"/></characteristic>"),
        doc("<characteristic type=\"CertificateStore\"><characteristic type=\"ROOT\">"
            "<characteristic type=\"F65289633228A0EEFE8D32A829C899D3BCA1E50E\"><parm name=\"Subject\" "
            "value=\"x\"/>"
            "</characteristic></characteristic></characteristic>"),
    };
    for (const auto& d : refused)
        EXPECT_EQ(E_ACCESSDENIED, process(d).hr) << d;
}

TEST_F(ConfigService, DeviceInformationNameIsWhatDeviceInfoReads) {
    ASSERT_EQ(S_OK,
              process(doc("<characteristic type=\"DeviceInformation\"><parm name=\"Name\" value=\"Pocket\"/>"
                          "<parm name=\"Description\" value=\"Sample\"/></characteristic>"))
                  .hr);
    // One set of Name has to reach two registry values, OrigName and Name, because readers may
    // look at either; Description goes to a value with the shorter name Desc.
    EXPECT_EQ("Pocket", readString(u"Ident", u"OrigName"));
    EXPECT_EQ("Pocket", readString(u"Ident", u"Name"));
    EXPECT_EQ("Sample", readString(u"Ident", u"Desc"));
}

TEST_F(ConfigService, SqlLookingNamesAndValuesAreKeptVerbatim) {
    // The names and values are written escaped so that the document stays well formed. After
    // parsing, this one holds a plain apostrophe, a closing bracket and semicolons, which would
    // end a statement if the text were joined into one.
    const std::string escapedName = "x&apos;); DROP TABLE keys; --";
    const std::string escapedValue =
        "&apos; OR &apos;1&apos;=&apos;1&quot; &amp;amp; &lt;tag&gt; %s \xE2\x82\xAC";
    ASSERT_EQ(S_OK, process(doc("<characteristic type=\"BrowserFavorite\"><characteristic type=\"" +
                                escapedName + "\"><parm name=\"URL\" value=\"" + escapedValue +
                                "\"/></characteristic>"
                                "</characteristic>"))
                        .hr);
    Answer a = process(recursiveQuery("BrowserFavorite"));
    ASSERT_EQ(S_OK, a.hr);
    EXPECT_NE(std::string::npos, a.text.find("<characteristic type=\"x'); DROP TABLE keys; --\">"));
    // The answer escapes what an attribute needs and no more: the double quote, ampersand and
    // angle brackets come back as entities, the apostrophes plain. The value's &amp;amp; is parsed
    // to &amp; and written as &amp;amp; again, so nothing is decoded twice. The %s and the three
    // UTF-8 bytes of the euro sign pass through unchanged.
    EXPECT_NE(std::string::npos,
              a.text.find("value=\"' OR '1'='1&quot; &amp;amp; &lt;tag&gt; %s \xE2\x82\xAC\"/>"));
    EXPECT_NE(std::string::npos, a.text.find("MSN Mobile")) << "the rest of the store is untouched";
}

TEST_F(ConfigService, HugeOrDeepDocumentsAreRefusedWithoutHarm) {
    // A million elements of four units each, side by side and not nested, make a text of about
    // four million units. It tests sheer volume, apart from depth.
    std::u16string million = u"<wap-provisioningdoc>";
    for (int i = 0; i < 1000000; ++i)
        million += u"<a/>";
    million += u"</wap-provisioningdoc>";
    EXPECT_EQ(CONFIG_E_BAD_XML, process(million).hr);

    std::u16string many = u"<wap-provisioningdoc><characteristic type=\"Obex\">";
    // The loop runs one past the limit, so the parms alone exceed it, whether or not the root and
    // the characteristic are counted too.
    for (std::size_t i = 0; i <= config::kMaxElements; ++i)
        many += u"<parm name=\"a\"/>";
    many += u"</characteristic></wap-provisioningdoc>";
    // Keeps the case honest: the text must be within the length limit, or the refusal could be for
    // its size and the element limit would go untested.
    ASSERT_LT(many.size(), config::kMaxDocumentUnits);
    EXPECT_EQ(CONFIG_E_BAD_XML, process(many).hr);

    // One depth just over the limit and one far beyond it. The first checks the boundary; with the
    // second, code that recursed for each level before checking the limit could exhaust the stack
    // instead of returning an error.
    for (int depth : {config::kMaxDepth + 1, 100000}) {
        std::u16string deep = u"<wap-provisioningdoc><characteristic type=\"BrowserFavorite\">";
        for (int i = 0; i < depth; ++i)
            deep += u"<characteristic type=\"d\">";
        deep += u"<parm name=\"URL\" value=\"x\"/>";
        for (int i = 0; i < depth; ++i)
            deep += u"</characteristic>";
        deep += u"</characteristic></wap-provisioningdoc>";
        EXPECT_EQ(CONFIG_E_BAD_XML, process(deep).hr) << depth;
    }
}

TEST_F(ConfigService, WithoutADeviceEveryCallFails) {
    port::device::close();
    Answer a = process(recursiveQuery("CM_Networks"));
    // For the query it is enough that it fails in some way; the set below is held to one exact
    // code.
    EXPECT_TRUE(FAILED(a.hr));
    a = process(doc("<characteristic type=\"Obex\"><parm name=\"IsEnabled\" value=\"0\"/></characteristic>"));
    EXPECT_EQ(CONFIG_E_CSPEXCEPTION, a.hr);
}

} // namespace
} // namespace port::testing
