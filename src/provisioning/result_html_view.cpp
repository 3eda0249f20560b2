#include "provisioning/result_html_view.h"

#include "os/gdi/gdi.h"
#include "os/kernel/wformat.h"
#include "os/res/res.h"
#include "os/user/user.h"

namespace provisioning {

std::u16string escapeForHtml(const std::u16string& text) {
    // One pass over a text that may be a megabyte: the angle brackets become references and each CR LF a
    // line break, the break's own brackets left as they are.
    std::u16string out;
    out.reserve(text.size() + text.size() / 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'<') {
            out += u"&lt;";
        } else if (c == u'>') {
            out += u"&gt;";
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            out += u"<br />";
            ++i;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::u16string bodyStyleSheet(const std::u16string& faceName, LONG fontHeight, int dpiY) {
    LONG points = fontHeight;
    if (fontHeight < 0 && dpiY > 0)
        points = -(fontHeight * 72 / dpiY);
    return port::formatW(u"BODY { display:inline; font-family: %s; font-size: %dpt; }", faceName.c_str(),
                         static_cast<int>(points));
}

ResultHtmlView::ResultHtmlView() {
    InitHTMLControl(GetModuleHandleW(nullptr));
}

ResultHtmlView::~ResultHtmlView() {
    if (documentInterface)
        documentInterface->Release();
}

HWND ResultHtmlView::create(HWND parent, const RECT& rect, int id) {
    hwnd = CreateWindowExW(0, WC_HTML, u"DISPLAYCLASS", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_CLIPSIBLINGS,
                           rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                           nullptr);
    if (!hwnd)
        return nullptr;

    HFONT font = reinterpret_cast<HFONT>(SendMessageW(parent, WM_GETFONT, 0, 0));
    if (!font)
        return hwnd;
    LOGFONTW description{};
    if (GetObjectW(font, sizeof(description), &description)) {
        HDC dc = GetDC(hwnd);
        const int dpiY = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(hwnd, dc);
        const std::u16string sheet = bodyStyleSheet(description.lfFaceName, description.lfHeight, dpiY);
        SendMessageW(hwnd, DTM_ADDSTYLE, 0, reinterpret_cast<LPARAM>(sheet.c_str()));
    }
    IUnknown* document = nullptr;
    SendMessageW(hwnd, DTM_DOCUMENTDISPATCH, 0, reinterpret_cast<LPARAM>(&document));
    if (document) {
        void* wanted = nullptr;
        if (document->QueryInterface(IID_IHTMLViewDocument, &wanted) == S_OK)
            documentInterface = static_cast<IHTMLViewDocument*>(wanted);
        document->Release();
    }
    for (UINT message : {DTM_ENABLESCRIPTING, DTM_ENABLECLEARTYPE, DTM_ENABLECONTEXTMENU})
        SendMessageW(hwnd, message, 0, 1);
    return hwnd;
}

std::u16string ResultHtmlView::pageOf(const std::u16string& text) {
    // pageFormat holds one %s and no other conversion, so the text (up to a NUL, as the formatter reads
    // it) takes its place without a pass of the formatter over a megabyte.
    const std::u16string_view format = pageFormat;
    const std::size_t at = format.find(u"%s");
    const std::u16string_view shown = text.c_str();
    std::u16string page;
    page.reserve(format.size() + shown.size());
    page.append(format.substr(0, at));
    page.append(shown);
    page.append(format.substr(at + 2));
    return page;
}

void ResultHtmlView::showPage(const std::u16string& text) {
    const std::u16string page = pageOf(text);
    // Without the clearing call the control would add the page after the ones shown before.
    if (documentInterface)
        documentInterface->clearPage(0);
    SendMessageW(hwnd, DTM_ADDTEXTW, 0, reinterpret_cast<LPARAM>(page.c_str()));
    SendMessageW(hwnd, DTM_ENDOFSOURCE, 0, 0);
}

} // namespace provisioning
