// parseText on arbitrary UTF-16LE text, then toText of the tree in both forms and a parse of what was
// written: nothing may crash or leak, and whatever tree comes back must be writable and readable again. The
// text ends at the end of a page before an inaccessible one, so that the scans' page guard is exercised.
#include "page_end.h"
#include "xml/xml.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    static PageEndText placed;
    XmlParseReport report;
    XmlNodeRef tree = XmlNodeRef::parseText(placed.place(text), nullptr, &report);
    // A tree exactly when the code is 0 or a warning.
    if (tree.isNull() != (report.code >= XmlErrNoXmlData))
        std::abort();
    for (bool formatted : {true, false}) {
        int length = 0;
        XmlChar* written = tree.toText(formatted, &length);
        if (written != nullptr &&
            std::char_traits<char16_t>::length(written) != static_cast<std::size_t>(length))
            std::abort();
        XmlNodeRef again = XmlNodeRef::parseText(written != nullptr ? placed.place(written) : nullptr, u"a");
        XmlChar* twice = again.toText(formatted);
        xmlFree(twice);
        xmlFree(written);
    }
    XmlNodeRef copy = tree.deepCopy();
    copy.deleteContent();
    return 0;
}
