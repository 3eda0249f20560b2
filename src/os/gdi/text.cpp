// Fonts and text on a DC: CreateFontIndirectW, GetTextMetricsW, GetTextFaceW, DrawTextW, ExtTextOutW,
// GetTextExtentPoint32W and GetTextExtentExPointW.
#include "os/kernel/text.h"
#include "os/gdi/dc.h"
#include "os/gdi/font.h"
#include "os/gdi/raster/raster.h"

#include <algorithm>
#include <string>
#include <vector>

namespace port::gdi {

namespace {

// Realises the face on first use and keeps it in the Font, so later calls with the same font reuse
// it. This writes to shared state: the callers in this file hold the GDI lock, and a new one must
// do so too.
FontFace& faceOf(DeviceContext& d) {
    Font& f = *d.s.font;
    if (!f.face)
        f.face = FontFace::realise(f.log);
    return *f.face;
}

// The code point at s[i] and how many units it takes; lone surrogates are drawn as U+FFFD.
char32_t decode(const char16_t* s, int n, int i, int& units) {
    char16_t c = s[i];
    units = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        units = 2;
        // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00);
    }
    // Catches a low half without a high one before it, and a high half that is last in the range
    // or not followed by a low one. One unit is consumed, so the unit after it is decoded on its
    // own.
    if (c >= 0xD800 && c <= 0xDFFF)
        return 0xFFFD;
    return c;
}

// The extent after each unit (the second unit of a pair adds nothing).
int measure(FontFace& face, const char16_t* s, int n, std::vector<int>* after = nullptr) {
    int x = 0;
    if (after)
        after->assign(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n;) {
        int units;
        char32_t cp = decode(s, n, i, units);
        // The width is the plain sum of the advances, the same sum that drawRun's pen makes when
        // no `dx` is given, so measured and drawn extents agree.
        x += face.advance(cp);
        // Both units of a pair get the extent after the whole character. ellipsise and
        // GetTextExtentExPointW rely on this to keep pairs together.
        for (int k = 0; k < units; ++k)
            if (after)
                (*after)[static_cast<std::size_t>(i + k)] = x;
        i += units;
    }
    return x;
}

// Draws a run whose cell's top-left corner is (x, y) in target coordinates. `underlineUnit` (or -1) gets
// the prefix underline; `drawGlyphs` false draws only that underline.
void drawRun(DeviceContext& d, const std::vector<RECT>& clip, int x, int y, const char16_t* s, int n,
             const INT* dx, int underlineUnit, bool drawGlyphs, Bounds& bounds) {
    FontFace& face = faceOf(d);
    const std::uint32_t pixel = raster::toPixel(d.s.textColour);
    const Surface& surf = d.surface();
    const int baseline = y + face.ascent;
    // Caller-given advances may be wild: the pen stops once it has left every possible surface.
    constexpr long long kFar = 1LL << 30;
    // The pen is 64 bits wide because one step may add two INT values from `dx` to a position near
    // the limit. The loop condition keeps it within +-2^30 at the start of each step, so the
    // narrowing to `px` is exact.
    long long pen = x;
    for (int i = 0; i < n && pen > -kFar && pen < kFar;) {
        int units;
        char32_t cp = decode(s, n, i, units);
        const Glyph& g = face.glyph(cp);
        long long advance = g.advance;
        if (dx) {
            advance = 0;
            // `dx` has one entry per UTF-16 unit, not per character, so a surrogate pair advances
            // by the sum of its two entries.
            for (int k = 0; k < units; ++k)
                advance += dx[i + k];
        }
        const int px = static_cast<int>(pen);
        if (drawGlyphs && g.width > 0) {
            RECT box{px + g.left, baseline + g.top, px + g.left + g.width, baseline + g.top + g.height};
            // Each clip rectangle paints its own part of the glyph. Partly covered pixels mix with
            // what is already there, so a pixel lying in two rectangles would be blended twice.
            for (const RECT& c : clip) {
                RECT part = intersect(c, box);
                if (empty(part))
                    continue;
                // The unclipped corner of the box is passed along with the clipped part, since
                // coverage() finds its place in the map from the distance between the two. The map
                // is tightly packed: its pitch is the glyph's width.
                raster::coverage(surf, part, box.left, box.top, g.coverage.data(), g.width, g.height, g.width,
                                 pixel);
                bounds.add(part);
            }
        }
        // The prefix underline is one pixel high and as wide as this character's advance, and it
        // is drawn even when the glyphs are not. The index must be that of a character's first
        // unit, because `i` never stops on the second half of a pair.
        if (i == underlineUnit) {
            RECT line{px, baseline + face.underlineOffset, DeviceContext::clampCoord(pen + advance),
                      baseline + face.underlineOffset + 1};
            fillClipped(d, clip, line, pixel, bounds);
        }
        pen += advance;
        i += units;
    }
    // The last advance may have carried the pen past the limit, so the end is clamped before it
    // becomes a rectangle edge. The font's own underline and strike-out then run unbroken from `x`
    // to here, under spaces too.
    const int end = DeviceContext::clampCoord(pen);
    if (drawGlyphs && face.underline)
        fillClipped(d, clip,
                    {x, baseline + face.underlineOffset, end,
                     baseline + face.underlineOffset + face.underlineThickness},
                    pixel, bounds);
    if (drawGlyphs && face.strikeOut)
        fillClipped(d, clip, {x, baseline - face.strikeOffset, end, baseline - face.strikeOffset + 1}, pixel,
                    bounds);
}

// One output line with its prefix marks already removed; `underline` indexes this text, not the
// caller's string.
struct Line {
    std::u16string text;
    int underline = -1; // unit index of the prefix underline
};

// Removes prefix marks: "&x" marks x, "&&" is "&", a final "&" is dropped. The first mark counts.
Line stripPrefix(const std::u16string& in, bool process) {
    Line out;
    if (!process) {
        out.text = in;
        return out;
    }
    // "a&&b&c" becomes "a&bc" with the underline at 3: the doubled mark yields one '&', and the
    // single one is dropped while the text so far, "a&b", is three units long.
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != u'&') {
            out.text += in[i];
            continue;
        }
        if (i + 1 >= in.size())
            break;
        if (in[i + 1] == u'&') {
            out.text += u'&';
            ++i;
            continue;
        }
        // The marked character has not been appended yet. The next pass adds it, and it lands at
        // exactly this index.
        if (out.underline < 0)
            out.underline = static_cast<int>(out.text.size());
    }
    return out;
}

