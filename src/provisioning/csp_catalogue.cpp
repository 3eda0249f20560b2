/*
 * Turns a small integer id into the XML query for it. A constant table of 8-bit names is widened
 * once into rows whose id equals their position, and the query builder picks one of three document
 * shapes by id, taking the name to query from the row where the shape needs it. Row order is
 * therefore part of the logic.
 */
#include "provisioning/csp_catalogue.h"

#include "os/kernel/codepage.h"

namespace provisioning {

namespace {

struct RowText {
    const char* label;
    const char* typeName;
};

// The certificate rows are the only ones whose box text differs from the store name that they query.
constexpr RowText kRows[kCspCatalogueSize] = {
    {"None", "None"},
    {"OEM", "OEM"},
    {"Bluetooth", "Bluetooth"},
    {"BrowserFavorite", "BrowserFavorite"},
    {"CertificateStore_Unpriv", "Unprivileged Execution Trust Authorities"},
    {"CertificateStore_Priv", "Privileged Execution Trust Authorities"},
    {"CertificateStore_SPC", "SPC"},
    {"CM_GPRSEntries", "CM_GPRSEntries"},
    {"CM_Mappings", "CM_Mappings"},
    {"CM_NetEntries", "CM_NetEntries"},
    {"CM_Networks", "CM_Networks"},
    {"CM_Planner", "CM_Planner"},
    {"CM_PPPEntries", "CM_PPPEntries"},
    {"CM_ProxyEntries", "CM_ProxyEntries"},
    {"CM_VPNEntries", "CM_VPNEntries"},
    {"CM_WiFiEntries", "CM_WiFiEntries"},
    {"CMPLANNER", "CMPLANNER"},
    {"DevDetail", "DevDetail"},
    {"DeviceInformation", "DeviceInformation"},
    {"Obex", "Obex"},
    {"UnInstall", "UnInstall"},
};

// These are positions in kRows, counted from 0: BrowserFavorite is row 3 and the CertificateStore_
// rows are 4 to 6. A row inserted above them shifts the ids, and these constants must move with
// it.
constexpr int kFavouriteId = 3;
constexpr int kFirstCertificateId = 4;
constexpr int kLastCertificateId = 6;

std::array<CspEntry, kCspCatalogueSize> buildCatalogue() {
    std::array<CspEntry, kCspCatalogueSize> rows;
    for (int i = 0; i < kCspCatalogueSize; ++i)
        rows[static_cast<std::size_t>(i)] = {i, port::ansiToWide(kRows[i].typeName),
                                             port::ansiToWide(kRows[i].label)};
    return rows;
}

} // namespace

const std::array<CspEntry, kCspCatalogueSize>& CspCatalogue() {
    static const std::array<CspEntry, kCspCatalogueSize> rows = buildCatalogue();
    return rows;
}

const CspEntry& findCspEntry(int id) {
    const auto& rows = CspCatalogue();
    // Ids equal positions, so a valid id is answered without a search; the range test comes first
    // because it guards the indexing. For 21 or -1 the scan below finds nothing either, and row 0
    // is returned.
    if (id >= 0 && id < kCspCatalogueSize && rows[static_cast<std::size_t>(id)].id == id)
        return rows[static_cast<std::size_t>(id)];
    for (const CspEntry& row : rows)
        if (row.id == id)
            return row;
    return rows[0];
}

XmlNodeRef buildQueryDocument(int id) {
    if (id == 0)
        return {};
    const CspEntry& entry = findCspEntry(id);
    XmlNodeRef root = XmlNodeRef::createRoot(u"wap-provisioningdoc");
    // The store name goes one level down: id 6 gives a CertificateStore characteristic holding a
    // characteristic-query of type SPC.
    if (id >= kFirstCertificateId && id <= kLastCertificateId) {
        XmlNodeRef store = root.appendChild(u"characteristic");
        store.appendAttr(u"type", u"CertificateStore");
        store.appendChild(u"characteristic-query").appendAttr(u"type", entry.typeName.c_str());
    } else if (id == kFavouriteId) {
        // This shape uses fixed names throughout, so the row's typeName plays no part.
        XmlNodeRef favourites = root.appendChild(u"characteristic");
        favourites.appendAttr(u"type", u"BrowserFavorite");
        XmlNodeRef favourite = favourites.appendChild(u"characteristic");
        favourite.appendAttr(u"type", u"MSN Mobile");
        favourite.appendChild(u"parm-query").appendAttr(u"name", u"URL");
    } else {
        XmlNodeRef query = root.appendChild(u"characteristic-query");
        query.appendAttr(u"type", entry.typeName.c_str());
        query.appendAttr(u"recursive", u"true");
    }
    return root;
}

} // namespace provisioning
