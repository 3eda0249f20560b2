// The HTML view control (htmlview.h): its state, layout, drawing, scrolling and the document object.
//
// Messages: WM_NCCREATE, WM_NCDESTROY, WM_PAINT, WM_ERASEBKGND, WM_SIZE, WM_SETFONT, WM_GETFONT,
// WM_GETDLGCODE, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_CAPTURECHANGED, WM_VSCROLL, WM_KEYDOWN,
// DTM_ADDTEXT, DTM_ADDTEXTW, DTM_ENDOFSOURCE, DTM_CLEAR, DTM_ADDSTYLE, DTM_DOCUMENTDISPATCH,
// DTM_ENABLESCRIPTING, DTM_ENABLECLEARTYPE, DTM_ENABLECONTEXTMENU; the rest of the DTM_ range answers 0.
#include "os/comctl/htmlview.h"
#include "os/comctl/control_support.h"
#include "os/comctl/htmlview_document.h"
#include "os/comctl/text_widths.h"
#include "os/comctl/view_scroll.h"
#include "os/gdi/gdi.h"
#include "os/kernel/text.h"
#include "os/user/describe.h"
#include "os/user/dialog.h"
#include "os/user/keys.h"
#include "os/user/user.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace port::comctl {

namespace {

constexpr int kMargin = 2;
// Headings h1 to h6 against the body size, in percent; none is smaller than body text.
constexpr std::array<int, 7> kHeadingScale = {100, 200, 150, 117, 100, 100, 100};

// A run of one font on a line, as a place in the page's shown text.
struct Segment {
    int x = 0;
    int font = 0;
    std::size_t start = 0;
    std::size_t length = 0;
};

// The lines of a laid-out page keep their texts in one string and their runs in one list, so that a page
// of fifty thousand lines is not fifty thousand strings and lists to make and free at each layout.
struct Line {
    int y = 0;
    int height = 0;
    int ascent = 0;
    std::size_t textStart = 0;
    std::size_t textLength = 0;
    std::size_t firstSegment = 0;
    std::size_t segmentCount = 0;
};

struct FontSlot {
    html::RunStyle style;
    HFONT font = nullptr;
    int height = 0;
    int ascent = 0;
};

class HtmlDocument;

struct HtmlState {
    HFONT baseFont = nullptr;
    std::u16string source;     // Everything added since the last clearing.
    std::u16string styleSheet; // Everything given by DTM_ADDSTYLE.
    std::vector<html::Atom> atoms;
    std::u16string pageStyle; // The shown page's own <style> text.
    bool scripting = false;
    bool clearType = false;
    bool contextMenu = false;

    // Fonts and layout, rebuilt when `dirty` or the width changes.
    std::vector<FontSlot> fonts;
    bool fontsDirty = true;
    bool layoutDirty = true;
    int layoutWidth = -1;
    std::vector<Line> lines;
    std::u16string lineText;       // The texts of `lines`, one after the other.
    std::vector<Segment> segments; // The runs of `lines`, in their order.
    int contentHeight = 0;
    int bodyHeight = 16;
    std::map<int, int> heights;    // Content heights by view width for the current page and fonts.
    std::map<int, int> tallerThan; // Heights that the content is known to pass, by view width.

    ViewScroll scroll;
    bool draggingText = false;
    int pressY = 0;
    int pressScroll = 0;

