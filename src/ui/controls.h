// Thin wrappers of the platform's controls, by class name: each one is a CWindow with typed senders of the
// control's messages and nothing else (the controls themselves are the port's, os/comctl/). The results are
// the controls' own (CB_ERR, -1, FALSE, null items) and, for a bad window, what SendMessageW gives: 0.
#pragma once

#include "os/comctl/combobox.h"
#include "os/comctl/commctrl_defs.h"
#include "os/comctl/edit.h"
#include "os/comctl/listview.h"
#include "os/comctl/static.h"
#include "os/comctl/treeview.h"
#include "ui/window.h"

namespace ui {

// The push button's messages, as the dialog manager uses them.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
// Takes no parameters, unlike BM_SETCHECK, whose wParam is one of the BST_ values below.
constexpr UINT BM_CLICK = 0x00F5;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;

class CStatic : public CWindow {
public:
    using CWindow::CWindow;
    static LPCWSTR GetWndClassName() { return WC_STATIC; }
    // Returns the icon that the control showed before, or null, so that the caller can still
    // dispose of it.
    HICON SetIcon(HICON icon) const {
        return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(icon)));
    }
    HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
};

class CButton : public CWindow {
public:
    using CWindow::CWindow;
    static LPCWSTR GetWndClassName() { return u"BUTTON"; }
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int state) const { SendMessage(BM_SETCHECK, static_cast<WPARAM>(state)); }
    void Click() const { SendMessage(BM_CLICK); }
};

class CEdit : public CWindow {
public:
    using CWindow::CWindow;
    static LPCWSTR GetWndClassName() { return WC_EDIT; }
    // Selects from `start` up to but not including `end`: 2 and 5 select three characters.
    // EM_SETSEL alone does not scroll, so the caret is brought into view by a second message
    // unless `noScroll` is set.
    void SetSel(int start, int end, BOOL noScroll = FALSE) const {
        SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end);
        if (!noScroll)
            SendMessage(EM_SCROLLCARET);
    }
    // An end of -1 stands for the end of the text. The default `noScroll` applies, so the view may
    // scroll to the caret.
    void SetSelAll() const { SetSel(0, -1); }
    // Packs the start into the low word and the end into the high word: 0x00050002 is a selection
    // from 2 to 5. Positions above 65535 do not fit this form.
    DWORD GetSel() const { return static_cast<DWORD>(SendMessage(EM_GETSEL)); }
    // With nothing selected, the text is inserted at the caret. By default the replacement cannot
    // be undone; pass TRUE to let Undo() take it back.
    void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE) const {
        SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
    }
    void ScrollCaret() const { SendMessage(EM_SCROLLCARET); }
    BOOL CanUndo() const { return static_cast<BOOL>(SendMessage(EM_CANUNDO)); }
    BOOL Undo() const { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
    void SetReadOnly(BOOL readOnly = TRUE) const {
        SendMessage(EM_SETREADONLY, static_cast<WPARAM>(readOnly));
    }
    int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
    void Cut() const { SendMessage(WM_CUT); }
    void Copy() const { SendMessage(WM_COPY); }
    void Paste() const { SendMessage(WM_PASTE); }
    // Deletes the selection without touching the clipboard, unlike Cut().
    void Clear() const { SendMessage(WM_CLEAR); }
};

class CComboBox : public CWindow {
public:
    using CWindow::CWindow;
    static LPCWSTR GetWndClassName() { return WC_COMBOBOX; }
    void ResetContent() const { SendMessage(CB_RESETCONTENT); }
    // Reserves memory for `count` more items with `bytes` of text altogether, which speeds up a
    // long run of AddString calls. It adds no items.
    int InitStorage(int count, UINT bytes) const {
        return static_cast<int>(SendMessage(CB_INITSTORAGE, static_cast<WPARAM>(count), bytes));
    }
    int AddString(LPCWSTR text) const {
        return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    }
    int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
    int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
    // An index of -1 clears the selection and returns CB_ERR even though it worked. The parent
    // gets no CBN_SELCHANGE for a change made this way, so the caller must react to it itself.
    int SetCurSel(int index) const {
        return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index)));
    }
    // A failure gives CB_ERR converted to DWORD_PTR, that is, all bits set. Item data of that same
    // value cannot be told from an error.
    DWORD_PTR GetItemData(int index) const {
        return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, static_cast<WPARAM>(index)));
    }
    int SetItemData(int index, DWORD_PTR data) const {
        return static_cast<int>(
            SendMessage(CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data)));
    }
};

