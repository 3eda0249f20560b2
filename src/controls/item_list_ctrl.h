// ItemListCtrl: an owner-drawn child window that shows a vertical list of rows of individual heights for a
// stylus screen. The content is dragged and flicked (KineticScroller), a short tap on a row selects and
// activates it, and the up and down keys move the focus highlight. Every change of focus, selection and
// activation becomes an ItemNotify that goes first to the owner's preNotify hook and then, as WM_NOTIFY, to
// the parent window.
//
// Messages handled, in this order, before the scroller's: WM_PAINT (double-buffered through a back buffer
// kept between paints), WM_SIZE (content size, then on to the scroller), WM_ERASEBKGND (1: painting covers
// every pixel), WM_LBUTTONDOWN (press, then on to the scroller), WM_LBUTTONUP (a tap is taken here, anything
// else goes on to the scroller), WM_DESTROY (removeAllItems, then on), WM_KEYUP (VK_DOWN, VK_UP, VK_RETURN),
// WM_GETDLGCODE (DLGC_WANTARROWS, so that a list inside a dialog keeps its arrow keys).
//
// Owners specialise it through three hooks (drawRow, preNotify, stepFocus) and may add their own messages in
// front: ItemListImpl<T> runs T's map (which ends by chaining ui::ChainBase<ItemListCtrl>) and registers the
// window class that T names.
//
// Geometry reads the running sums of the row heights, kept from the last change of the rows: a flick frame at
// the bottom of a list of 100,000 rows would otherwise walk them all twice. A row's height is fixed once the
// row is in the list (every row kind sets it in its constructor); the sums give exactly what walking the
// heights from the start gives.
#pragma once

#include "controls/kinetic_scroller.h"
#include "controls/list_item.h"
#include "os/gdi/gdi.h"
#include "os/kernel/types.h"
#include "os/user/dialog.h"
#include "os/user/user.h"
#include "ui/message_map.h"
#include "ui/window.h"

#include <string>
#include <vector>

namespace controls {

// Child, visible, clipping its siblings and its children.
constexpr DWORD kListStyle = 0x56000000;
// A tap is a release within this many milliseconds of the press, on the row that was pressed.
constexpr DWORD kTapTime = 200;

class ItemListCtrl : public ui::CWindowImplRoot {
public:
    ItemListCtrl();
    ~ItemListCtrl() override;

    // The window class, "ItemListCtrl" unless a specialisation names its own.
    static ui::WindowClassInfo GetWndClassInfo();
    virtual ui::WindowClassInfo windowClass() const { return GetWndClassInfo(); }

    HWND Create(HWND parent, const RECT& rect, LPCWSTR name = nullptr, DWORD style = kListStyle,
                DWORD exStyle = 0, HMENU menuOrId = nullptr, LPVOID param = nullptr);

    // ---- rows and geometry
    // Takes the row (its owner becomes this list) and appends it; neither repaints nor touches the content
    // size: a bulk load calls refreshContentSize and repaints afterwards.
    void addItem(ListItem* row);
    // Empties the selection, deletes the rows that the list owns, clears the focus, scrolls back to the top
    // and hides the indicator. Sends no notification.
    void removeAllItems();
    // Puts `row` at `index` (0 ... count) / takes the row at `index` out (deleting it only when the list owns
    // it); both then refresh the content height and the vertical indicator. The focus, active, pressed and
    // selection indices move with their rows, so no row is left highlighted under an index that now names
    // another; a removed row loses them without a notification.
    void insertItem(ListItem* row, int index);
    void removeItemAt(int index);
    int itemCount() const { return static_cast<int>(rows_.size()); }
    bool isValidIndex(int i) const { return i >= 0 && i < static_cast<int>(rows_.size()); }
    ListItem* itemAt(int i) const { return isValidIndex(i) ? rows_[static_cast<std::size_t>(i)] : nullptr; }
    // The index of `row` among the rows, -1 when it is not there.
    int indexOf(const ListItem* row) const;
    // Sum of the heights of rows 0 ... i-1.
    int itemTop(int i) const;
    int totalHeight() const { return itemTop(itemCount()); }
    // The first row whose bottom edge is at or below content coordinate `y`; -1 beyond the last row.
    int indexAtY(int y) const;
    // The row's full-width rectangle in client coordinates.
    RECT itemRect(int i) const;
    // Content height := totalHeight, then both indicators.
    void refreshContentSize();
    void invalidateItem(int i, bool updateNow);

