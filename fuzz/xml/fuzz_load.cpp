// loadFile's decoding path: the bytes of a file turned into text under each combination of the reader's
// options (chosen by the first byte), then parsed with a root name.
#include "page_end.h"
#include "xml/xml.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    std::uint8_t choice = data[0];
    setXmlOptions((choice & 1) != 0 ? 1 : 1252, (choice & 2) == 0, (choice & 4) == 0, (choice & 8) == 0);
    std::u16string text;
    XmlError code = decodeXmlFileBytes(data + 1, size - 1, text);
    if (code == XmlNoError) {
        static PageEndText placed;
        XmlParseReport report;
        XmlNodeRef tree = XmlNodeRef::parseText(
            placed.place(text), (choice & 16) != 0 ? u"wap-provisioningdoc" : nullptr, &report);
        XmlChar* written = tree.toText(true);
        xmlFree(written);
    }
    setXmlOptions(1, true, true, true);
    return 0;
}