// Turns the text into drawable lines: split at line ends, strip the prefix marks, expand tabs,
// then wrap. Stripping and expanding come before wrapping because the widths must be those of the
// text that is drawn. Marks are handled per source line, so each of those can have its own
// underline.
std::vector<Line> layout(FontFace& face, const std::u16string& text, UINT format, int width) {
    const bool prefix = !(format & DT_NOPREFIX);
    std::vector<std::u16string> raw;
    // A single line ignores line ends: CR and LF are removed without a space in their place, and
    // DT_WORDBREAK has no effect further down.
    if (format & DT_SINGLELINE) {
        std::u16string one;
        for (char16_t c : text)
            if (c != u'\r' && c != u'\n')
                one += c;
        raw.push_back(one);
    } else {
        std::u16string cur;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char16_t c = text[i];
            if (c == u'\r' || c == u'\n') {
                raw.push_back(cur);
                cur.clear();
                // CR LF counts as one break, while a lone CR or LF is a break of its own.
                if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                    ++i;
            } else {
                cur += c;
            }
        }
        // The last piece is added even if empty. Empty text thus gives one line, and "a\n" gives
        // two, which the height from DrawTextW includes.
        raw.push_back(cur);
    }
    std::vector<Line> lines;
    for (const auto& r : raw) {
        Line l = stripPrefix(r, prefix);
        if (format & DT_EXPANDTABS) {
            std::u16string expanded;
            for (char16_t c : l.text)
                expanded += c == u'\t' ? std::u16string(8, u' ') : std::u16string(1, c);
            l.text = expanded;
        }
        if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
            lines.push_back(l);
            continue;
        }
        // Greedy breaking at spaces; a word wider than the rectangle keeps a line of its own.
        const std::u16string& t = l.text;
        std::size_t start = 0;
        while (true) {
            auto widthOf = [&](std::size_t end) {
                return measure(face, t.data() + start, static_cast<int>(end - start));
            };
            std::size_t cut = std::u16string::npos;
            // With 10-pixel characters and a width of 50, "aa bb cc" measures 80. The breaks at 2
            // (20 wide) and 5 (50 wide) both fit, so the cut ends at 5 and the lines are "aa bb"
            // and "cc".
            if (widthOf(t.size()) > width) {
                for (std::size_t p = start + 1; p < t.size(); ++p) {
                    // Only the first space after a word is a candidate, so the spaces at a break
                    // do not count towards the line's width.
                    if (t[p] != u' ' || t[p - 1] == u' ')
                        continue;
                    // Takes the widest break that fits, or the first one if none does. As `p`
                    // starts beyond `start`, a cut always takes at least one unit and the outer
                    // loop moves on.
                    if (widthOf(p) <= width || cut == std::u16string::npos)
                        cut = p;
                    if (widthOf(p) > width)
                        break;
                }
            }
            // Rebases the underline from the whole source line to this piece. It is negative if
            // the mark was in an earlier piece, and the pushes below turn anything outside the
            // piece into -1.
            const int u = l.underline - static_cast<int>(start);
            if (cut == std::u16string::npos) {
                lines.push_back({t.substr(start), u >= 0 ? u : -1});
                break;
            }
            lines.push_back(
                {t.substr(start, cut - start), u >= 0 && u < static_cast<int>(cut - start) ? u : -1});
            start = cut;
            // Spaces at the break belong to neither line. If nothing but spaces is left, no
            // further line is made.
            while (start < t.size() && t[start] == u' ')
                ++start;
            if (start >= t.size())
                break;
        }
    }
    return lines;
}

