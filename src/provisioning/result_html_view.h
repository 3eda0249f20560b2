// ResultHtmlView: the answer's XML text laid out by the platform's HTML view control, as a pre-formatted
// block in the dialog's font.
#pragma once

#include "os/comctl/htmlview.h"
#include "os/kernel/types.h"

#include <string>

namespace provisioning {

// "<" and ">" written as references, each CR LF as "<br />". Ampersands stay as they are, so the character
// references of the XML text show as the characters they stand for.
std::u16string escapeForHtml(const std::u16string& text);

// The style sheet that gives the page the dialog's font: its face name, and a size in points from a font
// height in pixels (negative) or in points (positive) at `dpiY`.
std::u16string bodyStyleSheet(const std::u16string& faceName, LONG fontHeight, int dpiY);

class ResultHtmlView {
public:
    static constexpr const char16_t* pageFormat = u"<html><head></head><body><pre>%s</pre></body></html>";

    ResultHtmlView();
    ~ResultHtmlView();
    ResultHtmlView(const ResultHtmlView&) = delete;
    ResultHtmlView& operator=(const ResultHtmlView&) = delete;

    // The control's window as a child of `parent` with identifier `id`, then its set-up: the parent's font
    // as style sheet, the document interface, scripting, ClearType and the context menu.
    HWND create(HWND parent, const RECT& rect, int id);
    HWND window() const { return hwnd; }

    // The page of an escaped text: pageFormat filled with it.
    static std::u16string pageOf(const std::u16string& text);
    // Replaces the page with `text` (already escaped) in the pre-formatted block.
    void showPage(const std::u16string& text);

private:
    HWND hwnd = nullptr;
    IHTMLViewDocument* documentInterface = nullptr;
};

} // namespace provisioning
