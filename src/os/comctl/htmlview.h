// The HTML view control: InitHTMLControl, the window class "DISPLAYCLASS" (WC_HTML), its DTM_ messages and
// the document object that DTM_DOCUMENTDISPATCH hands out.
//
// The control keeps the HTML text given by DTM_ADDTEXTW (and DTM_ADDTEXT, as UTF-8) and shows it when
// DTM_ENDOFSOURCE arrives: text added later is appended to what the control already holds, so that
// successive pages pile up unless the page is cleared first (DTM_CLEAR, or the document interface's
// clearPage). The page is read forgivingly (htmlview_document.h) and laid out in the body font of the style
// sheets given by DTM_ADDSTYLE and the page's own <style> elements: family and size, headings bold and
// larger, b and i, paragraphs and blocks on lines of their own, <br> and the line ends of <pre>, table rows
// as lines with their cells side by side. Pre-formatted text also uses the body font, and long lines wrap at
// the view's width (words where they can, characters where a word alone is wider), since the view scrolls
// only vertically: by the in-client scroll bar, a stylus drag on the text, WM_VSCROLL and the arrow and page
// keys.
//
// Scripts never run (there is no script engine); DTM_ENABLESCRIPTING, DTM_ENABLECLEARTYPE and
// DTM_ENABLECONTEXTMENU are kept as switches (ClearType picks the fonts' quality). Every other message of the
// DTM_ range returns 0.
#pragma once

#include "os/kernel/types.h"
#include "os/services/com.h"
#include "os/user/messages.h"

#include <string>
#include <vector>

constexpr const WCHAR* WC_HTML = u"DISPLAYCLASS";

constexpr UINT DTM_ADDTEXT = WM_USER + 101;
constexpr UINT DTM_ADDTEXTW = WM_USER + 102;
constexpr UINT DTM_SETIMAGE = WM_USER + 103;
constexpr UINT DTM_ENDOFSOURCE = WM_USER + 104;
constexpr UINT DTM_ANCHOR = WM_USER + 105;
constexpr UINT DTM_ANCHORW = WM_USER + 106;
constexpr UINT DTM_ENABLESHRINK = WM_USER + 107;
constexpr UINT DTM_SCROLLINTOVIEW = WM_USER + 108;
constexpr UINT DTM_IMAGEFAIL = WM_USER + 109;
constexpr UINT DTM_ENABLECONTEXTMENU = WM_USER + 110;
constexpr UINT DTM_SELECTALL = WM_USER + 111;
constexpr UINT DTM_ISSELECTION = WM_USER + 112;
constexpr UINT DTM_CLEAR = WM_USER + 113;
constexpr UINT DTM_ENABLECLEARTYPE = WM_USER + 114;
constexpr UINT DTM_ENABLESCRIPTING = WM_USER + 115;
constexpr UINT DTM_BROWSERDISPATCH = WM_USER + 123;
constexpr UINT DTM_DOCUMENTDISPATCH = WM_USER + 124;
constexpr UINT DTM_ADDSTYLE = WM_USER + 126;

// Registers the class (once; later calls succeed too). The instance handle is not needed here.
BOOL InitHTMLControl(HINSTANCE instance);

// {698E3FFE-70C3-11D0-81E8-00A0C90AD20A}: the document interface.
constexpr IID IID_IHTMLViewDocument = {
    0x698E3FFE, 0x70C3, 0x11D0, {0x81, 0xE8, 0x00, 0xA0, 0xC9, 0x0A, 0xD2, 0x0A}};

// The document object's interface. Its table of operations follows the platform's layout: IUnknown's three
// (positions 0 to 2), the four of the automation interface (3 to 6), the document's property operations (7
// to 33, here placeholders that return E_NOTIMPL), and at position 34 clearPage, the one operation that the
// program calls before each page it adds.
//
// clearPage (argument ignored; 0 by convention) empties the control: the text added so far, what is shown,
// and the scroll position, so that the next page replaces the last instead of following it. It returns S_OK,
// or E_FAIL once the control's window is gone (the object may outlive it).
class IHTMLViewDocument : public IUnknown {
public:
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID locale, void** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale, LONG* ids) = 0;
    virtual HRESULT Invoke(LONG id, REFIID iid, LCID locale, WORD flags, void* params, void* result,
                           void* exception, UINT* argError) = 0;
    virtual HRESULT reserved7() = 0;
    virtual HRESULT reserved8() = 0;
    virtual HRESULT reserved9() = 0;
    virtual HRESULT reserved10() = 0;
    virtual HRESULT reserved11() = 0;
    virtual HRESULT reserved12() = 0;
    virtual HRESULT reserved13() = 0;
    virtual HRESULT reserved14() = 0;
    virtual HRESULT reserved15() = 0;
    virtual HRESULT reserved16() = 0;
    virtual HRESULT reserved17() = 0;
    virtual HRESULT reserved18() = 0;
    virtual HRESULT reserved19() = 0;
    virtual HRESULT reserved20() = 0;
    virtual HRESULT reserved21() = 0;
    virtual HRESULT reserved22() = 0;
    virtual HRESULT reserved23() = 0;
    virtual HRESULT reserved24() = 0;
    virtual HRESULT reserved25() = 0;
    virtual HRESULT reserved26() = 0;
    virtual HRESULT reserved27() = 0;
    virtual HRESULT reserved28() = 0;
    virtual HRESULT reserved29() = 0;
    virtual HRESULT reserved30() = 0;
    virtual HRESULT reserved31() = 0;
    virtual HRESULT reserved32() = 0;
    virtual HRESULT reserved33() = 0;
    virtual HRESULT clearPage(LONG_PTR reserved) = 0;

protected:
    ~IHTMLViewDocument() = default;
};

namespace port::comctl {

bool registerHtmlViewClass();

// What the control shows, for the dump and tests: every laid-out line's text, the lines at least partly in
// view, the height of one line of body text, and the scroll position in pixels (0 for a window of another
// class).
std::vector<std::u16string> htmlViewLines(HWND hwnd);
std::vector<std::u16string> htmlViewVisibleLines(HWND hwnd);
int htmlViewLineHeight(HWND hwnd);
int htmlViewScrollPos(HWND hwnd);

} // namespace port::comctl
