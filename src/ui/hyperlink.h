// The hyperlink control: a window (usually a dialog's static control, taken over with SubclassWindow) that
// draws its label as a link, underlined, in the browser's link colour, and opens its target when tapped.
//
// Colours: HKEY_CURRENT_USER "Software\Microsoft\Internet Explorer\Settings", values "Anchor Color" and
// "Anchor Color Visited" ("R,G,B" texts), read when the link paints, until they have been read once; while
// the registry cannot be read (no device open yet) or a value is missing or malformed, the platform's
// defaults: blue (0,0,255) and purple (128,0,128).
//
// Opening: a tap (press and release inside the link) hands the target to the link opener (setLinkOpener);
// when it reports success the link takes the visited colour. Without an opener, or when it fails, nothing
// changes.
#pragma once

#include "ui/dc.h"
#include "ui/gdi_objects.h"
#include "ui/window.h"

#include <functional>
#include <string>

namespace ui {

// Opens a link target with the shell's "open" verb in the normal show state; true on success.
using LinkOpener = std::function<bool(const std::u16string& target)>;
void setLinkOpener(LinkOpener opener);

constexpr COLORREF defaultLinkColour = RGB(0, 0, 255);
constexpr COLORREF defaultVisitedLinkColour = RGB(128, 0, 128);

class CHyperLink : public CWindowImpl<CHyperLink> {
public:
    static WindowClassInfo GetWndClassInfo() { return {u"HyperLink", 0, nullptr, nullptr, nullptr, {}}; }

    // The text drawn; empty means the window's own text.
    void SetLabel(std::u16string label);
    void SetHyperLink(std::u16string target) { target_ = std::move(target); }
    const std::u16string& GetHyperLink() const { return target_; }
    bool IsVisited() const { return visited_; }
    // The colour the link is drawn in now.
    COLORREF CurrentColour();
    // Opens the target as a tap does; true when the opener reported success.
    bool Navigate();

    LRESULT OnPaint(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, bool&) { return 1; }
    LRESULT OnLButtonDown(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, bool&);
    LRESULT OnHitTest(UINT, WPARAM, LPARAM, bool&) { return 1; } // HTCLIENT: a static would let taps through
    LRESULT OnSetFont(UINT, WPARAM, LPARAM, bool& handled);

    using Map = MessageMap<CHyperLink, OnMessage<WM_PAINT, &CHyperLink::OnPaint>,
                           OnMessage<WM_ERASEBKGND, &CHyperLink::OnEraseBackground>,
                           OnMessage<WM_LBUTTONDOWN, &CHyperLink::OnLButtonDown>,
                           OnMessage<WM_LBUTTONUP, &CHyperLink::OnLButtonUp>,
                           OnMessage<WM_NCHITTEST, &CHyperLink::OnHitTest>,
                           OnMessage<WM_SETFONT, &CHyperLink::OnSetFont>>;

private:
    void readColours();
    HFONT linkFont();

    std::u16string label_;
    std::u16string target_;
    bool visited_ = false;
    bool pressed_ = false;
    bool coloursRead_ = false;
    COLORREF link_ = defaultLinkColour;
    COLORREF visitedColour_ = defaultVisitedLinkColour;
    HFONT baseFont_ = nullptr;
    CFont underlined_;
};

} // namespace ui