    // ---- focus, selection, activation
    void setFocusItem(int i);
    void selectItem(int i);
    void activateItem(int i, bool on);
    // Scrolls, in steps of dpY(8) with a repaint after each, until row i lies fully inside the client area
    // (a row taller than the view is aligned by the edge on the side it came from).
    void ensureVisible(int i);

    int focusIndex() const { return focus_; }
    int activeIndex() const { return active_; }
    int pressedIndex() const { return pressed_; }
    const std::vector<int>& selection() const { return selection_; }
    KineticScroller& scroller() { return scroller_; }
    const KineticScroller& scroller() const { return scroller_; }

    // ---- the owner's hooks
    // Paints one row into the back buffer; the default lets the row draw itself.
    virtual void drawRow(HDC dc, int index, const RECT& rect);
    // Sees every notification before the parent does.
    virtual void preNotify(ItemNotify& record);
    // The row that up (-1) or down (+1) moves to from a valid `current`; the default clamps.
    virtual int stepFocus(int current, int delta);
    // The clamp rule: current + delta when valid, else the nearer end.
    int clampStep(int current, int delta) const;

    // ---- messages
    LRESULT OnPaint(HDC);
    LRESULT OnSize(UINT type, SIZE size);
    LRESULT OnEraseBackground(HDC) { return 1; }
    LRESULT OnLButtonDown(UINT keys, POINT p);
    LRESULT OnLButtonUp(UINT keys, POINT p);
    LRESULT OnDestroy();
    LRESULT OnKeyUp(UINT vk, UINT repeat, UINT flags);
    LRESULT OnGetDlgCode(LPMSG) { return DLGC_WANTARROWS; }

    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

protected:
    // Builds the record, gives it to preNotify, then sends it to the parent.
    void notify(int code, int index, int state);
    // Drops every row from the array, deleting those the list owns.
    void clearRows();
    // No row is active any more (without a notification).
    void forgetActive() { active_ = -1; }

    bool singleSelection_ = true;

private:
    void paint(HDC windowDC, const RECT& update);
    // The running sums, made again after a change of the rows.
    const std::vector<long long>& tops() const;
    void rowsChanged() { topsValid_ = false; }
    // One step of ensureVisible's animation.
    void scrollStep(int y);

    std::vector<ListItem*> rows_;
    // tops_[i] is the sum of the heights of rows 0 ... i-1, for i = 0 ... count.
    mutable std::vector<long long> tops_;
    mutable bool topsValid_ = false;
    // False when some row has a negative height: the sums then do not grow, and indexAtY walks them.
    mutable bool topsAscending_ = true;
    std::vector<int> selection_;
    int pressed_ = -1;
    // The scroll offset when the stylus went down: a stroke that moved the content is a drag or a flick,
    // never a tap.
    int pressOffsetY_ = 0;
    int active_ = -1;
    int focus_ = -1;
    HBITMAP backBuffer_ = nullptr;
    SIZE backBufferSize_{0, 0};
    KineticScroller scroller_;

public:
    using Map = ui::MessageMap<
        ItemListCtrl, ui::OnMessage<WM_PAINT, &ItemListCtrl::OnPaint>,
        ui::OnMessage<WM_SIZE, &ItemListCtrl::OnSize>,
        ui::OnMessage<WM_ERASEBKGND, &ItemListCtrl::OnEraseBackground>,
        ui::OnMessage<WM_LBUTTONDOWN, &ItemListCtrl::OnLButtonDown>,
        ui::OnMessage<WM_LBUTTONUP, &ItemListCtrl::OnLButtonUp>,
        ui::OnMessage<WM_DESTROY, &ItemListCtrl::OnDestroy>, ui::OnMessage<WM_KEYUP, &ItemListCtrl::OnKeyUp>,
        ui::OnMessage<WM_GETDLGCODE, &ItemListCtrl::OnGetDlgCode>, ui::ChainMember<&ItemListCtrl::scroller_>>;
};

// A specialisation with its own window class and message map: T declares `using Map = ui::MessageMap<T,
// ..., ui::ChainBase<controls::ItemListCtrl>>` and may declare `static ui::WindowClassInfo
// GetWndClassInfo()`.
template <class T> class ItemListImpl : public ItemListCtrl {
public:
    ui::WindowClassInfo windowClass() const override { return T::GetWndClassInfo(); }
    bool ProcessWindowMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
        return ui::processMap(static_cast<T&>(*this), hwnd, msg, wParam, lParam, result);
    }
};

} // namespace controls
