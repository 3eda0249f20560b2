// The edit control.
//
// Messages: WM_NCCREATE, WM_CREATE (the creation text, without notifications), WM_NCDESTROY, WM_PAINT,
// WM_ERASEBKGND, WM_SIZE, WM_SETFOCUS and WM_KILLFOCUS (EN_SETFOCUS, EN_KILLFOCUS), WM_ENABLE, WM_SETTEXT
// (empties the undo buffer, clears the modified flag, puts the caret at 0; EN_UPDATE and EN_CHANGE for a
// single-line control only, as the platform does), WM_GETTEXT, WM_GETTEXTLENGTH, WM_SETFONT, WM_GETFONT,
// WM_GETDLGCODE, WM_KEYDOWN (arrows, Home, End, Page Up, Page Down, Delete, Insert, Shift to extend, Control
// for the ends of the text), WM_CHAR (text, Backspace, Enter as "\r\n" and Tab in multi-line controls, the
// control characters of copy, cut, paste, undo and select all), WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP
// and WM_CAPTURECHANGED (caret and selection by stylus, the scroll bars), WM_VSCROLL, WM_HSCROLL, WM_CUT,
// WM_COPY, WM_PASTE, WM_CLEAR, WM_UNDO; EM_GETSEL, EM_SETSEL (-1 forms), EM_GETRECT, EM_LINESCROLL,
// EM_SCROLLCARET, EM_GETMODIFY, EM_SETMODIFY, EM_GETLINECOUNT, EM_LINEINDEX, EM_LINELENGTH, EM_LINEFROMCHAR,
// EM_REPLACESEL (wParam TRUE keeps it undoable), EM_LIMITTEXT/EM_SETLIMITTEXT, EM_GETLIMITTEXT, EM_CANUNDO,
// EM_UNDO, EM_EMPTYUNDOBUFFER, EM_GETFIRSTVISIBLELINE, EM_SETREADONLY. Notifications: EN_SETFOCUS,
// EN_KILLFOCUS, EN_UPDATE then EN_CHANGE after each change, EN_MAXTEXT when text is cut at the limit,
// EN_VSCROLL and EN_HSCROLL for scroll-bar taps. Colours: WM_CTLCOLOREDIT, or WM_CTLCOLORSTATIC for a
// read-only or disabled control.
//
// Styles: ES_MULTILINE, ES_AUTOVSCROLL, ES_AUTOHSCROLL, ES_READONLY, ES_WANTRETURN, ES_NOHIDESEL,
// ES_UPPERCASE, ES_LOWERCASE, ES_NUMBER, WS_VSCROLL, WS_HSCROLL. Text is left-aligned and not word-wrapped;
// the caret is always kept in view.
//
// The text is kept with the start of each line, and painting measures and draws only the lines in view, so
// a long answer (tens of kilobytes) stays quick to show and scroll.
#include "os/comctl/edit.h"
#include "os/comctl/clipboard.h"
#include "os/comctl/control_support.h"
#include "os/comctl/scrollbar_part.h"
#include "os/comctl/text_widths.h"
#include "os/gdi/gdi.h"
#include "os/user/describe.h"
#include "os/user/user.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

namespace port::comctl {

namespace {

// Turns window messages into changes of one UTF-16 string, scroll moves and repaints. Typing,
// deleting, pasting and undo meet in replaceRange, which applies the limit, records the undo step,
// rebuilds the line starts, moves the caret and then notifies the parent; setText is the separate
// path that replaces the whole text and starts afresh. Positions are unit offsets into the text,
// and the line starts derive from it, so a change of text must be followed by rebuildLines. The
// parent may destroy the control while it handles a notification, so the state must not be touched
// after one unless window and state are checked again.
constexpr int kMargin = 2;

// What a drag with the capture held is moving; None makes onMouseMove ignore the stylus.
enum class Track { None, Text, VerticalThumb, HorizontalThumb };

// One control's state, freed at WM_NCDESTROY. Between messages, anchor and caret lie within 0 and
// the text's length, and lines holds at least the entry 0, so the last line can be reached without
// a check for empty text.
struct EditState {
    std::u16string text;
    std::vector<int> lines{0};
    // The end of the selection that stays put while the caret moves. It may lie after the caret,
    // so code that needs an ordered range uses selMin and selMax.
    int anchor = 0;
    int caret = 0;
    // Null stands for the default control font, chosen at each place where a font is selected.
    HFONT font = nullptr;
    int lineHeight = 16;
    int charWidth = 6;
    int firstLine = 0;
    // Pixels by which the lines are shifted left; firstLine counts whole lines instead.
    int xOffset = 0;
    // Wider than int, so that the multi-line maximum of 0xFFFFFFFF stays positive in the
    // arithmetic of replaceRange.
    long long limit = kEditDefaultLimit;
    bool modified = false;
    bool focused = false;
    bool canUndo = false;
    // The undo step: undoing replaces the undoInsertCount units at undoPos by undoText. The three
    // have meaning only while canUndo is set.
    int undoPos = 0;
    int undoInsertCount = 0;
    std::u16string undoText;
    Track track = Track::None;
    // Distance from the thumb's leading edge to the point pressed, so the thumb does not jump
    // under the stylus when a drag begins.
    int thumbGrab = 0;
    // Widest line in pixels, or -1 when it must be measured again. Text and font changes reset it,
    // because measuring goes over the whole text.
    int widestCache = -1;
};

// Read from the window style at each call; the state keeps no copy that could fall out of step.
bool isMultiline(HWND hwnd) {
    return (styleOf(hwnd) & ES_MULTILINE) != 0;
}
bool isReadOnly(HWND hwnd) {
    return (styleOf(hwnd) & ES_READONLY) != 0;
}
int length(const EditState* s) {
    return static_cast<int>(s->text.size());
}
int selMin(const EditState* s) {
    return std::min(s->anchor, s->caret);
}
int selMax(const EditState* s) {
    return std::max(s->anchor, s->caret);
}

// A DC of the control with its font selected, for measuring and hit-testing.
class Measure {
public:
    // GetDC can fail; the measuring methods then answer 0, so callers need no check of their own.
    Measure(HWND hwnd, const EditState* s) : hwnd_(hwnd), dc_(GetDC(hwnd)) {
        if (dc_)
            old_ = SelectObject(dc_, s->font ? s->font : defaultControlFont());
    }
    ~Measure() {
        if (!dc_)
            return;
        // The earlier font goes back before the DC is released, so that the control's font is not
        // left selected in it.
        if (old_)
            SelectObject(dc_, old_);
        ReleaseDC(hwnd_, dc_);
    }
    // A copy would release the same DC a second time.
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;