    HtmlDocument* document = nullptr;
};

std::u16string_view textOf(const HtmlState& s, const Line& l) {
    return std::u16string_view(s.lineText).substr(l.textStart, l.textLength);
}

HtmlState* stateFor(HWND hwnd) {
    return IsWindow(hwnd) ? stateOf<HtmlState>(hwnd) : nullptr;
}

void freeFonts(HtmlState& s) {
    for (FontSlot& f : s.fonts)
        if (f.font)
            DeleteObject(f.font);
    s.fonts.clear();
}

// The body font: the style sheets' family and size over the window's font.
LOGFONTW bodyLogFont(HWND hwnd, const HtmlState& s) {
    LOGFONTW lf{};
    HFONT base = s.baseFont ? s.baseFont : defaultControlFont();
    if (!GetObjectW(base, sizeof lf, &lf)) {
        lf = LOGFONTW{};
        lf.lfHeight = -12;
    }
    const html::BodyFont body = html::bodyFontOf(s.styleSheet + u"\n" + s.pageStyle);
    if (!body.family.empty()) {
        const std::size_t n = std::min<std::size_t>(body.family.size(), LF_FACESIZE - 1);
        std::copy_n(body.family.data(), n, lf.lfFaceName);
        lf.lfFaceName[n] = 0;
    }
    if (body.points > 0) {
        HDC dc = GetDC(hwnd);
        const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
        if (dc)
            ReleaseDC(hwnd, dc);
        lf.lfHeight = -std::max(1, (body.points * (dpi > 0 ? dpi : 96) + 36) / 72);
    }
    lf.lfWeight = FW_NORMAL;
    lf.lfItalic = 0;
    lf.lfQuality = s.clearType ? CLEARTYPE_QUALITY : DEFAULT_QUALITY;
    return lf;
}

int fontFor(HWND hwnd, HtmlState& s, HDC dc, const html::RunStyle& style) {
    html::RunStyle key = style;
    key.pre = false;
    for (std::size_t i = 0; i < s.fonts.size(); ++i)
        if (s.fonts[i].style == key)
            return static_cast<int>(i);
    LOGFONTW lf = bodyLogFont(hwnd, s);
    const int scale = kHeadingScale[static_cast<std::size_t>(std::clamp(key.heading, 0, 6))];
    lf.lfHeight = lf.lfHeight * scale / 100;
    lf.lfWeight = key.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = key.italic ? 1 : 0;
    FontSlot slot{key, CreateFontIndirectW(&lf), 16, 13};
    HGDIOBJ old = SelectObject(dc, slot.font ? static_cast<HGDIOBJ>(slot.font) : defaultControlFont());
    TEXTMETRICW tm{};
    if (GetTextMetricsW(dc, &tm) && tm.tmHeight > 0) {
        slot.height = static_cast<int>(tm.tmHeight + tm.tmExternalLeading);
        slot.ascent = static_cast<int>(tm.tmAscent);
    }
    if (old)
        SelectObject(dc, old);
    s.fonts.push_back(slot);
    return static_cast<int>(s.fonts.size() - 1);
}

HGDIOBJ fontObject(const HtmlState& s, int index) {
    HFONT f = s.fonts[static_cast<std::size_t>(index)].font;
    return f ? static_cast<HGDIOBJ>(f) : defaultControlFont();
}

class Layout {
public:
    Layout(HWND hwnd, HtmlState& s, HDC dc, int width)
        : hwnd_(hwnd), s_(s), dc_(dc), width_(std::max(width, 8)) {
        body_ = fontFor(hwnd, s, dc, {});
        s_.bodyHeight = s_.fonts[static_cast<std::size_t>(body_)].height;
    }

    // Lays out the whole page, or stops once the content is known to be taller than `stopBelow` (when that is
    // not negative), which is all that the choice of the scroll bar asks of a width that is not kept. Returns
    // whether the whole page was laid out.
    bool run(int stopBelow = -1) {
        s_.lines.clear();
        s_.lineText.clear();
        s_.segments.clear();
        stopBelow_ = stopBelow;
        for (const html::Atom& a : s_.atoms) {
            if (truncated_ || stopped()) {
                truncated_ = true;
                break;
            }
            switch (a.kind) {
            case html::AtomKind::Text:
                text(a);
                break;
            case html::AtomKind::LineBreak:
                endLine(true);
                break;
            case html::AtomKind::BlockBreak:
                endLine(false);
                break;
            case html::AtomKind::CellGap:
                x_ += measure(body_, u"  ");
                s_.lineText += u"  ";
                break;
            }
        }
        if (!truncated_)
            endLine(false);
        s_.contentHeight = y_ + kMargin * 2;
        return !truncated_;
    }

private:
    bool stopped() const { return stopBelow_ >= 0 && y_ + kMargin * 2 > stopBelow_; }

    void select(int font) {
        if (selected_ != font) {
            SelectObject(dc_, fontObject(s_, font));
            selected_ = font;
        }
    }