class CListViewCtrl : public CWindow {
public:
    using CWindow::CWindow;
    static LPCWSTR GetWndClassName() { return WC_LISTVIEW; }
    // Replaces the view-type bits of the style.
    void SetViewType(DWORD type) const {
        ::SetWindowLongW(m_hWnd, GWL_STYLE,
                         static_cast<LONG>((GetStyle() & ~LVS_TYPEMASK) | (type & LVS_TYPEMASK)));
    }
    // `which` is one of the LVSIL_ values and picks the list to replace; the result is the list
    // previously set for it, or null.
    HIMAGELIST SetImageList(HIMAGELIST list, int which) const {
        return reinterpret_cast<HIMAGELIST>(
            SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(which), reinterpret_cast<LPARAM>(list)));
    }
    int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
    int InsertItem(const LVITEMW* item) const {
        return static_cast<int>(SendMessage(LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(item)));
    }
    // Returns the index that the item really got, which can differ from `index`, for example in a
    // sorted list or when `index` is past the end. Use the result for later calls.
    int InsertItem(int index, LPCWSTR text, int image, LPARAM data) const {
        LVITEMW item{};
        // The control reads only the fields named in the mask, so a field added below needs its
        // flag here too.
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = index;
        // The cast only satisfies the structure's type, which also serves for reading; an
        // insertion does not write to the text.
        item.pszText = const_cast<LPWSTR>(text);
        item.iImage = image;
        item.lParam = data;
        return InsertItem(&item);
    }
    BOOL GetItem(LVITEMW* item) const {
        return static_cast<BOOL>(SendMessage(LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(item)));
    }
    BOOL SetItem(const LVITEMW* item) const {
        return static_cast<BOOL>(SendMessage(LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(item)));
    }
    // The item's data, or 0 when it cannot be read.
    LPARAM GetItemData(int index) const {
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = index;
        // Stored data of 0 looks the same as a failure here; use GetItem() where the difference
        // matters.
        return GetItem(&item) ? item.lParam : 0;
    }
    // `mask` names the bits to change and `state` gives their new values. State 0 with mask
    // LVIS_SELECTED deselects the item and leaves its focus alone. An index of -1 applies the
    // change to all items.
    BOOL SetItemState(int index, UINT state, UINT mask) const {
        LVITEMW item{};
        item.state = state;
        item.stateMask = mask;
        return static_cast<BOOL>(
            SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item)));
    }
    UINT GetItemState(int index, UINT mask) const {
        return static_cast<UINT>(SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(index), mask));
    }
    // The search leaves out `start` itself, so -1 begins at the first item and passing each result
    // back in walks the matches until -1 comes back.
    int GetNextItem(int start, UINT flags) const {
        return static_cast<int>(SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(start),
                                            MAKELPARAM(static_cast<WORD>(flags), 0)));
    }
    // `code` is LVIR_BOUNDS, LVIR_ICON or LVIR_LABEL.
    BOOL GetItemRect(int index, LPRECT rect, LONG code) const {
        if (!rect)
            return FALSE;
        // The message takes its code in the rectangle's left field and overwrites it with the
        // answer, so this must precede the send. Ignore the rectangle when the result is FALSE.
        rect->left = code;
        return static_cast<BOOL>(
            SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect)));
    }
    // With `partialOk` set, an item that is already partly visible does not cause scrolling.
    BOOL EnsureVisible(int index, BOOL partialOk) const {
        return static_cast<BOOL>(SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(index), partialOk));
    }
    int InsertColumn(int index, const LVCOLUMNW* column) const {
        return static_cast<int>(
            SendMessage(LVM_INSERTCOLUMNW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(column)));
    }
    BOOL SetColumnWidth(int column, int width) const {
        return static_cast<BOOL>(SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(column), width));
    }
    BOOL DeleteAllItems() const { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
    COLORREF SetBkColor(COLORREF c) const {
        return static_cast<COLORREF>(SendMessage(LVM_SETBKCOLOR, 0, static_cast<LPARAM>(c)));
    }
    COLORREF SetTextBkColor(COLORREF c) const {
        return static_cast<COLORREF>(SendMessage(LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(c)));
    }
};

class CTreeViewCtrl : public CWindow {
public:
    using CWindow::CWindow;
    static LPCWSTR GetWndClassName() { return WC_TREEVIEW; }
    HTREEITEM InsertItem(const TVINSERTSTRUCTW* insert) const {
        return reinterpret_cast<HTREEITEM>(SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(insert)));
    }
    // A text item last under `parent` (TVI_ROOT for the top level).
    HTREEITEM InsertItem(LPCWSTR text, HTREEITEM parent, HTREEITEM after = TVI_LAST) const {
        TVINSERTSTRUCTW insert{};
        insert.hParent = parent;
        insert.hInsertAfter = after;
        // Only the text is handed over, so the item carries no image or data of its own.
        insert.item.mask = TVIF_TEXT;
        insert.item.pszText = const_cast<LPWSTR>(text);
        return InsertItem(&insert);
    }
    BOOL DeleteAllItems() const {
        // TVI_ROOT in place of an item deletes the whole tree, and item handles kept by the caller
        // become invalid.
        return static_cast<BOOL>(SendMessage(TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
    }
    // An item without children does not expand, so insert the children first.
    BOOL Expand(HTREEITEM item, UINT code = TVE_EXPAND) const {
        return static_cast<BOOL>(SendMessage(TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
    }
    // The walking calls below go through here. Start at GetRootItem(), go down with GetChildItem()
    // and across with GetNextSiblingItem(); null ends each level.
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const {
        return reinterpret_cast<HTREEITEM>(
            SendMessage(TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
    }
    // TVGN_ROOT needs no starting item, hence the null. The result is the first top-level item,
    // and the others are its siblings.
    HTREEITEM GetRootItem() const { return GetNextItem(nullptr, TVGN_ROOT); }
    HTREEITEM GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
    UINT GetCount() const { return static_cast<UINT>(SendMessage(TVM_GETCOUNT)); }
};

} // namespace ui
