// The configuration service over random documents built from its own vocabulary and from what attackers
// mix into it (prefixes, namespaces, control characters, secrets, unknown elements, characters that need
// escaping): every answer is well-formed XML, shows no secret, and no secret given leaks anywhere.
#include "answer_properties.h"
#include "config_helpers.h"
#include "temp_device.h"

#include <random>

namespace port::testing {
namespace {

// The secret values that documents give; no answer may hold any of them.
constexpr const char* kSecret = "S3CR3T";

// Builds one document by recursive descent: make writes the root, element nests itself, and
// attributes draws names and values. All choices come from one seeded generator, so the sequence
// of documents repeats for a seed. It does so only with the same standard library, as the results
// of uniform_int_distribution are not fixed by the standard, and adding or moving a draw changes
// everything after it.
class RandomDocument {
public:
    explicit RandomDocument(std::uint32_t seed) : random_(seed) {}

    std::string make() {
        std::string body;
        for (int i = pick(1, 4); i > 0; --i)
            body += element(0);
        std::string root = "<wap-provisioningdoc";
        // Half of the roots declare the prefix x. In the others a prefixed name is undeclared
        // unless its own element or one around it declares x, so both kinds of document occur.
        if (chance(50))
            root += " xmlns:x=\"urn:x\"";
        if (chance(5))
            root += " x:version=\"1\"";
        return root + ">" + (chance(5) ? text() : "") + body + "</wap-provisioningdoc>";
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    // Both ends of pick are included, so chance(5) holds for the draws 1 to 5 out of 100.
    bool chance(int percent) { return pick(1, 100) <= percent; }
    template <typename T, std::size_t N> const T& oneOf(const T (&items)[N]) {
        return items[static_cast<std::size_t>(pick(0, static_cast<int>(N) - 1))];
    }

    std::string text() {
        // The pieces go inside double-quoted attributes, so a double quote, an ampersand or a
        // less-than sign must be written as an entity. The reference to character 1 is not allowed
        // in XML 1.0 and makes the whole document malformed. The eight stars are what a masked
        // secret looks like.
        static const char* const pieces[] = {
            "plain",        "a&amp;b",          "&lt;x&gt;", "&quot;q&quot;", "&#10;", "&#13;",    "&#1;",
            "\xCE\xA9mega", "\xF0\x9F\x98\x80", " ",         "%0A",           "\\",    "********", "'"};
        std::string out;
        for (int i = pick(0, 3); i > 0; --i)
            out += oneOf(pieces);
        return out;
    }

    std::string typeName(int depth) {
        static const char* const providers[] = {
            "BrowserFavorite", "CM_VPNEntries", "CM_GPRSEntries",  "Obex",      "NAPDEF", "PXLOGICAL",
            "APPLICATION",     "BOOTSTRAP",     "CM_ProxyEntries", "DevDetail", "NoSuch"};
        static const char* const nodes[] = {"Work VPN",   "MSN Mobile", "NAPAUTHINFO",
                                            "PXPHYSICAL", "PORT",       "New"};
        // At the top nine names in ten are providers, so that documents get past the first lookup.
        // Deeper names are nodes, one in five with random text appended.
        return depth == 0 && !chance(10) ? oneOf(providers)
                                         : std::string(oneOf(nodes)) + (chance(20) ? text() : "");
    }

    std::string parmName() {
        static const char* const names[] = {"Password", "PASSWORD", "AUTHSECRET", "PXAUTH-PW", "URL",
                                            "NAPID",    "Phone",    "IsEnabled",  "NAME"};
        return oneOf(names);
    }

    std::string attributes(bool characteristic, int depth, std::string* name) {
        std::string out;
        *name = characteristic ? typeName(depth) : parmName();
        // An element without its name cannot be known to hold a secret: it gets a plain value.
        const bool named = !chance(5);
        const bool secret = named && csp::isSecretName(fromUtf8(*name));
        // The marker comes first and random text follows, as in S3CR3Ta&amp;b, so a search for the
        // marker finds the value however its tail is escaped.
        const std::string value = secret ? std::string(kSecret) + text() : text();
        if (named)
            out += std::string(characteristic ? " type=\"" : " name=\"") + *name + "\"";
        if (!characteristic && chance(80))
            out += " value=\"" + value + "\"";
        // The prefixed copy carries the same value, secret included, so an answer that echoes
        // unknown attributes unmasked is caught.
        if (chance(3))
            out += " x:value=\"" + value + "\"";
        if (chance(3))
            out += std::string(" x:") + (characteristic ? "type" : "name") + "=\"" + *name + "\"";
        if (chance(10))
            out += " xmlns:x=\"urn:x\"";
        if (chance(2))
            out += " xmlns=\"urn:default\"";
        if (chance(10))
            out += " recursive=\"" + std::string(chance(50) ? "false" : "true") + "\"";
        if (chance(10))
            out += " extra=\"" + text() + "\"";
        if (chance(5))
            out += " error=\"" + text() + "\"";
        return out;
    }

    std::string element(int depth) {
        // Repeated entries set the weights: three draws in five give a plain characteristic.
        static const char* const characteristics[] = {"characteristic", "characteristic", "characteristic",
                                                      "nocharacteristic", "characteristic-query"};
        static const char* const parms[] = {"parm", "parm", "parm", "noparm", "parm-query"};
        const bool characteristic = depth == 0 ? !chance(5) : chance(40);
        std::string tag = characteristic ? oneOf(characteristics) : oneOf(parms);
        if (chance(1))
            tag = "setting";
        if (chance(1))
            tag = "x:" + tag;
        std::string name;
        std::string open = "<" + tag + attributes(characteristic, depth, &name);
        std::string inner;
        // From depth 4 on, only the three in a hundred branch nests further. With 2.5 children on
        // average that is 0.075 per element, so the recursion dies out without a hard limit.
        if ((characteristic && depth < 4 && chance(70)) || chance(3))
            for (int i = pick(1, 4); i > 0; --i)
                inner += element(depth + 1);
        if (chance(2))
            inner += text();
        return inner.empty() ? open + "/>" : open + ">" + inner + "</" + tag + ">";
    }

    std::mt19937 random_;
};

using ConfigProperties = TempDevice;

TEST_F(ConfigProperties, EveryAnswerIsWellFormedAndShowsNoSecret) {
    RandomDocument documents(20261226);
    int accepted = 0;
    // All the documents run on one device, so later ones meet the records that earlier ones left.
    for (int i = 0; i < 600; ++i) {
        const std::string document = documents.make();
        Answer a = process(document);
        accepted += a.hr == S_OK;
        // An empty text has no root to parse and would be reported as not well-formed.
        if (a.text.empty())
            continue;
        // The two checks complement each other. answerProblem finds any unmasked value under a
        // secret name, the device's own samples included, while the search finds the marker
        // anywhere, such as in an error text or under a harmless name.
        EXPECT_EQ("", answerProblem(fromUtf8(a.text))) << document << "\n" << a.text;
        EXPECT_EQ(std::string::npos, a.text.find(kSecret)) << document << "\n" << a.text;
    }
    // The documents reach the providers, not only the parser's refusals.
    EXPECT_GT(accepted, 30);
    // Whatever was stored, queries of the whole trees show no secret either.
    for (const char* type :
         {"CM_VPNEntries", "CM_GPRSEntries", "CM_ProxyEntries", "BrowserFavorite", "APPLICATION"}) {
        // No empty answer is skipped here: each of these queries has to return a document.
        Answer a = process(recursiveQueryFor(type));
        EXPECT_EQ("", answerProblem(fromUtf8(a.text))) << a.text;
        EXPECT_EQ(std::string::npos, a.text.find(kSecret)) << a.text;
    }
}

} // namespace
} // namespace port::testing