    // Widths come from each font's table of unit widths, without a call into the DC for every token.
    TextWidths& widths(int font) {
        auto it = widths_.find(font);
        if (it == widths_.end())
            it = widths_.try_emplace(font, dc_, [this, font] { select(font); }).first;
        return it->second;
    }

    int measure(int font, std::u16string_view t) { return widths(font).width(t); }

    // The width of a word, or more than a line's width without measuring a word too long for any line.
    int widthOf(int font, std::u16string_view t) {
        return t.size() > static_cast<std::size_t>(width_) * 4 ? width_ + 1 : measure(font, t);
    }

    // How many units of `t` fit in `room` pixels (at least one, so that every line makes progress).
    int fitting(int font, std::u16string_view t, int room) {
        const int fit = widths(font).fit(t, std::max(room, 0));
        int n = std::clamp(static_cast<int>(fit), 1, static_cast<int>(t.size()));
        // Never split a surrogate pair.
        if (n < static_cast<int>(t.size()) && t[static_cast<std::size_t>(n)] >= 0xDC00 &&
            t[static_cast<std::size_t>(n)] <= 0xDFFF && n > 1)
            --n;
        return n;
    }

    void place(int font, std::u16string_view t, int w) {
        const FontSlot& f = s_.fonts[static_cast<std::size_t>(font)];
        line_.height = std::max(line_.height, f.height);
        line_.ascent = std::max(line_.ascent, f.ascent);
        if (s_.segments.size() > line_.firstSegment && s_.segments.back().font == font &&
            s_.segments.back().x + segmentWidth_ == x_ &&
            s_.segments.back().start + s_.segments.back().length == s_.lineText.size()) {
            s_.segments.back().length += t.size();
            segmentWidth_ += w;
        } else {
            s_.segments.push_back({x_, font, s_.lineText.size(), t.size()});
            segmentWidth_ = w;
        }
        s_.lineText += t;
        x_ += w;
    }

    void text(const html::Atom& a) {
        const std::size_t known = s_.fonts.size();
        const int font = fontFor(hwnd_, s_, dc_, a.style);
        if (s_.fonts.size() != known)
            selected_ = -1; // making the font selected and restored the DC's font
        std::u16string_view rest = a.text;
        while (!rest.empty()) {
            if (stopped()) {
                truncated_ = true;
                return;
            }
            // A token is a run of spaces, or a word with the spaces after it.
            std::size_t end = 0;
            if (rest[0] == u' ') {
                while (end < rest.size() && rest[end] == u' ')
                    ++end;
            } else {
                while (end < rest.size() && rest[end] != u' ')
                    ++end;
            }
            std::u16string_view token = rest.substr(0, end);
            rest.remove_prefix(end);
            if (token[0] == u' ') {
                // Collapsed spaces vanish at a line's start; pre-formatted ones are kept.
                if (x_ == 0 && !a.style.pre)
                    continue;
                const int w = measure(font, token);
                if (x_ + w > width_ && !a.style.pre) {
                    endLine(false);
                    continue;
                }
                place(font, token, w);
                continue;
            }
            int w = widthOf(font, token);
            if (x_ > 0 && x_ + w > width_)
                endLine(false);
            while (x_ + w > width_ && !token.empty()) {
                // No line holds more units than it has pixels, so only that much of a long word is measured.
                const std::u16string_view piece = token.substr(0, static_cast<std::size_t>(width_) + 1);
                const auto n = static_cast<std::size_t>(fitting(font, piece, width_ - x_));
                place(font, token.substr(0, n), measure(font, token.substr(0, n)));
                token.remove_prefix(n);
                endLine(false);
                w = widthOf(font, token);
            }
            if (!token.empty())
                place(font, token, w);
        }
    }

    // Ends the current line. A forced break ends even an empty line, which then takes a body line's height.
    void endLine(bool forced) {
        line_.textLength = s_.lineText.size() - line_.textStart;
        line_.segmentCount = s_.segments.size() - line_.firstSegment;
        if (line_.segmentCount == 0 && line_.textLength == 0 && !forced)
            return;
        if (line_.height == 0) {
            line_.height = s_.bodyHeight;
            line_.ascent = s_.fonts[static_cast<std::size_t>(body_)].ascent;
        }
        line_.y = y_;
        y_ += line_.height;
        s_.lines.push_back(line_);
        line_ = Line{};
        line_.textStart = s_.lineText.size();
        line_.firstSegment = s_.segments.size();
        x_ = 0;
        segmentWidth_ = 0;
    }

