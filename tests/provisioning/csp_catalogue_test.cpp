// The predefined queries: the 21 rows in box order, the lookup by id, and the exact text of the three query
// forms as the configuration service receives it.
#include "provisioning/csp_catalogue.h"

#include "xml/xml_memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using provisioning::buildQueryDocument;
using provisioning::CspCatalogue;
using provisioning::findCspEntry;

// Copies the serialised text into a string so that the buffer can be released before returning. A
// null text becomes an empty string, because building a string from a null pointer is undefined.
std::u16string textOf(const XmlNodeRef& document) {
    XmlChar* text = document.toText(true);
    std::u16string out = text ? text : u"";
    xmlFree(text);
    return out;
}

TEST(CspCatalogueTest, ListsTheRowsInBoxOrderWithTheirIds) {
    // The position in this array is the expected id: labels[15] is "CM_WiFiEntries", the row that
    // the lookup test asks for by 15.
    const char16_t* labels[] = {u"None",
                                u"OEM",
                                u"Bluetooth",
                                u"BrowserFavorite",
                                u"CertificateStore_Unpriv",
                                u"CertificateStore_Priv",
                                u"CertificateStore_SPC",
                                u"CM_GPRSEntries",
                                u"CM_Mappings",
                                u"CM_NetEntries",
                                u"CM_Networks",
                                u"CM_Planner",
                                u"CM_PPPEntries",
                                u"CM_ProxyEntries",
                                u"CM_VPNEntries",
                                u"CM_WiFiEntries",
                                u"CMPLANNER",
                                u"DevDetail",
                                u"DeviceInformation",
                                u"Obex",
                                u"UnInstall"};
    const auto& rows = CspCatalogue();
    // An ASSERT, because the loop below indexes up to rows[20] and would read past the end of a
    // shorter catalogue.
    ASSERT_EQ(rows.size(), 21u);
    for (int i = 0; i < 21; ++i) {
        // Id and position must agree, so a row inserted in the middle would shift the id of each
        // row after it.
        EXPECT_EQ(rows[i].id, i);
        EXPECT_EQ(rows[i].label, labels[i]);
        // Only the certificate rows query a name other than the one they show.
        if (i < 4 || i > 6) {
            EXPECT_EQ(rows[i].typeName, rows[i].label) << i;
        }
    }
    // Rows 4 to 6, which the loop skips, are pinned here. These names, not the labels, end up in
    // the type attribute of the query.
    EXPECT_EQ(rows[4].typeName, u"Unprivileged Execution Trust Authorities");
    EXPECT_EQ(rows[5].typeName, u"Privileged Execution Trust Authorities");
    EXPECT_EQ(rows[6].typeName, u"SPC");
}

TEST(CspCatalogueTest, UnknownIdsFindRowZero) {
    EXPECT_EQ(findCspEntry(15).label, u"CM_WiFiEntries");
    // -1 and 21 lie just outside the valid range 0 to 20. The result is an ordinary row, so a
    // caller cannot tell an unknown id from "None" by it.
    for (int id : {-1, 21, 1000})
        EXPECT_EQ(findCspEntry(id).id, 0) << id;
    // "None" has no query to send, so its document is the null node.
    EXPECT_TRUE(buildQueryDocument(0).isNull());
}

TEST(CspCatalogueTest, EachFormIsSerialisedOneSpacePerLevelWithCrLf) {
    // Ids 7 and 1 take the direct form with recursive="true", 6 and 4 the query nested in
    // CertificateStore without that attribute, and 3 a parm-query at depth three, hence its three
    // leading spaces.
    struct Case {
        int id;
        const char16_t* text;
    } cases[] = {
        {7, u"<wap-provisioningdoc>\r\n"
            u" <characteristic-query type=\"CM_GPRSEntries\" recursive=\"true\"/>\r\n"
            u"</wap-provisioningdoc>\r\n"},
        {1, u"<wap-provisioningdoc>\r\n"
            u" <characteristic-query type=\"OEM\" recursive=\"true\"/>\r\n"
            u"</wap-provisioningdoc>\r\n"},
        {6, u"<wap-provisioningdoc>\r\n"
            u" <characteristic type=\"CertificateStore\">\r\n"
            u"  <characteristic-query type=\"SPC\"/>\r\n"
            u" </characteristic>\r\n"
            u"</wap-provisioningdoc>\r\n"},
        {4, u"<wap-provisioningdoc>\r\n"
            u" <characteristic type=\"CertificateStore\">\r\n"
            u"  <characteristic-query type=\"Unprivileged Execution Trust Authorities\"/>\r\n"
            u" </characteristic>\r\n"
            u"</wap-provisioningdoc>\r\n"},
        {3, u"<wap-provisioningdoc>\r\n"
            u" <characteristic type=\"BrowserFavorite\">\r\n"
            u"  <characteristic type=\"MSN Mobile\">\r\n"
            u"   <parm-query name=\"URL\"/>\r\n"
            u"  </characteristic>\r\n"
            u" </characteristic>\r\n"
            u"</wap-provisioningdoc>\r\n"},
    };
    // The whole text is compared, including the CR LF after the closing tag.
    for (const Case& c : cases)
        EXPECT_EQ(textOf(buildQueryDocument(c.id)), c.text) << c.id;
}

} // namespace
