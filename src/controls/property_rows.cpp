/*
 * Paints the rows of a property list and runs the in-place editor of its text rows. A row finds
 * its list through its owner and takes the fonts, label width and indicator inset from it, so
 * without a list only the white background is drawn. Focus drives a text row: onFocus asks the
 * list to activate or deactivate the row, and onActivate then opens or closes the editor. While
 * the editor is open it holds the current text, and closeEditor copies that back into `value`
 * before the window goes. A header row has no editor; its activation flips the group through the
 * list's expand.
 */
#include "controls/property_rows.h"

#include "controls/property_list_ctrl.h"
#include "os/backend/screen.h"
#include "os/comctl/edit.h"
#include "os/shell/sip.h"
#include "os/user/describe.h"
#include "os/user/user.h"
#include "ui/dc.h"

#include <vector>

namespace controls {

namespace {

constexpr COLORREF kGreyText = RGB(127, 127, 127);
constexpr COLORREF kUnderline = RGB(192, 192, 192);
constexpr COLORREF kBoxOutline = RGB(192, 192, 192);
constexpr COLORREF kGroupText = RGB(0, 0, 128);
constexpr COLORREF kGroupDisabledText = RGB(128, 128, 128);
constexpr COLORREF kGroupLine = RGB(128, 128, 128);

void fillWhite(HDC dc, const RECT& rect) {
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

// Draws `text` in `font`, in `colour` for this call only.
void drawText(HDC dc, std::u16string_view text, RECT rect, HFONT font, COLORREF colour, UINT format) {
    ui::CSelectGuard selected(dc, font);
    const COLORREF oldColour = SetTextColor(dc, colour);
    const int oldMode = SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text.data(), static_cast<int>(text.size()), &rect, format);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColour);
}

// A solid line of `width` pixels in `colour` from (x0, y0) to (x1, y1), the end point left out.
void line(HDC dc, int width, COLORREF colour, int x0, int y0, int x1, int y1) {
    // The pen is declared before the guard, so the guard is destroyed first and the pen is no
    // longer selected when it is deleted.
    ui::CPen pen(CreatePen(PS_SOLID, width, colour));
    ui::CSelectGuard selected(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// The width of the pen selected into `dc`, as the pen describes itself.
int currentPenWidth(HDC dc) {
    LOGPEN pen{};
    // GetObjectW returns the number of bytes it stored, so anything but a whole LOGPEN counts as a
    // failure and gives a width of 1.
    if (GetObjectW(GetCurrentObject(dc, OBJ_PEN), sizeof(pen), &pen) != static_cast<int>(sizeof(pen)))
        return 1;
    return pen.lopnWidth.x;
}

} // namespace

// ---- PropertyRow

PropertyRow::PropertyRow() {
    height = port::dpY(20);
    ownedByList = false;
    state = kRowEnabled;
}

PropertyListCtrl* PropertyRow::list() const {
    // Null both without an owner and when the owner is another kind of list, which is why callers
    // test the result.
    return dynamic_cast<PropertyListCtrl*>(owner);
}

void PropertyRow::drawCaption(HDC dc, const RECT& rect) {
    fillWhite(dc, rect);
    PropertyListCtrl* l = list();
    if (!l)
        return;
    // The caption is right-aligned and stops short of the value. With a label width of 100 and no
    // scaling it ends at 96, while the value starts at 104.
    const RECT r{rect.left, rect.top, rect.left + l->labelWidth() - port::dpX(4), rect.bottom - port::dpY(3)};
    drawText(dc, captionWithColon, r, l->labelFont(), enabled() ? GetTextColor(dc) : kGreyText,
             DT_SINGLELINE | DT_BOTTOM | DT_RIGHT);
}

void PropertyRow::draw(HDC dc, int, const RECT& rect) {
    drawCaption(dc, rect);
}

int PropertyRow::hitTest(int, const RECT&, POINT) {
    return 1;
}

bool PropertyRow::onSelect(bool, int) {
    return true;
}

bool PropertyRow::onActivate(bool, int) {
    return true;
}

// Header rows inherit this, and the repaint draws or removes their focus frame. Text rows override
// it.
bool PropertyRow::onFocus(bool, int index) {
    if (PropertyListCtrl* l = list())
        l->invalidateItem(index, true);
    return true;
}

void PropertyRow::describe(port::user::DumpWriter& out) const {
    out.member("caption", caption);
    out.member("enabled", enabled());
    out.member("readOnly", (editStyle & kReadOnlyEditStyle) != 0);
}

// ---- PropertyGroupRow

void PropertyGroupRow::draw(HDC dc, int, const RECT& rect) {
    fillWhite(dc, rect);
    PropertyListCtrl* l = list();
    if (!l)
        return;
    const int h = rect.bottom - rect.top;
    const int x0 = rect.left + port::dpX(4);
    // Centres the box of 9 in the row, one unit low: with a height of 20 and no scaling, (20 - 9)
    // / 2 + 1 puts its top at 6.
    const int y0 = rect.top + (h - port::dpY(9)) / 2 + port::dpY(1);
    {
        ui::CPen outline(CreatePen(PS_SOLID, port::dpX(1), kBoxOutline));
        ui::CBrush fill(CreateSolidBrush(enabled() ? RGB(255, 255, 255) : kBoxOutline));
        ui::CSelectGuard pen(dc, outline);
        ui::CSelectGuard brush(dc, fill);
        // Read after the pen is selected, because the width comes from the pen in the DC. Half of
        // it is taken off each side to keep a thick outline inside the box: 0 for a width of 1, 1
        // for a width of 2.
        const int half = currentPenWidth(dc) / 2;
        Rectangle(dc, x0 + half, y0 + half, x0 + port::dpX(9) - half, y0 + port::dpY(9) - half);
    }
    {
        ui::CPen black(CreatePen(PS_SOLID, port::dpX(1), RGB(0, 0, 0)));
        ui::CSelectGuard pen(dc, black);
        const int half = currentPenWidth(dc) / 2;
        MoveToEx(dc, x0 + port::dpX(2), y0 + port::dpY(4) + half, nullptr);
        LineTo(dc, x0 + port::dpX(7), y0 + port::dpY(4) + half);
        // The horizontal stroke alone is a minus; a collapsed group gets the vertical one too,
        // making a plus.
        if (!expanded) {
            MoveToEx(dc, x0 + port::dpX(4) + half, y0 + port::dpY(2), nullptr);
            LineTo(dc, x0 + port::dpX(4) + half, y0 + port::dpY(7));
        }
    }
    const RECT captionRect{rect.left + port::dpX(20), rect.top + port::dpY(4), rect.right, rect.bottom};
    drawText(dc, caption, captionRect, l->groupFont(), enabled() ? kGroupText : kGroupDisabledText,
             DT_SINGLELINE);
    line(dc, port::dpY(1), kGroupLine, rect.left + port::dpX(20), rect.bottom - port::dpY(1), rect.right,
         rect.bottom - port::dpY(1));
    if (state & kRowFocused) {
        const RECT focus{rect.left + port::dpX(20), rect.top, rect.right - l->indicatorInset(),
                         rect.bottom - port::dpY(1)};
        // DrawFocusRect inverts what is there, so a second call would erase the frame. The white
        // fill at the top of draw gives it a fresh background each time.
        DrawFocusRect(dc, &focus);
    }
}

bool PropertyGroupRow::onActivate(bool on, int index) {
    // Only gaining the activation toggles; losing it must leave the group as it is.
    if (on)
        if (PropertyListCtrl* l = list())
            l->expand(this, !expanded, index);
    return true;
}

bool PropertyGroupRow::onSelect(bool, int) {
    return true;
}

void PropertyGroupRow::describe(port::user::DumpWriter& out) const {
    PropertyRow::describe(out);
    out.member("expanded", expanded);
    out.member("members", static_cast<int>(members.size()));
}

// ---- TextPropertyRow

TextPropertyRow::~TextPropertyRow() {
    // The editor is a child of the list's window and may have been destroyed with it, leaving a
    // stale handle. Its text is not saved here, unlike in closeEditor.
    if (editor && IsWindow(editor))
        DestroyWindow(editor);
}

void TextPropertyRow::draw(HDC dc, int index, const RECT& rect) {
    drawCaption(dc, rect);
    PropertyListCtrl* l = list();
    if (!l)
        return;
    const int valueLeft = rect.left + l->labelWidth() + port::dpX(4);
    // The active row leaves its value out, since the editor shows it in the same place.
    if (l->activeIndex() != index) {
        const RECT r{valueLeft, rect.top + port::dpY(3), rect.right, rect.bottom};
        drawText(dc, value, r, l->valueFont(), enabled() ? GetTextColor(dc) : kGreyText, DT_SINGLELINE);
    }
    line(dc, 1, kUnderline, valueLeft, rect.bottom - 1, rect.right, rect.bottom - 1);
}

bool TextPropertyRow::onSelect(bool, int) {
    return true;
}

bool TextPropertyRow::onActivate(bool on, int index) {
    if (on)
        return openEditor(index);
    closeEditor();
    return true;
}

bool TextPropertyRow::onFocus(bool on, int index) {
    if (PropertyListCtrl* l = list())
        l->activateItem(index, on);
    return true;
}

bool TextPropertyRow::openEditor(int index) {
    PropertyListCtrl* l = list();
    if (!l || !l->IsWindow())
        return false;
    // One editor per row: a second activation without a deactivation between replaces the first.
    closeEditor();
    // The editor starts at the same left and top as the painted value, so the text does not jump.
    // Unscaled, a row from 40 to 60 gives an editor from 43 to 59, which leaves the underline
    // visible.
    RECT r = l->itemRect(index);
    r.top += port::dpY(3);
    r.bottom -= port::dpY(1);
    r.left += l->labelWidth() + port::dpX(4);
    r.right -= l->indicatorInset();
    // `editStyle` is read only here, so a change made while the editor is open takes effect at the
    // next opening.
    editor = CreateWindowExW(
        0, u"EDIT", u"", editStyle | 0x56000000, r.left, r.top, r.right - r.left, r.bottom - r.top, l->m_hWnd,
        reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(kEditorId)), nullptr, nullptr);
    // `editor` is null after a failure, so a later closeEditor does nothing and `value` is kept.
    if (!editor)
        return false;
    SendMessageW(editor, WM_SETFONT, reinterpret_cast<WPARAM>(l->valueFont()), TRUE);
    SetWindowTextW(editor, value.c_str());
    SetFocus(editor);
    // Selects everything, which works only once the text has been set.
    SendMessageW(editor, EM_SETSEL, 0, -1);
    if (editStyle & kReadOnlyEditStyle)
        SetFocus(GetParent(editor));
    else
        SHSipPreference(editor, SIP_UP);
    return true;
}

void TextPropertyRow::closeEditor() {
    if (!editor)
        return;
    HWND window = editor;
    // Cleared before the calls below, which send messages at once: a nested closeEditor then finds
    // null and returns instead of destroying the window twice.
    editor = nullptr;
    if (!IsWindow(window))
        return;
    SHSipPreference(window, SIP_DOWN);
    const int length = GetWindowTextLengthW(window);
    // One more than the length, for the terminating NUL: "abc" needs 4 units, and n comes back as
    // 3. An empty editor gives n = 0 and empties `value`.
    std::vector<WCHAR> text(static_cast<std::size_t>(length > 0 ? length : 0) + 1);
    const int n = GetWindowTextW(window, text.data(), length + 1);
    value.assign(text.data(), static_cast<std::size_t>(n > 0 ? n : 0));
    // The keys stay with the list rather than with no window at all.
    HWND parent = GetParent(window);
    if (GetFocus() == window && parent)
        SetFocus(parent);
    DestroyWindow(window);
}

void TextPropertyRow::describe(port::user::DumpWriter& out) const {
    PropertyRow::describe(out);
    out.member("value", value);
    out.member("editing", editor != nullptr && IsWindow(editor) != FALSE);
}

} // namespace controls