    HWND hwnd_;
    HtmlState& s_;
    HDC dc_;
    int width_;
    int body_ = 0;
    int x_ = 0;
    int y_ = 0;
    int segmentWidth_ = 0;
    Line line_;
    int selected_ = -1;
    int stopBelow_ = -1;
    bool truncated_ = false;
    std::map<int, TextWidths> widths_;
};

// Lays the page out for a view width (cached until the page, the fonts or the width change) and returns the
// content's size.
// With `stopBelow` not negative the layout may stop once the content is taller than that; the lines are
// then laid out again when next asked for.
SIZE layoutFor(HWND hwnd, HtmlState& s, int viewWidth, int stopBelow = -1) {
    const int width = viewWidth - kMargin * 2;
    if (s.fontsDirty) {
        freeFonts(s);
        s.fontsDirty = false;
        s.layoutDirty = true;
    }
    if (s.layoutDirty || s.layoutWidth != width) {
        HDC dc = GetDC(hwnd);
        if (dc) {
            const int saved = SaveDC(dc);
            const bool whole = Layout(hwnd, s, dc, width).run(stopBelow);
            RestoreDC(dc, saved);
            ReleaseDC(hwnd, dc);
            s.layoutWidth = whole ? width : std::numeric_limits<int>::min();
        } else {
            s.layoutWidth = width;
        }
        s.layoutDirty = false;
    }
    return SIZE{viewWidth, s.contentHeight};
}

void prepare(HWND hwnd, HtmlState& s) {
    RECT client;
    GetClientRect(hwnd, &client);
    if (s.fontsDirty || s.layoutDirty) {
        s.heights.clear();
        s.tallerThan.clear();
    }
    // Choosing whether the bar is needed asks for the content's height at the width with and without it; a
    // height already known for a width is not laid out again, so that a page that needs its bar is laid
    // out once, not twice, each time. Without the bar only the content's height against the view's counts
    // for that choice, so the layout at that width stops as soon as the content is taller than the view: a
    // long page that needs its bar is laid out whole only at the width that it is shown at.
    s.scroll.layout(
        client,
        [&](int w, int h) {
            if (!s.fontsDirty && !s.layoutDirty) {
                if (auto known = s.heights.find(w); known != s.heights.end())
                    return SIZE{w, known->second};
                if (auto taller = s.tallerThan.find(w); taller != s.tallerThan.end() && taller->second > h)
                    return SIZE{w, taller->second};
            }
            // Only the width without the bar may stop early: with the bar taken, this size is the one kept.
            const bool barTaken = w < client.right - client.left;
            const SIZE size = layoutFor(hwnd, s, w, barTaken ? -1 : h);
            if (s.layoutWidth == w - kMargin * 2)
                s.heights[w] = size.cy;
            else
                s.tallerThan[w] = size.cy;
            return size;
        },
        false, true);
    const RECT view = s.scroll.view();
    layoutFor(hwnd, s, view.right - view.left);
}

void refresh(HWND hwnd, HtmlState& s) {
    prepare(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void clearPage(HWND hwnd, HtmlState& s) {
    s.source.clear();
    s.atoms.clear();
    s.pageStyle.clear();
    s.fontsDirty = true;
    s.scroll.scrollTo(0, 0);
    refresh(hwnd, s);
}

void endOfSource(HWND hwnd, HtmlState& s) {
    std::u16string pageStyle;
    s.atoms = html::parseHtml(s.source, &pageStyle);
    if (pageStyle != s.pageStyle) {
        s.pageStyle = std::move(pageStyle);
        s.fontsDirty = true;
    }
    s.layoutDirty = true;
    refresh(hwnd, s);
}

// Text given as plain text is shown as it stands.
std::u16string escapePlain(std::u16string_view text) {
    std::u16string out = u"<pre>";
    for (char16_t c : text) {
        if (c == u'<')
            out += u"&lt;";
        else if (c == u'&')
            out += u"&amp;";
        else
            out.push_back(c);
    }
    out += u"</pre>";
    return out;
}

void addText(HtmlState& s, std::u16string_view text, bool plain) {
    if (plain)
        s.source += escapePlain(text);
    else
        s.source += text;
}

class HtmlDocument final : public IHTMLViewDocument {
public:
    explicit HtmlDocument(HWND hwnd) : hwnd_(hwnd) {}
    void detach() { hwnd_ = nullptr; }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IHTMLViewDocument) {
            *object = static_cast<IHTMLViewDocument*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count)
            *count = 0;
        return E_NOTIMPL;
    }
    HRESULT GetTypeInfo(UINT, LCID, void** info) override {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, LONG*) override { return E_NOTIMPL; }
    HRESULT Invoke(LONG, REFIID, LCID, WORD, void*, void*, void*, UINT*) override { return E_NOTIMPL; }
    HRESULT reserved7() override { return E_NOTIMPL; }
    HRESULT reserved8() override { return E_NOTIMPL; }
    HRESULT reserved9() override { return E_NOTIMPL; }
    HRESULT reserved10() override { return E_NOTIMPL; }
    HRESULT reserved11() override { return E_NOTIMPL; }
    HRESULT reserved12() override { return E_NOTIMPL; }
    HRESULT reserved13() override { return E_NOTIMPL; }
    HRESULT reserved14() override { return E_NOTIMPL; }
    HRESULT reserved15() override { return E_NOTIMPL; }
    HRESULT reserved16() override { return E_NOTIMPL; }
    HRESULT reserved17() override { return E_NOTIMPL; }
    HRESULT reserved18() override { return E_NOTIMPL; }
    HRESULT reserved19() override { return E_NOTIMPL; }
    HRESULT reserved20() override { return E_NOTIMPL; }
    HRESULT reserved21() override { return E_NOTIMPL; }
    HRESULT reserved22() override { return E_NOTIMPL; }
    HRESULT reserved23() override { return E_NOTIMPL; }
    HRESULT reserved24() override { return E_NOTIMPL; }
    HRESULT reserved25() override { return E_NOTIMPL; }
    HRESULT reserved26() override { return E_NOTIMPL; }
    HRESULT reserved27() override { return E_NOTIMPL; }
    HRESULT reserved28() override { return E_NOTIMPL; }
    HRESULT reserved29() override { return E_NOTIMPL; }
    HRESULT reserved30() override { return E_NOTIMPL; }
    HRESULT reserved31() override { return E_NOTIMPL; }
    HRESULT reserved32() override { return E_NOTIMPL; }
    HRESULT reserved33() override { return E_NOTIMPL; }
    HRESULT clearPage(LONG_PTR) override {
        HtmlState* s = hwnd_ ? stateFor(hwnd_) : nullptr;
        if (!s || s->document != this)
            return E_FAIL;
        port::comctl::clearPage(hwnd_, *s);
        return S_OK;
    }

private:
    ~HtmlDocument() = default;
    HWND hwnd_;
    std::atomic<ULONG> refs_{1};
};

void onPaint(HWND hwnd, HtmlState& s) {
    prepare(hwnd, s);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_WINDOW));
    const RECT view = s.scroll.view();
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, view.left, view.top, view.right, view.bottom);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    const int top = s.scroll.y();
    const int bottom = top + (view.bottom - view.top);
    // Lines are in order of their position: find the first in view by halving.
    auto first = std::lower_bound(s.lines.begin(), s.lines.end(), top + kMargin,
                                  [](const Line& l, int y) { return l.y + l.height <= y; });
    for (auto it = first; it != s.lines.end() && it->y + kMargin < bottom; ++it) {
        const int lineTop = view.top + kMargin + it->y - top;
        for (std::size_t k = it->firstSegment; k < it->firstSegment + it->segmentCount; ++k) {
            const Segment& seg = s.segments[k];
            const FontSlot& f = s.fonts[static_cast<std::size_t>(seg.font)];
            SelectObject(dc, fontObject(s, seg.font));
            ExtTextOutW(dc, view.left + kMargin + seg.x, lineTop + it->ascent - f.ascent, 0, nullptr,
                        s.lineText.data() + seg.start, static_cast<UINT>(seg.length), nullptr);
        }
    }
    RestoreDC(dc, saved);
    s.scroll.draw(dc);
    EndPaint(hwnd, &ps);
}