// Shortens a line that is wider than `width` to the longest start that fits with "..." after it.
void ellipsise(FontFace& face, Line& line, int width) {
    if (measure(face, line.text.data(), static_cast<int>(line.text.size())) <= width)
        return;
    const std::u16string dots = u"...";
    const int dotsWidth = measure(face, dots.data(), 3);
    std::vector<int> after;
    measure(face, line.text.data(), static_cast<int>(line.text.size()), &after);
    std::size_t keep = 0;
    // Finds the longest start that leaves room for the dots. With 10-pixel characters, dots 30
    // wide and a width of 55, two characters fit (20 + 30) and three do not (30 + 30). If not even
    // one fits, the line becomes the dots alone, whatever their width.
    for (std::size_t i = 0; i < after.size(); ++i) {
        // Never cut a surrogate pair in half.
        bool pairStart = line.text[i] >= 0xD800 && line.text[i] <= 0xDBFF && i + 1 < after.size();
        // The low half that follows has the same extent, so the decision for the whole pair is
        // made there.
        if (pairStart)
            continue;
        if (after[i] + dotsWidth <= width)
            keep = i + 1;
        else
            break;
    }
    line.text = line.text.substr(0, keep) + dots;
    // The marked character was cut off; its index would now point at a dot or past the end.
    if (line.underline >= static_cast<int>(keep))
        line.underline = -1;
}

} // namespace

} // namespace port::gdi

using namespace port::gdi;
namespace raster = port::gdi::raster;

