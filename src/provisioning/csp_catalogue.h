// CspCatalogue: the fixed list of predefined queries, one row per configuration service provider that the
// explorer knows plus "None", and the query document that each row sends to the configuration service.
#pragma once

#include "os/kernel/types.h"
#include "xml/xml_node.h"

#include <array>
#include <string>

namespace provisioning {

struct CspEntry {
    int id = 0;
    // The provider or store name written into the query document.
    std::u16string typeName;
    // What the predefined-queries box shows.
    std::u16string label;
};

inline constexpr int kCspCatalogueSize = 21;

// The 21 rows in box order; built once, on first use, from the program's 8-bit texts.
const std::array<CspEntry, kCspCatalogueSize>& CspCatalogue();

// The row of `id`; row 0 ("None") when no row holds it.
const CspEntry& findCspEntry(int id);

// The query document of a catalogue id other than 0: a recursive characteristic-query for most rows, the
// certificate-store form for ids 4 to 6 and the favourite-URL form for id 3. Id 0 asks nothing: the null
// node.
XmlNodeRef buildQueryDocument(int id);

} // namespace provisioning