void scrollBy(HWND hwnd, HtmlState& s, int dy) {
    if (s.scroll.scrollTo(0, s.scroll.y() + dy))
        InvalidateRect(hwnd, nullptr, TRUE);
}

int pageHeight(const HtmlState& s) {
    const RECT v = s.scroll.view();
    return std::max(s.bodyHeight, static_cast<int>(v.bottom - v.top) - s.bodyHeight);
}

void onVScroll(HWND hwnd, HtmlState& s, WORD code, int thumb) {
    prepare(hwnd, s);
    switch (code) {
    case SB_LINEUP:
        scrollBy(hwnd, s, -s.bodyHeight);
        break;
    case SB_LINEDOWN:
        scrollBy(hwnd, s, s.bodyHeight);
        break;
    case SB_PAGEUP:
        scrollBy(hwnd, s, -pageHeight(s));
        break;
    case SB_PAGEDOWN:
        scrollBy(hwnd, s, pageHeight(s));
        break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        scrollBy(hwnd, s, thumb - s.scroll.y());
        break;
    case SB_TOP:
        scrollBy(hwnd, s, -s.scroll.y());
        break;
    case SB_BOTTOM:
        scrollBy(hwnd, s, s.contentHeight);
        break;
    default:
        break;
    }
}

struct HtmlViewControl : ControlProc<HtmlViewControl, HtmlState> {
    static void release(HWND, HtmlState& s) {
        if (s.document) {
            s.document->detach();
            s.document->Release();
        }
        freeFonts(s);
    }
    static HFONT& font(HtmlState& s) { return s.baseFont; }
    static void setFont(HWND hwnd, HtmlState& s, HFONT font, bool redraw) {
        s.baseFont = font;
        s.fontsDirty = true;
        if (redraw)
            refresh(hwnd, s);
    }
    static LRESULT handle(HWND hwnd, HtmlState* s, UINT msg, WPARAM wParam, LPARAM lParam);
};