// Only records the description. The face is looked up by faceOf when the font is first measured or
// drawn with.
HFONT CreateFontIndirectW(const LOGFONTW* font) {
    GdiLock lock(gdiMutex());
    if (!font) {
        fail(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto f = std::make_shared<Font>();
    f->log = *font;
    // The caller's name may fill the whole array without a terminator; this cuts it to LF_FACESIZE
    // - 1 units.
    f->log.lfFaceName[LF_FACESIZE - 1] = u'\0';
    return addObject<HFONT>(f);
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* tm) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return FALSE;
    if (!tm) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FontFace& face = faceOf(*d);
    const LOGFONTW& log = d->s.font->log;
    *tm = {};
    tm->tmHeight = face.height();
    tm->tmAscent = face.ascent;
    tm->tmDescent = face.descent;
    // Internal leading is the part of the cell height beyond the em height, held at zero for faces
    // whose cell is the smaller of the two.
    tm->tmInternalLeading = std::max(0, face.height() - face.emHeight);
    tm->tmExternalLeading = 0;
    tm->tmAveCharWidth = face.aveCharWidth;
    tm->tmMaxCharWidth = face.maxCharWidth;
    tm->tmWeight = face.weight;
    tm->tmDigitizedAspectX = GetDeviceCaps(dc, LOGPIXELSX);
    tm->tmDigitizedAspectY = GetDeviceCaps(dc, LOGPIXELSY);
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = face.italic ? 1 : 0;
    tm->tmUnderlined = face.underline ? 1 : 0;
    tm->tmStruckOut = face.strikeOut ? 1 : 0;
    // Family in the high nibble; a set low bit means variable pitch, 0x06 a scalable TrueType face.
    tm->tmPitchAndFamily = static_cast<BYTE>((log.lfPitchAndFamily & 0xF0) | 0x06 |
                                             ((log.lfPitchAndFamily & 0x03) == FIXED_PITCH ? 0 : 1));
    // Like the family bits, the character set is echoed from the requested LOGFONT, whereas
    // weight, italic, underline and strike-out come from the realised face.
    tm->tmCharSet = log.lfCharSet;
    return TRUE;
}

int GetTextFaceW(HDC dc, int count, LPWSTR face) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return 0;
    const std::u16string& name = faceOf(*d).faceName;
    // Without a buffer the call reports the size needed, terminator included, and ignores `count`.
    if (!face)
        return static_cast<int>(name.size()) + 1;
    if (count <= 0) {
        fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // One unit is reserved for the terminator. A six-letter name with count 5 is cut to four
    // letters, and the result is 5.
    const int n = std::min<int>(count - 1, static_cast<int>(name.size()));
    std::copy_n(name.data(), n, face);
    face[n] = u'\0';
    return n + 1;
}

int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return 0;
    // Null text is accepted only with a count of zero. This also keeps wideLength, used for
    // negative counts, from being given a null pointer.
    if (!rect || (!text && count != 0)) {
        fail(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Work on a copy clamped to +-2^30, so that wild rectangles clip away instead of overflowing.
    RECT box{DeviceContext::clampCoord(rect->left), DeviceContext::clampCoord(rect->top),
             DeviceContext::clampCoord(rect->right), DeviceContext::clampCoord(rect->bottom)};
    const std::size_t n = count < 0 ? port::wideLength(text) : static_cast<std::size_t>(count);
    std::u16string str(text ? text : u"", n);
    FontFace& face = faceOf(*d);
    // Two edges clamped to +-2^30 can be 2^31 apart, one more than an int holds, so the difference
    // is taken in 64 bits and capped.
    const int width =
        static_cast<int>(std::min<long long>(static_cast<long long>(box.right) - box.left, 1 << 30));
    std::vector<Line> lines = layout(face, str, format, width);
    const int lineHeight = face.height();
    const int total = lineHeight * static_cast<int>(lines.size());

    // Measuring only: the right and bottom edges are rewritten, the top-left corner stays, and
    // nothing is drawn. The old width has already served for wrapping in layout, and the new one
    // is that of the widest resulting line, without any ellipsis.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& l : lines)
            widest = std::max(widest, measure(face, l.text.data(), static_cast<int>(l.text.size())));
        rect->right = box.left + widest;
        rect->bottom = box.top + total;
        return total;
    }

    int y = box.top;
    // Bottom and centre alignment apply to single-line text only; several lines always start at
    // the top.
    const bool single = format & DT_SINGLELINE;
    if (single && (format & DT_BOTTOM))
        y = box.bottom - lineHeight;
    else if (single && (format & DT_VCENTER))
        y = static_cast<int>((static_cast<long long>(box.top) + box.bottom - lineHeight) / 2);

    auto clip = d->clipRects();
    // The box is converted to target coordinates first, because the clip rectangles are in those.
    if (!(format & DT_NOCLIP))
        clip = intersect(clip, d->toTarget(box));
    d->beginDraw();
    Bounds bounds;
    const bool opaque = d->s.bkMode == OPAQUE;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Line& l = lines[i];
        // Shortening comes before measuring, so that alignment and the background use the width
        // that is really drawn.
        if (format & DT_END_ELLIPSIS)
            ellipsise(face, l, width);
        const int lw = measure(face, l.text.data(), static_cast<int>(l.text.size()));
        int x = box.left;
        if (format & DT_RIGHT)
            x = box.right - lw;
        else if (format & DT_CENTER)
            x = static_cast<int>((static_cast<long long>(box.left) + box.right - lw) / 2);
        const int ly = y + static_cast<int>(i) * lineHeight;
        POINT t = d->toTarget(x, ly);
        // In opaque mode only the cell of this line is filled, not the full width of the box.
        // DT_PREFIXONLY leaves the background alone because just the underline is to appear.
        if (opaque && !(format & DT_PREFIXONLY))
            fillClipped(*d, clip, {t.x, t.y, t.x + lw, t.y + lineHeight}, raster::toPixel(d->s.bkColour),
                        bounds);
        const int underline = (format & DT_HIDEPREFIX) ? -1 : l.underline;
        drawRun(*d, clip, t.x, t.y, l.text.data(), static_cast<int>(l.text.size()), nullptr, underline,
                !(format & DT_PREFIXONLY), bounds);
    }
    // endDraw receives the area that was really touched, and is skipped if clipping left nothing.
    if (bounds.any)
        d->endDraw(bounds.r);
    // For aligned text the result is the distance from the top of the box to the bottom of the
    // text. A box 40 high with 16-pixel lines, centred, starts at 12 and returns 28.
    if (single && (format & (DT_BOTTOM | DT_VCENTER)))
        return y + lineHeight - box.top;
    return total;
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return FALSE;
    // The upper limit on `count` makes the later conversion to int exact.
    if ((!text && count != 0) || ((options & (ETO_OPAQUE | ETO_CLIPPED)) && !rect) || count > 0x7FFFFFFF) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FontFace& face = faceOf(*d);
    auto clip = d->clipRects();
    d->beginDraw();
    Bounds bounds;
    const std::uint32_t back = raster::toPixel(d->s.bkColour);
    // This happens whether or not there is text, so a call with a count of zero simply fills the
    // rectangle with the background colour.
    if (options & ETO_OPAQUE)
        fillClipped(*d, clip, d->toTarget(*rect), back, bounds);
    if (options & ETO_CLIPPED)
        clip = intersect(clip, d->toTarget(*rect));
    const int n = static_cast<int>(count);
    if (n > 0) {
        // Summed in 64 bits because the caller's advances may be arbitrarily large; the right edge
        // is clamped only after the start has been added.
        long long extent = 0;
        if (dx) {
            for (int i = 0; i < n; ++i)
                extent += dx[i];
        } else {
            extent = measure(face, text, n);
        }
        POINT t = d->toTarget(x, y);
        // ETO_OPAQUE takes the place of the background mode's cell fill: when the rectangle was
        // filled above, the text's own cell is not.
        if (d->s.bkMode == OPAQUE && !(options & ETO_OPAQUE))
            fillClipped(*d, clip, {t.x, t.y, DeviceContext::clampCoord(t.x + extent), t.y + face.height()},
                        back, bounds);
        drawRun(*d, clip, t.x, t.y, text, n, dx, -1, true, bounds);
    }
    if (bounds.any)
        d->endDraw(bounds.r);
    return TRUE;
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return FALSE;
    if (!size || count < 0 || (!text && count > 0)) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The height is the font's cell height even for an empty string; only the width depends on the
    // text.
    FontFace& face = faceOf(*d);
    *size = {count > 0 ? measure(face, text, count) : 0, face.height()};
    return TRUE;
}

BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, INT* fit, INT* dx, SIZE* size) {
    GdiLock lock(gdiMutex());
    auto d = getDC(dc);
    if (!d)
        return FALSE;
    if (!size || count < 0 || (!text && count > 0)) {
        fail(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FontFace& face = faceOf(*d);
    std::vector<int> after;
    // The total covers the whole string and is not limited by `maxExtent`. Likewise `dx` receives
    // an entry for each of the `count` units, not just for those that fit, so the caller's array
    // must hold that many.
    const int total = count > 0 ? measure(face, text, count, &after) : 0;
    if (dx)
        std::copy(after.begin(), after.end(), dx);
    if (fit) {
        int k = 0;
        // Counts the leading units whose extent stays within the limit: extents 7, 14, 21 with a
        // limit of 15 give 2. A pair is never split, since its halves share one extent.
        while (k < count && after[static_cast<std::size_t>(k)] <= maxExtent)
            ++k;
        *fit = k;
    }
    *size = {total, face.height()};
    return TRUE;
}
