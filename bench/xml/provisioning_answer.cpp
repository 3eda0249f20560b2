/*
 * Builds the benchmark's input by appending to one string. A single generator is passed by
 * reference through the helpers, so the values written depend on how many draws came before, and
 * adding or removing one changes the rest of the document. The entry writers share the low-level
 * helpers and each leaves its elements closed, so the outer function has only the group and the
 * root to close.
 */
#include "provisioning_answer.h"

#include <cstdint>
#include <cstdio>

namespace {

// A fixed generator, so that every run measures the same documents.
struct Random {
    // Must not be zero: shifts and exclusive-ors of zero give zero, and the sequence would never
    // leave it.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<std::uint32_t>(state >> 16);
    }
    // Gives 0 to n - 1; n must not be zero.
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

void indent(std::string& out, int level) {
    out.append(static_cast<std::size_t>(level), ' ');
}

// The value goes in unescaped, so a caller must pass text already valid inside a quoted attribute.
// A null type leaves the datatype out.
void parm(std::string& out, int level, const std::string& name, const std::string& value, const char* type) {
    indent(out, level);
    out += "<parm name=\"" + name + "\" value=\"" + value + "\"";
    if (type != nullptr)
        out += std::string(" datatype=\"") + type + "\"";
    out += "/>\r\n";
}

std::string guid(Random& r) {
    // The text is 38 characters plus the terminator, since the bound of 65536 keeps each short
    // group to four digits.
    char buffer[40];
    std::snprintf(buffer, sizeof(buffer), "{%08X-%04X-%04X-%04X-%04X%08X}", r.next(), r.below(65536),
                  r.below(65536), r.below(65536), r.below(65536), r.next());
    return buffer;
}

std::string number(Random& r, std::uint32_t below) {
    return std::to_string(r.below(below));
}

// The callers draw with the literal bounds 8 and 4, which must not exceed the lengths of these
// arrays.
const char* const kNetworks[] = {"Home", "Office", "Cafe", "Airport", "Library", "Guest", "Lab", "Hotel"};
const char* const kSites[] = {"example.com", "operator.net", "news.example.org", "mail.example.net"};

void wifiEntry(std::string& out, Random& r, int n) {
    indent(out, 2);
    out +=
        "<characteristic type=\"" + std::string(kNetworks[r.below(8)]) + "-" + std::to_string(n) + "\">\r\n";
    parm(out, 3, "DestId", guid(r), nullptr);
    parm(out, 3, "Adhoc", number(r, 2), "integer");
    parm(out, 3, "Hidden", number(r, 2), "integer");
    indent(out, 3);
    out += "<characteristic type=\"Security\">\r\n";
    parm(out, 4, "Authentication", number(r, 8), "integer");
    parm(out, 4, "Encryption", number(r, 4), "integer");
    parm(out, 4, "KeyProvided", number(r, 2), "integer");
    indent(out, 4);
    out += "<characteristic type=\"EAP\">\r\n";
    parm(out, 5, "EapType", number(r, 30), "integer");
    parm(out, 5, "Identity", "user" + number(r, 1000) + "@" + kSites[r.below(4)], nullptr);
    indent(out, 4);
    out += "</characteristic>\r\n";
    indent(out, 3);
    out += "</characteristic>\r\n";
    indent(out, 2);
    out += "</characteristic>\r\n";
}

void favorite(std::string& out, Random& r, int n) {
    indent(out, 2);
    out += "<characteristic type=\"Bookmark " + std::to_string(n) + "\">\r\n";
    // The ampersand is written as an entity: five characters of text that parse to one.
    parm(out, 3, "URL",
         "http://www." + std::string(kSites[r.below(4)]) + "/page?id=" + number(r, 100000) + "&amp;lang=en",
         nullptr);
    parm(out, 3, "Order", number(r, 100), "integer");
    indent(out, 2);
    out += "</characteristic>\r\n";
}

void registryKey(std::string& out, Random& r, int n) {
    indent(out, 2);
    out += "<characteristic type=\"HKLM\\Comm\\Adapter" + std::to_string(n) + "\\Parms\">\r\n";
    parm(out, 3, "DhcpEnabled", number(r, 2), "integer");
    parm(out, 3, "IpAddress",
         number(r, 256) + "." + number(r, 256) + "." + number(r, 256) + "." + number(r, 256), "string");
    parm(out, 3, "Gateway", guid(r), "string");
    indent(out, 3);
    out += "<noparm name=\"DefaultGateway\"/>\r\n";
    indent(out, 2);
    out += "</characteristic>\r\n";
}

} // namespace

// The size is a lower bound: the entry in progress is finished and the closing tags come on top.
// The opening line has 23 characters, so a request of 23 or less gives an empty root.
std::string provisioningAnswer(std::size_t characters) {
    Random r;
    std::string out = "<wap-provisioningdoc>\r\n";
    const char* const csps[] = {"CM_WiFiEntries", "BrowserFavorite", "Registry"};
    int entry = 0;
    while (out.size() < characters) {
        // Indexes the names above and selects the writer below, so both must keep the same order.
        int kind = static_cast<int>(r.below(3));
        out += " <characteristic type=\"" + std::string(csps[kind]) + "\">\r\n";
        // The size is checked again before each entry, so the last group may hold fewer than
        // eight, or none if its opening tag reaches the size.
        for (int i = 0; i < 8 && out.size() < characters; ++i) {
            // Runs on across groups, so no two entries share a number.
            ++entry;
            if (kind == 0)
                wifiEntry(out, r, entry);
            else if (kind == 1)
                favorite(out, r, entry);
            else
                registryKey(out, r, entry);
        }
        out += " </characteristic>\r\n";
    }
    out += "</wap-provisioningdoc>\r\n";
    return out;
}