LRESULT HtmlViewControl::handle(HWND hwnd, HtmlState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
    case WM_PAINT:
        onPaint(hwnd, *s);
        return 0;
    case WM_SIZE:
        refresh(hwnd, *s);
        return 0;
    case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN:
        prepare(hwnd, *s);
        if (s->scroll.press(at, 0, s->bodyHeight)) {
            if (s->scroll.dragging())
                SetCapture(hwnd);
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        }
        // A drag on the text moves the page with the stylus.
        s->draggingText = true;
        s->pressY = at.y;
        s->pressScroll = s->scroll.y();
        SetCapture(hwnd);
        return 0;
    case WM_MOUSEMOVE:
        if (s->scroll.dragging()) {
            if (s->scroll.drag(at))
                InvalidateRect(hwnd, nullptr, TRUE);
        } else if (s->draggingText) {
            scrollBy(hwnd, *s, s->pressScroll - (at.y - s->pressY) - s->scroll.y());
        }
        return 0;
    case WM_LBUTTONUP:
        if (s->scroll.dragging() || s->draggingText) {
            s->scroll.release();
            s->draggingText = false;
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        s->scroll.release();
        s->draggingText = false;
        return 0;
    case WM_VSCROLL:
        onVScroll(hwnd, *s, LOWORD(wParam), static_cast<SHORT>(HIWORD(wParam)));
        return 0;
    case WM_KEYDOWN: {
        const UINT key = static_cast<UINT>(wParam);
        const WORD code = key == VK_UP      ? SB_LINEUP
                          : key == VK_DOWN  ? SB_LINEDOWN
                          : key == VK_PRIOR ? SB_PAGEUP
                          : key == VK_NEXT  ? SB_PAGEDOWN
                          : key == VK_HOME  ? SB_TOP
                          : key == VK_END   ? SB_BOTTOM
                                            : SB_ENDSCROLL;
        onVScroll(hwnd, *s, code, 0);
        return 0;
    }
    case DTM_ADDTEXTW:
        if (!lParam)
            return FALSE;
        addText(*s, reinterpret_cast<const WCHAR*>(lParam), wParam != 0);
        return TRUE;
    case DTM_ADDTEXT:
        if (!lParam)
            return FALSE;
        addText(*s, port::fromUtf8(reinterpret_cast<const char*>(lParam)), wParam != 0);
        return TRUE;
    case DTM_ENDOFSOURCE:
        endOfSource(hwnd, *s);
        return 0;
    case DTM_CLEAR:
        clearPage(hwnd, *s);
        return 0;
    case DTM_ADDSTYLE:
        if (!lParam)
            return 0;
        s->styleSheet += reinterpret_cast<const WCHAR*>(lParam);
        s->styleSheet += u"\n";
        s->fontsDirty = true;
        refresh(hwnd, *s);
        return 0;
    case DTM_DOCUMENTDISPATCH: {
        auto** out = reinterpret_cast<IUnknown**>(lParam);
        if (!out)
            return 0;
        if (!s->document)
            s->document = new HtmlDocument(hwnd);
        s->document->AddRef();
        *out = s->document;
        return TRUE;
    }
    case DTM_ENABLESCRIPTING:
        s->scripting = lParam != 0;
        return 0;
    case DTM_ENABLECLEARTYPE:
        s->clearType = lParam != 0;
        s->fontsDirty = true;
        refresh(hwnd, *s);
        return 0;
    case DTM_ENABLECONTEXTMENU:
        s->contextMenu = lParam != 0;
        return 0;
    default:
        if (msg >= WM_USER + 100 && msg < WM_USER + 200)
            return 0;
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

std::vector<std::u16string> visibleLines(HWND hwnd, HtmlState& s) {
    prepare(hwnd, s);
    std::vector<std::u16string> out;
    const RECT view = s.scroll.view();
    const int top = s.scroll.y();
    const int bottom = top + (view.bottom - view.top);
    for (const Line& l : s.lines)
        if (l.y + kMargin + l.height > top && l.y + kMargin < bottom)
            out.emplace_back(textOf(s, l));
    return out;
}

void dumpHtmlView(HWND hwnd, user::DumpWriter& out) {
    out.beginObject();
    if (HtmlState* s = stateFor(hwnd)) {
        out.key("lines");
        out.beginArray();
        for (const std::u16string& l : visibleLines(hwnd, *s))
            out.value(l);
        out.endArray();
        out.member("lineCount", static_cast<int>(s->lines.size()));
        out.member("scroll", s->scroll.y());
        out.member("scripting", s->scripting);
        out.member("clearType", s->clearType);
        out.member("contextMenu", s->contextMenu);
    }
    out.endObject();
}

bool isHtmlView(HWND hwnd) {
    WCHAR name[32] = {};
    return IsWindow(hwnd) && GetClassNameW(hwnd, name, 32) > 0 && port::equalsNoCase(name, WC_HTML);
}

} // namespace

bool registerHtmlViewClass() {
    return registerControlClass(WC_HTML, HtmlViewControl::proc, dumpHtmlView);
}

std::vector<std::u16string> htmlViewLines(HWND hwnd) {
    HtmlState* s = isHtmlView(hwnd) ? stateFor(hwnd) : nullptr;
    if (!s)
        return {};
    prepare(hwnd, *s);
    std::vector<std::u16string> out;
    for (const Line& l : s->lines)
        out.emplace_back(textOf(*s, l));
    return out;
}

std::vector<std::u16string> htmlViewVisibleLines(HWND hwnd) {
    HtmlState* s = isHtmlView(hwnd) ? stateFor(hwnd) : nullptr;
    return s ? visibleLines(hwnd, *s) : std::vector<std::u16string>{};
}

int htmlViewLineHeight(HWND hwnd) {
    HtmlState* s = isHtmlView(hwnd) ? stateFor(hwnd) : nullptr;
    if (!s)
        return 0;
    prepare(hwnd, *s);
    return s->bodyHeight;
}

int htmlViewScrollPos(HWND hwnd) {
    HtmlState* s = isHtmlView(hwnd) ? stateFor(hwnd) : nullptr;
    return s ? s->scroll.y() : 0;
}

} // namespace port::comctl

BOOL InitHTMLControl(HINSTANCE) {
    return port::comctl::registerHtmlViewClass() ? TRUE : FALSE;
}
