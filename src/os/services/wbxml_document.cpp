// Decoding WBXML provisioning documents (wbxml_document.h).
#include "os/services/wbxml_document.h"

#include "os/kernel/text.h"
#include "os/services/text_rules.h"

#include <wbxml/wbxml.h>

#include <cstdlib>
#include <memory>

namespace port::wbxml {
namespace {

// The well-known token of the provisioning document type, and its text where a document names it through
// its string table instead.
constexpr unsigned kProvisioningToken = 0x0B;
constexpr std::string_view kProvisioningId = "-//WAPFORUM//DTD PROV 1.0//EN";

// Reads one multi-byte integer of the format (7 bits per byte, the high bit set on all but the last).
bool readNumber(std::string_view bytes, std::size_t* at, std::uint32_t* value) {
    // Each byte shifts the value up by 7 bits and adds its low 7, so 0x81 0x0B gives (1 << 7) |
    // 0x0B = 139. The offset moves past every byte read, even when the result is false; the value
    // is written only on success.
    std::uint32_t v = 0;
    // Five groups of 7 bits cover 32 bits. A fifth byte that still has its high bit set ends the
    // loop and the read fails.
    for (int i = 0; i < 5; ++i) {
        if (*at >= bytes.size())
            return false;
        const auto b = static_cast<unsigned char>(bytes[(*at)++]);
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    return false;
}

// Whether the header names the provisioning document type, by token or by its text in the string table.
bool isProvisioning(std::string_view bytes, std::string* reason) {
    // Offset 0 holds the version byte, which looksLikeWbxml has already checked.
    std::size_t at = 1;
    std::uint32_t id = 0, index = 0, charset = 0, tableLength = 0;
    if (!readNumber(bytes, &at, &id)) {
        *reason = "a WBXML header that ends early";
        return false;
    }
    if (id == kProvisioningToken)
        return true;
    // An identifier of 0 means that the next number is an offset into the string table. The reads
    // must keep this order, since they leave the offset on the table's first byte. readNumber
    // never moves past the end, so the subtraction cannot wrap.
    if (id == 0 && readNumber(bytes, &at, &index) && readNumber(bytes, &at, &charset) &&
        readNumber(bytes, &at, &tableLength) && tableLength <= bytes.size() - at && index < tableLength) {
        std::string_view table = bytes.substr(at, tableLength).substr(index);
        // The entry ends at its NUL; without one, the rest of the table is compared.
        if (table.substr(0, table.find('\0')) == kProvisioningId)
            return true;
    }
    *reason = "a WBXML document of another type than a provisioning document";
    return false;
}

struct ConverterDeleter {
    void operator()(WBXMLConvWBXML2XML* c) const { wbxml_conv_wbxml2xml_destroy(c); }
};

} // namespace

bool looksLikeWbxml(std::string_view bytes) {
    // The cast matters where char is signed: a first byte of 0xEF would be -17 there and pass the
    // comparison.
    return !bytes.empty() && static_cast<unsigned char>(bytes[0]) <= 0x03;
}

bool decodeProvisioning(std::string_view bytes, std::u16string* text, std::string* reason) {
    if (!looksLikeWbxml(bytes) || bytes.size() < 4) {
        *reason = "not a WBXML document";
        return false;
    }
    if (!isProvisioning(bytes, reason))
        return false;
    WBXMLConvWBXML2XML* raw = nullptr;
    if (wbxml_conv_wbxml2xml_create(&raw) != WBXML_OK) {
        *reason = "out of memory";
        return false;
    }
    std::unique_ptr<WBXMLConvWBXML2XML, ConverterDeleter> converter(raw);
    wbxml_conv_wbxml2xml_set_gen_type(raw, WBXML_GEN_XML_COMPACT);
    wbxml_conv_wbxml2xml_set_language(raw, WBXML_LANG_PROV10);
    wbxml_conv_wbxml2xml_set_charset(raw, WBXML_CHARSET_UTF_8);
    // The converter takes a pointer to non-const bytes, so it gets a copy instead of the caller's
    // view.
    std::string copy(bytes);
    WB_UTINY* xml = nullptr;
    WB_ULONG length = 0;
    WBXMLError rc = wbxml_conv_wbxml2xml_run(raw, reinterpret_cast<WB_UTINY*>(copy.data()),
                                             static_cast<WB_ULONG>(copy.size()), &xml, &length);
    // Ownership is taken before the result is looked at, so the buffer is freed on the failure
    // paths too.
    std::unique_ptr<WB_UTINY, decltype(&std::free)> owned(xml, &std::free);
    if (rc != WBXML_OK || !xml) {
        *reason = std::string("WBXML: ") + reinterpret_cast<const char*>(wbxml_errors_string(rc));
        return false;
    }
    std::string_view decoded(reinterpret_cast<const char*>(xml), length);
    // The caller's text is assigned only after this check, so a failure leaves it as it was.
    if (std::size_t line = text_rules::invalidUtf8Line(decoded)) {
        *reason = "WBXML: the decoded text is not UTF-8 (line " + std::to_string(line) + ")";
        return false;
    }
    *text = fromUtf8(decoded);
    return true;
}

} // namespace port::wbxml