    // Widths of many texts at once, from the unit widths of the control's font.
    TextWidths widths() const {
        return TextWidths(dc_, [] {});
    }
    bool ready() const { return dc_ != nullptr; }

    int width(const WCHAR* p, int n) const {
        SIZE size{0, 0};
        if (!dc_ || n <= 0 || !GetTextExtentPoint32W(dc_, p, n, &size))
            return 0;
        return static_cast<int>(size.cx);
    }
    // The number of units of `p` whose boundary lies nearest to `x` pixels.
    int nearest(const WCHAR* p, int n, int x) const {
        if (!dc_ || n <= 0 || x <= 0)
            return 0;
        // Filled with running widths: dx[i] is the distance from the start of the text to the end
        // of unit i.
        std::vector<INT> dx(static_cast<std::size_t>(n));
        SIZE size{0, 0};
        if (!GetTextExtentExPointW(dc_, p, n, INT_MAX, nullptr, dx.data(), &size))
            return 0;
        // The running widths do not decrease, so a binary search finds the boundary. With widths
        // 6, 12, 18 and x = 8 it stops at 12, so k is 1.
        auto it = std::lower_bound(dx.begin(), dx.end(), x);
        int k = static_cast<int>(it - dx.begin()); // boundary k+1 is the first at or past x
        if (k >= n)
            return n;
        const int before = k == 0 ? 0 : dx[static_cast<std::size_t>(k - 1)];
        // Takes the nearer of the two boundaries around x, and the left one on a tie. In the
        // example 8 - 6 = 2 is less than 12 - 8 = 4, so the answer is 1; x = 10 would give 2.
        return (x - before) <= (dx[static_cast<std::size_t>(k)] - x) ? k : k + 1;
    }

private:
    HWND hwnd_;
    HDC dc_;
    HGDIOBJ old_ = nullptr;
};

// ---- lines

void rebuildLines(HWND hwnd, EditState* s) {
    // The first line starts at 0 even in an empty text. A single-line control keeps just this
    // entry, so a line break in its text starts no new line.
    s->lines.assign(1, 0);
    s->widestCache = -1;
    if (!isMultiline(hwnd))
        return;
    const std::u16string& t = s->text;
    // A start is recorded after each "\r\n" pair; a lone '\r' or '\n' does not break a line.
    // "ab\r\ncd" gives the starts 0 and 4, and a text that ends in "\r\n" gets an empty last line.
    for (std::size_t i = 0; i + 1 < t.size(); ++i)
        if (t[i] == u'\r' && t[i + 1] == u'\n')
            s->lines.push_back(static_cast<int>(i + 2));
}

int lineCount(const EditState* s) {
    return static_cast<int>(s->lines.size());
}
int lineOf(const EditState* s, int pos) {
    auto it = std::upper_bound(s->lines.begin(), s->lines.end(), pos);
    return static_cast<int>(it - s->lines.begin()) - 1;
}
int lineStart(const EditState* s, int line) {
    return s->lines[static_cast<std::size_t>(line)];
}
// The end of a line's text, before its "\r\n".
int lineEnd(const EditState* s, int line) {
    return line + 1 < lineCount(s) ? s->lines[static_cast<std::size_t>(line + 1)] - 2 : length(s);
}

// ---- geometry

struct Layout {
    RECT text; // where the lines are drawn
    RECT vbar{0, 0, 0, 0};
    RECT hbar{0, 0, 0, 0};
};

// Computed afresh from the client size and style, so there is nothing to update when either
// changes.
Layout layoutOf(HWND hwnd) {
    RECT client;
    GetClientRect(hwnd, &client);
    Layout l;
    const DWORD style = styleOf(hwnd);
    RECT inner = client;
    if (style & WS_VSCROLL) {
        // The maximum keeps the rectangle from turning inside out when the control is narrower
        // than the bar.
        inner.right = std::max(inner.left, inner.right - GetSystemMetrics(SM_CXVSCROLL));
        l.vbar = RECT{inner.right, client.top, client.right, client.bottom};
    }
    if (style & WS_HSCROLL) {
        inner.bottom = std::max(inner.top, inner.bottom - GetSystemMetrics(SM_CYHSCROLL));
        l.hbar = RECT{client.left, inner.bottom, inner.right, client.bottom};
        // With both bars present the vertical one stops above the horizontal one, which leaves a
        // corner that onPaint fills.
        if (style & WS_VSCROLL)
            l.vbar.bottom = inner.bottom;
    }
    // The margin applies to the left and right sides only; a client 100 wide without a vertical
    // bar gives text from 2 to 98.
    l.text = RECT{inner.left + kMargin, inner.top, std::max(inner.left + kMargin, inner.right - kMargin),
                  inner.bottom};
    return l;
}

int visibleLines(HWND hwnd, const EditState* s) {
    RECT r = layoutOf(hwnd).text;
    // Counts whole lines: a height of 50 with lines of 16 gives 3. The result is at least 1, so
    // paging moves and scrollCaret has a line to aim at even in a tiny control.
    return std::max(1, static_cast<int>(r.bottom - r.top) / std::max(1, s->lineHeight));
}

int textWidth(HWND hwnd) {
    RECT r = layoutOf(hwnd).text;
    return std::max(1, static_cast<int>(r.right - r.left));
}

int widestLine(HWND hwnd, EditState* s) {
    // Measures the whole text once and answers from the cache until rebuildLines or setFont resets
    // it.
    if (s->widestCache < 0) {
        Measure m(hwnd, s);
        int widest = 0;
        if (m.ready()) {
            TextWidths widths = m.widths();
            const std::u16string_view text = s->text;
            for (int i = 0; i < lineCount(s); ++i)
                widest = std::max(widest, widths.width(text.substr(
                                              static_cast<std::size_t>(lineStart(s, i)),
                                              static_cast<std::size_t>(lineEnd(s, i) - lineStart(s, i)))));
        }
        s->widestCache = widest;
    }
    return s->widestCache;
}

// The caret's x in the line's own coordinates (0 at the line's start, before scrolling).
int xOfPos(HWND hwnd, const EditState* s, int pos) {
    const int line = lineOf(s, pos);
    Measure m(hwnd, s);
    // Measures the line from its start up to pos in one call. pos must lie within the text, as
    // lineOf picks the line from it.
    return m.width(s->text.data() + lineStart(s, line), pos - lineStart(s, line));
}

int posInLineAtX(HWND hwnd, const EditState* s, int line, int x) {
    Measure m(hwnd, s);
    const int start = lineStart(s, line);
    // nearest counts from the line's start, so start is added back. The line's "\r\n" is left out
    // of the search, which keeps the result from landing behind the break.
    return start + m.nearest(s->text.data() + start, lineEnd(s, line) - start, x);
}

int posFromPoint(HWND hwnd, const EditState* s, POINT p) {
    RECT r = layoutOf(hwnd).text;
    int line = s->firstLine;
    if (p.y >= r.top)
        line += static_cast<int>(p.y - r.top) / std::max(1, s->lineHeight);
    else
        line -= 1;
    line = std::clamp(line, 0, lineCount(s) - 1);
    // The scroll offset is added because line coordinates start at the unscrolled left edge.
    return posInLineAtX(hwnd, s, line, static_cast<int>(p.x - r.left) + s->xOffset);
}

// ---- scrolling

int maxFirstLine(HWND hwnd, const EditState* s) {
    // The last line can reach the bottom of the view but not move above it: 100 lines with 10
    // visible give 90. A text that fits gives 0.
    return std::max(0, lineCount(s) - visibleLines(hwnd, s));
}

int maxXOffset(HWND hwnd, EditState* s) {
    // One average character beyond the widest line leaves room for the caret at its end.
    return std::max(0, widestLine(hwnd, s) + s->charWidth - textWidth(hwnd));
}

void setFirstLine(HWND hwnd, EditState* s, int line) {
    // The clamp also makes setFirstLine(hwnd, s, s->firstLine) useful: callers do this after the
    // text, size or font has changed, to pull a first line that is now too far down back into
    // range.
    line = std::clamp(line, 0, maxFirstLine(hwnd, s));
    if (line != s->firstLine) {
        s->firstLine = line;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

void setXOffset(HWND hwnd, EditState* s, int x) {
    // Bounded below only. Callers that scroll to the right by message or bar apply maxXOffset
    // themselves, while scrollCaret goes wherever the caret needs.
    x = std::max(0, x);
    if (x != s->xOffset) {
        s->xOffset = x;
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

void scrollCaret(HWND hwnd, EditState* s) {
    const int line = lineOf(s, s->caret);
    const int visible = visibleLines(hwnd, s);
    if (line < s->firstLine)
        setFirstLine(hwnd, s, line);
    else if (line >= s->firstLine + visible)
        setFirstLine(hwnd, s, line - visible + 1);
    const int x = xOfPos(hwnd, s, s->caret);
    const int width = textWidth(hwnd);
    // The view jumps by a quarter of its width, so that typing at the edge does not scroll on every key.
    if (x < s->xOffset)
        setXOffset(hwnd, s, x - width / 4);
    else if (x >= s->xOffset + width)
        setXOffset(hwnd, s, x - width * 3 / 4);
}

// ---- changes

void setSelection(HWND hwnd, EditState* s, int anchor, int caret) {
    // Both ends are clamped, so callers may pass positions past the text. The view does not move;
    // moveCaret or scrollCaret does that.
    anchor = std::clamp(anchor, 0, length(s));
    caret = std::clamp(caret, 0, length(s));
    if (anchor != s->anchor || caret != s->caret) {
        s->anchor = anchor;
        s->caret = caret;
        // Painting draws both caret and highlight, so a move of either needs a repaint.
        InvalidateRect(hwnd, nullptr, FALSE);
    }
}

void emptyUndo(EditState* s) {
    s->canUndo = false;
    s->undoPos = 0;
    s->undoInsertCount = 0;
    s->undoText.clear();
}

// Notifies the parent; false when the parent destroyed the control meanwhile.
bool notify(HWND hwnd, WORD code) {
    notifyParent(hwnd, code);
    return IsWindow(hwnd) != FALSE;
}

// How replaceRange treats a change. With undoable off the change also discards the earlier undo
// step, whose positions would no longer fit the text.
struct Change {
    bool undoable = true;
    bool honourLimit = true;
    bool notifyChange = true;
};

// Replaces [start, end) by `insert`, leaving the caret after the inserted text. Returns false when nothing
// changed.
bool replaceRange(HWND hwnd, EditState* s, int start, int end, std::u16string insert, Change how) {
    // end is clamped against the new start, so a reversed range becomes an empty one at start.
    start = std::clamp(start, 0, length(s));
    end = std::clamp(end, start, length(s));
    bool maxed = false;
    if (how.honourLimit) {
        // The replaced units make room for new ones: limit 10, length 9 and 2 units replaced leave
        // room for 3. A text already past the limit gives 0 instead of a negative room.
        const long long room = std::max(0LL, s->limit - (length(s) - (end - start)));
        if (static_cast<long long>(insert.size()) > room) {
            insert.resize(static_cast<std::size_t>(room));
            // A line break is never split in two.
            if (!insert.empty() && insert.back() == u'\r')
                insert.pop_back();
            maxed = true;
        }
    }
    // Nothing to insert and nothing to remove leaves text, undo step and modified flag alone. When
    // the limit used up the insertion but a range was selected, the code goes on and removes the
    // range.
    if (insert.empty() && start == end) {
        if (maxed)
            notify(hwnd, EN_MAXTEXT);
        return false;
    }
    // Copied before the text changes, because the undo step needs it.
    std::u16string removed =
        s->text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
    const int inserted = static_cast<int>(insert.size());
    if (how.undoable) {
        // Joining requires that nothing is removed and that the insertion starts where the last
        // one ended. Typing "x" at 2 and then "y" at 3 gives undoPos 2 and a count of 2, so one
        // undo removes both.
        if (s->canUndo && removed.empty() && start == s->undoPos + s->undoInsertCount) {
            // Typing on: the insertion joins the last one.
            s->undoInsertCount += inserted;
        } else if (s->canUndo && insert.empty() && s->undoInsertCount == 0 && end == s->undoPos) {
            // Backspacing on.
            s->undoText = removed + s->undoText;
            s->undoPos = start;
        } else if (s->canUndo && insert.empty() && s->undoInsertCount == 0 && start == s->undoPos) {
            // Deleting forward on.
            s->undoText += removed;
        } else {
            // A change that continues nothing starts a new step and drops the earlier one, as a
            // single step is kept.
            s->undoPos = start;
            s->undoInsertCount = inserted;
            s->undoText = std::move(removed);
        }
        s->canUndo = true;
    } else {
        emptyUndo(s);
    }
    s->text.replace(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start), insert);
    // Must come before the scroll calls below, which look up lines and widths from the new text.
    rebuildLines(hwnd, s);
    s->anchor = s->caret = start + inserted;
    s->modified = true;
    // A shorter text can leave firstLine past the new maximum; it is put right before scrollCaret
    // compares against it.
    setFirstLine(hwnd, s, s->firstLine);
    scrollCaret(hwnd, s);
    InvalidateRect(hwnd, nullptr, FALSE);
    // The notifications come last, when the state is complete, because the parent may read or
    // change the text from within them. True is returned even if the control has gone, so the
    // result does not tell callers that the state still exists.
    if (maxed && !notify(hwnd, EN_MAXTEXT))
        return true;
    // EN_CHANGE is sent only if the control outlived EN_UPDATE.
    if (how.notifyChange && notify(hwnd, EN_UPDATE))
        notify(hwnd, EN_CHANGE);
    return true;
}

void replaceSelection(HWND hwnd, EditState* s, std::u16string insert, Change how = {}) {
    replaceRange(hwnd, s, selMin(s), selMax(s), std::move(insert), how);
}

// Replaces everything, with a null text counting as empty. The length limit is not applied, and
// scroll position, selection, modified flag and undo step start afresh.
void setText(HWND hwnd, EditState* s, const WCHAR* text, bool notifyChange) {
    s->text = text ? std::u16string(text) : std::u16string();
    rebuildLines(hwnd, s);
    s->anchor = s->caret = 0;
    s->firstLine = 0;
    s->xOffset = 0;
    s->modified = false;
    emptyUndo(s);
    InvalidateRect(hwnd, nullptr, TRUE);
    // Sent after the fields are set, since the parent may answer by calling back into the control
    // or destroying it.
    if (notifyChange && notify(hwnd, EN_UPDATE))
        notify(hwnd, EN_CHANGE);
}

BOOL undo(HWND hwnd, EditState* s) {
    if (!s->canUndo || isReadOnly(hwnd))
        return FALSE;
    // The step is taken out before replaceRange, which records a step of its own in the same
    // fields.
    const int pos = s->undoPos;
    const int count = s->undoInsertCount;
    std::u16string restore = std::move(s->undoText);
    // Without this replaceRange could join the reversal to the step being undone instead of
    // recording it as a new one.
    emptyUndo(s);
    const int restored = static_cast<int>(restore.size());
    // The limit is left out so the old text returns whole. After typing "xy" at 2, undo removes
    // units 2 to 4 and records "xy" as removed; a second undo inserts it again.
    replaceRange(hwnd, s, pos, pos + count, std::move(restore), Change{true, false, true});
    // The undone text comes back selected, and undoing again puts the change back.
    if (IsWindow(hwnd) && stateOf<EditState>(hwnd) == s)
        setSelection(hwnd, s, pos, pos + restored);
    return TRUE;
}

// ---- clipboard

void copySelection(HWND hwnd, EditState* s) {
    // An empty selection leaves the clipboard as it is.
    if (selMin(s) == selMax(s))
        return;
    port::clipboard::putText(
        hwnd, std::u16string_view(s->text).substr(static_cast<std::size_t>(selMin(s)),
                                                  static_cast<std::size_t>(selMax(s) - selMin(s))));
}

void clearSelection(HWND hwnd, EditState* s) {
    if (isReadOnly(hwnd) || selMin(s) == selMax(s))
        return;
    // Goes through replaceRange as an ordinary change, so it can be undone and the parent is
    // notified.
    replaceSelection(hwnd, s, std::u16string());
}

void paste(HWND hwnd, EditState* s) {
    if (isReadOnly(hwnd))
        return;
    std::optional<std::u16string> text = port::clipboard::takeText(hwnd);
    if (!text)
        return;
    if (!isMultiline(hwnd)) {
        // One line only: the pasted text ends at its first line break.
        std::size_t cut = text->find_first_of(u"\r\n");
        if (cut != std::u16string::npos)
            text->resize(cut);
    }
    // An empty paste, such as one that began with a line break in a single-line control, does not
    // delete the selection.
    if (!text->empty())
        replaceSelection(hwnd, s, std::move(*text));
}

// ---- keys and characters

int previousPos(const EditState* s, int pos) {
    // Steps over "\r\n" as one unit, so the caret does not stop inside a break: in "ab\r\ncd"
    // position 4 goes back to 2. Backspace uses the same step and so removes both units.
    if (pos >= 2 && s->text[static_cast<std::size_t>(pos - 2)] == u'\r' &&
        s->text[static_cast<std::size_t>(pos - 1)] == u'\n')
        return pos - 2;
    return std::max(0, pos - 1);
}

int nextPos(const EditState* s, int pos) {
    // The counterpart of previousPos: position 2 in "ab\r\ncd" goes to 4, and the end of the text
    // stays where it is.
    if (pos + 1 < length(s) && s->text[static_cast<std::size_t>(pos)] == u'\r' &&
        s->text[static_cast<std::size_t>(pos + 1)] == u'\n')
        return pos + 2;
    return std::min(length(s), pos + 1);
}

void moveCaret(HWND hwnd, EditState* s, int pos, bool extend) {
    // Without extend the anchor follows the caret, which drops the selection.
    setSelection(hwnd, s, extend ? s->anchor : pos, pos);
    scrollCaret(hwnd, s);
}

// A negative count goes up. The target line is clamped to the text, and the caret's pixel x, not
// its unit count, is carried over, which suits fonts of varying width.
int posOnLineBelow(HWND hwnd, const EditState* s, int lines) {
    const int line = std::clamp(lineOf(s, s->caret) + lines, 0, lineCount(s) - 1);
    return posInLineAtX(hwnd, s, line, xOfPos(hwnd, s, s->caret));
}

void onKeyDown(HWND hwnd, EditState* s, UINT vk) {
    // The sign bit of GetKeyState means that the key is down.
    const bool shift = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
    const bool control = GetKeyState(static_cast<int>(VK_CONTROL)) < 0;
    const bool multi = isMultiline(hwnd);
    const int line = lineOf(s, s->caret);
    switch (vk) {
    case VK_LEFT:
        moveCaret(hwnd, s, previousPos(s, s->caret), shift);
        break;
    case VK_RIGHT:
        moveCaret(hwnd, s, nextPos(s, s->caret), shift);
        break;
    case VK_UP:
        moveCaret(hwnd, s, multi ? posOnLineBelow(hwnd, s, -1) : previousPos(s, s->caret), shift);
        break;
    case VK_DOWN:
        moveCaret(hwnd, s, multi ? posOnLineBelow(hwnd, s, 1) : nextPos(s, s->caret), shift);
        break;
    case VK_PRIOR:
        if (multi) {
            setFirstLine(hwnd, s, s->firstLine - visibleLines(hwnd, s));
            moveCaret(hwnd, s, posOnLineBelow(hwnd, s, -visibleLines(hwnd, s)), shift);
        }
        break;
    case VK_NEXT:
        if (multi) {
            setFirstLine(hwnd, s, s->firstLine + visibleLines(hwnd, s));
            moveCaret(hwnd, s, posOnLineBelow(hwnd, s, visibleLines(hwnd, s)), shift);
        }
        break;
    case VK_HOME:
        moveCaret(hwnd, s, control ? 0 : lineStart(s, line), shift);
        break;
    case VK_END:
        moveCaret(hwnd, s, control ? length(s) : lineEnd(s, line), shift);
        break;
    case VK_DELETE:
        // Checked before the Shift branch, so that a read-only control does not copy on a cut that
        // it will not carry out.
        if (isReadOnly(hwnd))
            break;
        // Shift with Delete is a cut: the text must be copied before the selection is removed.
        if (shift) {
            copySelection(hwnd, s);
            clearSelection(hwnd, s);
        } else if (selMin(s) != selMax(s)) {
            clearSelection(hwnd, s);
        } else if (s->caret < length(s)) {
            replaceRange(hwnd, s, s->caret, nextPos(s, s->caret), std::u16string(), Change{});
        }
        break;
    case VK_INSERT:
        if (shift)
            paste(hwnd, s);
        else if (control)
            copySelection(hwnd, s);
        break;
    default:
        break;
    }
}

// Control with a letter arrives in WM_CHAR as the letter's place in the alphabet: A is 1, C is 3,
// V is 22, X is 24 and Z is 26.
constexpr WCHAR kSelectAllChar = 0x01;
constexpr WCHAR kCopyChar = 0x03;
constexpr WCHAR kPasteChar = 0x16;
constexpr WCHAR kCutChar = 0x18;
constexpr WCHAR kUndoChar = 0x1A;

void onChar(HWND hwnd, EditState* s, WCHAR c) {
    const bool multi = isMultiline(hwnd);
    switch (c) {
    case kSelectAllChar:
        setSelection(hwnd, s, 0, length(s));
        return;
    case kCopyChar:
        // Copy and select all work in a read-only control, which is why the general read-only
        // check comes after this switch; paste and undo check for themselves.
        copySelection(hwnd, s);
        return;
    case kPasteChar:
        paste(hwnd, s);
        return;
    case kCutChar:
        if (!isReadOnly(hwnd)) {
            copySelection(hwnd, s);
            clearSelection(hwnd, s);
        }
        return;
    case kUndoChar:
        undo(hwnd, s);
        return;
    default:
        break;
    }
    if (isReadOnly(hwnd))
        return;
    if (c == u'\b') {
        // With a selection Backspace removes just that; otherwise it removes the step before the
        // caret, and nothing at position 0.
        if (selMin(s) != selMax(s))
            clearSelection(hwnd, s);
        else if (s->caret > 0)
            replaceRange(hwnd, s, previousPos(s, s->caret), s->caret, std::u16string(), Change{});
        return;
    }
    // Both characters become the pair "\r\n", the one form that rebuildLines takes as a line
    // break. A single-line control ignores them.
    if (c == u'\r' || c == u'\n') {
        if (multi)
            replaceSelection(hwnd, s, u"\r\n");
        return;
    }
    if (c == u'\t') {
        if (multi)
            replaceSelection(hwnd, s, u"\t");
        return;
    }
    // The remaining control characters are dropped, so they do not enter the text as invisible
    // units.
    if (c < 0x20)
        return;
    const DWORD style = styleOf(hwnd);
    if ((style & ES_NUMBER) && (c < u'0' || c > u'9'))
        return;
    if ((style & ES_UPPERCASE) && c >= u'a' && c <= u'z')
        c = static_cast<WCHAR>(c - u'a' + u'A');
    else if ((style & ES_LOWERCASE) && c >= u'A' && c <= u'Z')
        c = static_cast<WCHAR>(c - u'A' + u'a');
    replaceSelection(hwnd, s, std::u16string(1, c));
}

// ---- scroll bars

ScrollBarPart verticalBar(HWND hwnd, EditState* s) {
    ScrollBarPart bar;
    bar.vertical = true;
    bar.rect = layoutOf(hwnd).vbar;
    // The vertical bar counts in lines, so its position can go straight to setFirstLine; the
    // horizontal bar counts in pixels.
    bar.total = lineCount(s);
    bar.page = visibleLines(hwnd, s);
    bar.pos = s->firstLine;
    return bar;
}

ScrollBarPart horizontalBar(HWND hwnd, EditState* s) {
    ScrollBarPart bar;
    bar.vertical = false;
    bar.rect = layoutOf(hwnd).hbar;
    bar.page = textWidth(hwnd);
    // Uses the same extra character as maxXOffset, so total minus page equals the largest offset.
    // The maximum with page covers a text that fits.
    bar.total = std::max(bar.page, widestLine(hwnd, s) + s->charWidth);
    bar.pos = s->xOffset;
    return bar;
}

// thumb is used by the two thumb codes only; setFirstLine clamps the result, so steps past either
// end are harmless.
void onVScroll(HWND hwnd, EditState* s, WORD code, int thumb) {
    const int page = visibleLines(hwnd, s);
    switch (code) {
    case SB_LINEUP:
        setFirstLine(hwnd, s, s->firstLine - 1);
        break;
    case SB_LINEDOWN:
        setFirstLine(hwnd, s, s->firstLine + 1);
        break;
    case SB_PAGEUP:
        setFirstLine(hwnd, s, s->firstLine - page);
        break;
    case SB_PAGEDOWN:
        setFirstLine(hwnd, s, s->firstLine + page);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        setFirstLine(hwnd, s, thumb);
        break;
    case SB_TOP:
        setFirstLine(hwnd, s, 0);
        break;
    case SB_BOTTOM:
        setFirstLine(hwnd, s, maxFirstLine(hwnd, s));
        break;
    default:
        break;
    }
}

void onHScroll(HWND hwnd, EditState* s, WORD code, int thumb) {
    const int page = textWidth(hwnd);
    // The right-going cases are limited by this value, as setXOffset itself bounds only the left
    // side.
    const int most = maxXOffset(hwnd, s);
    switch (code) {
    case SB_LINELEFT:
        setXOffset(hwnd, s, s->xOffset - s->charWidth);
        break;
    case SB_LINERIGHT:
        setXOffset(hwnd, s, std::min(most, s->xOffset + s->charWidth));
        break;
    case SB_PAGELEFT:
        setXOffset(hwnd, s, s->xOffset - page);
        break;
    case SB_PAGERIGHT:
        setXOffset(hwnd, s, std::min(most, s->xOffset + page));
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        setXOffset(hwnd, s, std::min(most, thumb));
        break;
    case SB_LEFT:
        setXOffset(hwnd, s, 0);
        break;
    case SB_RIGHT:
        setXOffset(hwnd, s, most);
        break;
    default:
        break;
    }
}

// A press on a scroll bar; true when the press was there.
bool pressScrollBar(HWND hwnd, EditState* s, POINT p) {
    for (bool vertical : {true, false}) {
        ScrollBarPart bar = vertical ? verticalBar(hwnd, s) : horizontalBar(hwnd, s);
        ScrollHit hit = bar.hitTest(p);
        // A bar that the style leaves out has an empty rectangle, which contains no point, so it
        // is skipped here.
        if (!PtInRect(&bar.rect, p))
            continue;
        // The vertical codes serve both directions, because Windows gives SB_LINEUP and
        // SB_LINELEFT, and the other pairs used here, the same values.
        auto scroll = [&](WORD code) {
            if (vertical)
                onVScroll(hwnd, s, code, 0);
            else
                onHScroll(hwnd, s, code, 0);
            // Must stay the last step: the parent may destroy the control here, and the callers
            // return without using the state again.
            notify(hwnd, vertical ? EN_VSCROLL : EN_HSCROLL);
        };
        switch (hit) {
        case ScrollHit::LineBack:
            scroll(SB_LINEUP);
            break;
        case ScrollHit::LineForward:
            scroll(SB_LINEDOWN);
            break;
        case ScrollHit::PageBack:
            scroll(SB_PAGEUP);
            break;
        case ScrollHit::PageForward:
            scroll(SB_PAGEDOWN);
            break;
        case ScrollHit::Thumb: {
            RECT th = bar.thumb();
            s->track = vertical ? Track::VerticalThumb : Track::HorizontalThumb;
            // A press at y = 45 on a thumb whose top is 40 gives 5. A drag to y = 65 then puts the
            // thumb's top at 60.
            s->thumbGrab = vertical ? static_cast<int>(p.y - th.top) : static_cast<int>(p.x - th.left);
            SetCapture(hwnd);
            break;
        }
        case ScrollHit::None:
            break;
        }
        // A press in the bar that hit none of its parts still counts as handled, so it does not
        // move the caret.
        return true;
    }
    return false;
}

// ---- stylus

void onButtonDown(HWND hwnd, EditState* s, POINT p, WPARAM keys) {
    if (GetFocus() != hwnd)
        SetFocus(hwnd);
    // SetFocus leads to EN_SETFOCUS, and the parent may destroy the control while handling it.
    if (!IsWindow(hwnd) || stateOf<EditState>(hwnd) != s)
        return;
    if (pressScrollBar(hwnd, s, p))
        return;
    const int pos = posFromPoint(hwnd, s, p);
    // Shift keeps the old anchor, so the press extends the selection; without it the press starts
    // a new one that the drag extends.
    setSelection(hwnd, s, (keys & MK_SHIFT) ? s->anchor : pos, pos);
    scrollCaret(hwnd, s);
    s->track = Track::Text;
    // With the capture, moves outside the control still arrive, which scrolling by dragging past
    // an edge needs.
    SetCapture(hwnd);
}

void onMouseMove(HWND hwnd, EditState* s, POINT p) {
    switch (s->track) {
    case Track::Text: {
        RECT r = layoutOf(hwnd).text;
        // Dragging past an edge scrolls the text under the stylus.
        if (p.y < r.top)
            setFirstLine(hwnd, s, s->firstLine - 1);
        else if (p.y >= r.bottom)
            setFirstLine(hwnd, s, s->firstLine + 1);
        const int pos = posFromPoint(hwnd, s, p);
        setSelection(hwnd, s, s->anchor, pos);
        scrollCaret(hwnd, s);
        break;
    }
    case Track::VerticalThumb: {
        ScrollBarPart bar = verticalBar(hwnd, s);
        onVScroll(hwnd, s, SB_THUMBTRACK,
                  bar.positionAt(static_cast<int>(p.y) - s->thumbGrab - bar.trough().top));
        break;
    }
    case Track::HorizontalThumb: {
        ScrollBarPart bar = horizontalBar(hwnd, s);
        onHScroll(hwnd, s, SB_THUMBTRACK,
                  bar.positionAt(static_cast<int>(p.x) - s->thumbGrab - bar.trough().left));
        break;
    }
    case Track::None:
        break;
    }
}

// ---- painting

void paintLines(HWND hwnd, EditState* s, HDC dc, const RECT& area) {
    // Kept because selected text changes the DC's colour, and the next line must start in the
    // normal one.
    const COLORREF textColour = GetTextColor(dc);
    // The selection is hidden without the focus unless ES_NOHIDESEL asks otherwise.
    const bool showSelection = s->focused || (styleOf(hwnd) & ES_NOHIDESEL);
    const int a = selMin(s), b = selMax(s);
    Measure m(hwnd, s);
    // One line more than the whole ones, for the line cut off at the bottom edge.
    const int last = std::min(lineCount(s), s->firstLine + visibleLines(hwnd, s) + 1);
    const int x0 = static_cast<int>(area.left) - s->xOffset;
    for (int line = s->firstLine; line < last; ++line) {
        const int y = static_cast<int>(area.top) + (line - s->firstLine) * s->lineHeight;
        const int start = lineStart(s, line), end = lineEnd(s, line);
        const WCHAR* p = s->text.data() + start;
        SetTextColor(dc, textColour);
        ExtTextOutW(dc, x0, y, 0, nullptr, p, static_cast<UINT>(end - start), nullptr);
        // The part of the selection on this line, without its line break. For a line from 10 to 20
        // and a selection from 15 to 40 it is 15 to 20; a line outside the selection gives from >=
        // to.
        const int from = std::max(a, start), to = std::min(b, end);
        if (showSelection && from < to) {
            const int xa = x0 + m.width(p, from - start);
            const int xb = x0 + m.width(p, to - start);
            RECT band{xa, y, xb, y + s->lineHeight};
            // The line has already been drawn in full; the band covers its selected part, which is
            // then drawn again in the highlight colour.
            FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
            SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
            ExtTextOutW(dc, xa, y, 0, nullptr, s->text.data() + from, static_cast<UINT>(to - from), nullptr);
        }
    }
    SetTextColor(dc, textColour);
    if (s->focused) {
        const int line = lineOf(s, s->caret);
        if (line >= s->firstLine && line < last) {
            const int x = x0 + m.width(s->text.data() + lineStart(s, line), s->caret - lineStart(s, line));
            const int y = static_cast<int>(area.top) + (line - s->firstLine) * s->lineHeight;
            // The caret is a bar one pixel wide drawn with the text, so it disappears through a
            // repaint when it moves or the focus goes.
            RECT caret{x, y, x + 1, y + s->lineHeight};
            FillRect(dc, &caret, GetSysColorBrush(COLOR_WINDOWTEXT));
        }
    }
}

void onPaint(HWND hwnd, EditState* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    if (!dc)
        return;
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    // Disabled and read-only controls ask for the static colours, so the parent can tell them from
    // editable ones.
    const UINT colourMessage = (!enabled || isReadOnly(hwnd)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
    HBRUSH back =
        controlColours(hwnd, dc, colourMessage, enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT, COLOR_WINDOW);
    Layout l = layoutOf(hwnd);
    RECT client;
    GetClientRect(hwnd, &client);
    // The area beside the bars, margins included. As WM_ERASEBKGND draws nothing, the paint itself
    // must cover it, and before the clip is narrowed to the text.
    RECT inner{client.left, client.top, IsRectEmpty(&l.vbar) ? client.right : l.vbar.left,
               IsRectEmpty(&l.hbar) ? client.bottom : l.hbar.top};
    FillRect(dc, &inner, back);
    // Saved so that the clip to the text area can be taken off again; the bars lie outside it and
    // would not show otherwise.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, l.text.left, l.text.top, l.text.right, l.text.bottom);
    HGDIOBJ old = SelectObject(dc, s->font ? s->font : defaultControlFont());
    SetBkMode(dc, TRANSPARENT);
    paintLines(hwnd, s, dc, l.text);
    if (old)
        SelectObject(dc, old);
    if (saved)
        RestoreDC(dc, saved);
    if (!IsRectEmpty(&l.vbar))
        drawScrollBar(dc, verticalBar(hwnd, s));
    if (!IsRectEmpty(&l.hbar))
        drawScrollBar(dc, horizontalBar(hwnd, s));
    if (!IsRectEmpty(&l.vbar) && !IsRectEmpty(&l.hbar)) {
        // The square between the ends of the two bars belongs to neither, so it is filled here.
        RECT corner{l.vbar.left, l.hbar.top, client.right, client.bottom};
        FillRect(dc, &corner, GetSysColorBrush(COLOR_BTNFACE));
    }
    EndPaint(hwnd, &ps);
}

// ---- the rest of the dispatch

void setFont(HWND hwnd, EditState* s, HFONT font, bool redraw) {
    s->font = font;
    s->lineHeight = lineHeightOf(hwnd, font);
    {
        HDC dc = GetDC(hwnd);
        if (dc) {
            HGDIOBJ old = SelectObject(dc, font ? font : defaultControlFont());
            // If the metrics cannot be read, the earlier width stays; it is positive from the
            // start.
            TEXTMETRICW tm{};
            if (GetTextMetricsW(dc, &tm) && tm.tmAveCharWidth > 0)
                s->charWidth = static_cast<int>(tm.tmAveCharWidth);
            if (old)
                SelectObject(dc, old);
            ReleaseDC(hwnd, dc);
        }
    }
    // Old widths do not fit the new font, and a new line height can change the largest first line.
    s->widestCache = -1;
    setFirstLine(hwnd, s, s->firstLine);
    if (redraw)
        InvalidateRect(hwnd, nullptr, TRUE);
}

// Either pointer may be null. A selection from 3 to 10 answers with 3 in the low word and 10 in
// the high word.
LRESULT getSel(const EditState* s, WPARAM wParam, LPARAM lParam) {
    if (auto* start = reinterpret_cast<DWORD*>(wParam))
        *start = static_cast<DWORD>(selMin(s));
    if (auto* end = reinterpret_cast<DWORD*>(lParam))
        *end = static_cast<DWORD>(selMax(s));
    // Positions past what a word holds are given through the pointers only, as on the platform.
    if (selMax(s) > 0xFFFF)
        return -1;
    return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(selMin(s)), static_cast<WORD>(selMax(s))));
}

void setSel(HWND hwnd, EditState* s, WPARAM wParam, LPARAM lParam) {
    // The value is cut to 32 bits first, so -1 is recognised whether or not the caller extended
    // its sign to 64 bits.
    const auto start = static_cast<int>(static_cast<INT_PTR>(static_cast<int>(wParam)));
    const auto end = static_cast<int>(lParam);
    if (start == -1) {
        // -1 as the start drops the selection and leaves the caret where it is.
        setSelection(hwnd, s, s->caret, s->caret);
        return;
    }
    // A negative or too large end means the end of the text, so 0 and -1 select everything.
    const int to = (end < 0 || end > length(s)) ? length(s) : end;
    // start becomes the anchor and the end the caret, even when start is the larger. The view
    // stays put; EM_SCROLLCARET moves it.
    setSelection(hwnd, s, std::min(std::max(start, 0), length(s)), to);
}

// A negative argument means the caret's line. Numbers past the last line are passed through, so
// the caller must check them before using lineStart.
int lineArg(const EditState* s, WPARAM wParam) {
    const int v = static_cast<int>(wParam);
    return v < 0 ? lineOf(s, s->caret) : v;
}

// ControlProc calls setFont through the derived type, so the version here hides the default, which
// would keep the font without measuring it.
struct EditControl : ControlProc<EditControl, EditState> {
    static void setFont(HWND hwnd, EditState& s, HFONT font, bool redraw) {
        // The qualification is needed: inside this struct the plain name finds the member itself,
        // not the free function.
        comctl::setFont(hwnd, &s, font, redraw);
    }
    static LRESULT handle(HWND hwnd, EditState* s, UINT msg, WPARAM wParam, LPARAM lParam);
};

LRESULT EditControl::handle(HWND hwnd, EditState* s, UINT msg, WPARAM wParam, LPARAM lParam) {
    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    switch (msg) {
    case WM_CREATE: {
        auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // The window has no font yet, so the default one is measured before the first text is laid
        // out.
        comctl::setFont(hwnd, s, nullptr, false);
        // The name can be a resource number instead of a pointer, and reading that as text would
        // fail.
        if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName))
            setText(hwnd, s, cs->lpszName, false);
        return 0;
    }
    case WM_PAINT:
        onPaint(hwnd, s);
        return 0;
    case WM_SIZE:
        // A taller control shows more lines, which can lower the largest first line.
        setFirstLine(hwnd, s, s->firstLine);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_SETFOCUS:
        s->focused = true;
        InvalidateRect(hwnd, nullptr, FALSE);
        // The flag and the repaint come first, because the parent may destroy the control in this
        // call.
        notify(hwnd, EN_SETFOCUS);
        return 0;
    case WM_KILLFOCUS:
        s->focused = false;
        InvalidateRect(hwnd, nullptr, FALSE);
        notify(hwnd, EN_KILLFOCUS);
        return 0;
    case WM_ENABLE:
        InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_SETTEXT:
        setText(hwnd, s, reinterpret_cast<const WCHAR*>(lParam), !isMultiline(hwnd));
        return TRUE;
    case WM_GETTEXT:
        return copyForGetText(s->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return length(s);
    case WM_GETDLGCODE:
        // In a dialog, DLGC_WANTALLKEYS lets Enter and Tab reach a multi-line control instead of
        // moving the focus or pressing the default button.
        return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (isMultiline(hwnd) ? DLGC_WANTALLKEYS : 0);
    case WM_KEYDOWN:
        onKeyDown(hwnd, s, static_cast<UINT>(wParam));
        return 0;
    case WM_CHAR:
        onChar(hwnd, s, static_cast<WCHAR>(wParam));
        return 0;
    case WM_LBUTTONDOWN:
        onButtonDown(hwnd, s, at, wParam);
        return 0;
    case WM_MOUSEMOVE:
        onMouseMove(hwnd, s, at);
        return 0;
    case WM_LBUTTONUP:
        if (s->track != Track::None) {
            // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED to this same window.
            s->track = Track::None;
            ReleaseCapture();
        }
        return 0;
    case WM_CAPTURECHANGED:
        // The capture can also be taken away by another window; without this later moves would go
        // on with the drag.
        s->track = Track::None;
        return 0;
    case WM_VSCROLL:
        onVScroll(hwnd, s, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_HSCROLL:
        onHScroll(hwnd, s, LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_CUT:
        // Tested before copying, since clearSelection alone would leave a read-only control's text
        // on the clipboard.
        if (!isReadOnly(hwnd)) {
            copySelection(hwnd, s);
            clearSelection(hwnd, s);
        }
        return 0;
    case WM_COPY:
        copySelection(hwnd, s);
        return 0;
    case WM_PASTE:
        paste(hwnd, s);
        return 0;
    case WM_CLEAR:
        clearSelection(hwnd, s);
        return 0;
    case WM_UNDO:
    case EM_UNDO:
        return undo(hwnd, s);
    case EM_GETSEL:
        return getSel(s, wParam, lParam);
    case EM_SETSEL:
        setSel(hwnd, s, wParam, lParam);
        return 0;
    case EM_GETRECT:
        if (auto* r = reinterpret_cast<RECT*>(lParam))
            *r = layoutOf(hwnd).text;
        return 0;
    case EM_LINESCROLL:
        if (!isMultiline(hwnd))
            return FALSE;
        // wParam counts average characters and lParam lines, both signed. The right side is
        // limited here and the left side in setXOffset.
        setXOffset(hwnd, s,
                   std::min(maxXOffset(hwnd, s), s->xOffset + static_cast<int>(wParam) * s->charWidth));
        setFirstLine(hwnd, s, s->firstLine + static_cast<int>(lParam));
        return TRUE;
    case EM_SCROLLCARET:
        scrollCaret(hwnd, s);
        return TRUE;
    case EM_GETMODIFY:
        return s->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
        s->modified = wParam != 0;
        return 0;
    case EM_GETLINECOUNT:
        return lineCount(s);
    case EM_LINEINDEX: {
        const int line = lineArg(s, wParam);
        // A line past the end answers -1, which also keeps lineStart from reading outside the
        // array.
        return line < lineCount(s) ? lineStart(s, line) : -1;
    }
    case EM_LINELENGTH: {
        const int v = static_cast<int>(wParam);
        if (v < 0)
            return 0;
        const int line = lineOf(s, std::min(v, length(s)));
        return lineEnd(s, line) - lineStart(s, line);
    }
    case EM_LINEFROMCHAR: {
        const int v = static_cast<int>(wParam);
        // A negative position asks for the line where the selection starts; one past the end
        // counts as the end.
        return lineOf(s, v < 0 ? selMin(s) : std::min(v, length(s)));
    }
    case EM_REPLACESEL:
        replaceSelection(hwnd, s,
                         lParam ? std::u16string(reinterpret_cast<const WCHAR*>(lParam)) : std::u16string(),
                         Change{wParam != 0, true, true});
        return 0;
    case EM_LIMITTEXT:
        // Zero asks for the largest limit of the control's kind. A text already longer than the
        // new limit is kept; the limit is applied to later insertions.
        s->limit = wParam ? static_cast<long long>(static_cast<DWORD>(wParam))
                          : (isMultiline(hwnd) ? 0xFFFFFFFFLL : 0x7FFFFFFELL);
        return 0;
    case EM_GETLIMITTEXT:
        return static_cast<LRESULT>(s->limit);
    case EM_CANUNDO:
        return s->canUndo ? TRUE : FALSE;
    case EM_EMPTYUNDOBUFFER:
        emptyUndo(s);
        return 0;
    case EM_GETFIRSTVISIBLELINE:
        if (isMultiline(hwnd))
            return s->firstLine;
        // A single-line control answers with the first visible character instead, taken as the
        // boundary nearest to the scroll offset.
        return posInLineAtX(hwnd, s, 0, s->xOffset);
    case EM_SETREADONLY: {
        const DWORD style = styleOf(hwnd);
        // The style bit is the sole record of the read-only state, which isReadOnly reads. The
        // repaint is needed because the colours depend on it.
        SetWindowLongW(hwnd, GWL_STYLE,
                       static_cast<LONG>(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
        InvalidateRect(hwnd, nullptr, TRUE);
        return TRUE;
    }
    default:
        return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

void dumpEdit(HWND hwnd, port::user::DumpWriter& out) {
    out.beginObject();
    // Without a state, before WM_NCCREATE or after WM_NCDESTROY, the object is still opened and
    // closed, so the dump stays well formed.
    if (auto* s = stateOf<EditState>(hwnd)) {
        out.member("text", std::u16string_view(s->text));
        out.key("selection");
        out.beginArray();
        out.value(selMin(s));
        out.value(selMax(s));
        out.endArray();
        out.member("caret", s->caret);
        out.member("readOnly", isReadOnly(hwnd));
        out.member("firstLine", s->firstLine);
    }
    out.endObject();
}

} // namespace

bool registerEditClass() {
    // The procedure is the shared one from ControlProc, which makes and frees the state and calls
    // handle for the rest.
    return registerControlClass(WC_EDIT, EditControl::proc, dumpEdit);
}

} // namespace port::comctl
