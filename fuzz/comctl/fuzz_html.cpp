// Arbitrary bytes read as a page for the HTML view (as UTF-8 text) and as a style sheet: the reader never
// crashes, hangs or reads outside its input, whatever the markup.
#include "os/comctl/htmlview_document.h"
#include "os/kernel/text.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string page = port::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    std::u16string style;
    (void)port::comctl::html::parseHtml(page, &style);
    (void)port::comctl::html::bodyFontOf(style);
    (void)port::comctl::html::bodyFontOf(page);
    return 0;
}
