// The list view control ("SysListView32"): its styles, messages, item and column records, notifications and
// the class registration. listview.cpp lists what the control implements.
#pragma once

#include "os/comctl/commctrl_defs.h"
#include "os/kernel/types.h"

// Fixes the numbers and record layouts that a list view and its callers exchange through window
// messages. A caller registers the class, creates a window of this name and sends it LVM_
// messages, several of which carry a pointer to a record such as LVITEMW or LVCOLUMNW. The mask in
// those two records says which of their fields count. News goes the other way as LVN_ codes in
// records that begin with an NMHDR. Values and field order are a binary contract between both
// sides, so neither can change alone.
inline constexpr const WCHAR* WC_LISTVIEW = u"SysListView32";

// ---- styles
constexpr DWORD LVS_ICON = 0x0000;
constexpr DWORD LVS_REPORT = 0x0001;
constexpr DWORD LVS_SMALLICON = 0x0002;
constexpr DWORD LVS_LIST = 0x0003;
// The views are numbers in a two-bit field, not flags: LVS_LIST (3) holds the bits of both
// LVS_REPORT (1) and LVS_SMALLICON (2). Compare style & LVS_TYPEMASK with a view; a bare style &
// LVS_REPORT also matches a list.
constexpr DWORD LVS_TYPEMASK = 0x0003;
constexpr DWORD LVS_SINGLESEL = 0x0004;
constexpr DWORD LVS_SHOWSELALWAYS = 0x0008;
constexpr DWORD LVS_NOLABELWRAP = 0x0080;
constexpr DWORD LVS_AUTOARRANGE = 0x0100;
constexpr DWORD LVS_NOSCROLL = 0x2000;
constexpr DWORD LVS_ALIGNTOP = 0x0000;
constexpr DWORD LVS_ALIGNLEFT = 0x0800;
// LVS_ALIGNTOP is 0, so it can be recognised only by comparing the masked field with it, not by
// testing for a bit.
constexpr DWORD LVS_ALIGNMASK = 0x0C00;
constexpr DWORD LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_NOSORTHEADER = 0x8000;

// ---- messages
constexpr UINT LVM_FIRST = 0x1000;
constexpr UINT LVM_GETBKCOLOR = LVM_FIRST + 0;
constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1;
constexpr UINT LVM_GETIMAGELIST = LVM_FIRST + 2;
constexpr UINT LVM_SETIMAGELIST = LVM_FIRST + 3;
constexpr UINT LVM_GETITEMCOUNT = LVM_FIRST + 4;
constexpr UINT LVM_DELETEITEM = LVM_FIRST + 8;
constexpr UINT LVM_DELETEALLITEMS = LVM_FIRST + 9;
constexpr UINT LVM_GETNEXTITEM = LVM_FIRST + 12;
constexpr UINT LVM_GETITEMRECT = LVM_FIRST + 14;
constexpr UINT LVM_HITTEST = LVM_FIRST + 18;
constexpr UINT LVM_ENSUREVISIBLE = LVM_FIRST + 19;
constexpr UINT LVM_ARRANGE = LVM_FIRST + 22;
constexpr UINT LVM_GETCOLUMNWIDTH = LVM_FIRST + 29;
constexpr UINT LVM_SETCOLUMNWIDTH = LVM_FIRST + 30;
constexpr UINT LVM_GETTEXTCOLOR = LVM_FIRST + 35;
constexpr UINT LVM_SETTEXTCOLOR = LVM_FIRST + 36;
constexpr UINT LVM_GETTEXTBKCOLOR = LVM_FIRST + 37;
constexpr UINT LVM_SETTEXTBKCOLOR = LVM_FIRST + 38;
constexpr UINT LVM_GETTOPINDEX = LVM_FIRST + 39;
constexpr UINT LVM_SETITEMSTATE = LVM_FIRST + 43;
constexpr UINT LVM_GETITEMSTATE = LVM_FIRST + 44;
constexpr UINT LVM_GETSELECTEDCOUNT = LVM_FIRST + 50;
constexpr UINT LVM_GETITEMW = LVM_FIRST + 75;
constexpr UINT LVM_SETITEMW = LVM_FIRST + 76;
constexpr UINT LVM_INSERTITEMW = LVM_FIRST + 77;
constexpr UINT LVM_GETCOLUMNW = LVM_FIRST + 95;
constexpr UINT LVM_INSERTCOLUMNW = LVM_FIRST + 97;

// LVM_SETIMAGELIST and LVM_GETIMAGELIST
constexpr int LVSIL_NORMAL = 0;
constexpr int LVSIL_SMALL = 1;
constexpr int LVSIL_STATE = 2;

// LVM_GETNEXTITEM
constexpr UINT LVNI_ALL = 0x0000;
constexpr UINT LVNI_FOCUSED = 0x0001;
constexpr UINT LVNI_SELECTED = 0x0002;
constexpr UINT LVNI_ABOVE = 0x0100;
constexpr UINT LVNI_BELOW = 0x0200;
constexpr UINT LVNI_TOLEFT = 0x0400;
constexpr UINT LVNI_TORIGHT = 0x0800;

// LVM_GETITEMRECT
constexpr LONG LVIR_BOUNDS = 0;
// The LVIR_ codes are LONG because the caller passes one in the left field of the same RECT that
// receives the answer.
constexpr LONG LVIR_ICON = 1;
constexpr LONG LVIR_LABEL = 2;
constexpr LONG LVIR_SELECTBOUNDS = 3;

// LVM_ARRANGE
constexpr WPARAM LVA_DEFAULT = 0x0000;
constexpr WPARAM LVA_ALIGNLEFT = 0x0001;
constexpr WPARAM LVA_ALIGNTOP = 0x0002;

// LVM_SETCOLUMNWIDTH
constexpr int LVSCW_AUTOSIZE = -1;
// Both automatic widths are negative, which keeps them apart from widths in pixels.
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;

// ---- items
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIF_IMAGE = 0x0002;
constexpr UINT LVIF_PARAM = 0x0004;
constexpr UINT LVIF_STATE = 0x0008;

constexpr UINT LVIS_FOCUSED = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVIS_CUT = 0x0004;
constexpr UINT LVIS_DROPHILITED = 0x0008;

// One item or subitem, for setting and for getting. The LVIF_ bits in mask select the fields that
// take part, so a field whose bit is clear need not be filled in.
struct LVITEMW {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    // Selects the LVIS_ bits of state that are meant: state 0 with stateMask LVIS_SELECTED
    // deselects and leaves the focus bit alone.
    UINT stateMask;
    LPWSTR pszText;
    // Size of the pszText buffer in characters, not bytes; it matters when text is fetched.
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
};
using LPLVITEMW = LVITEMW*;

// ---- columns
constexpr UINT LVCF_FMT = 0x0001;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
constexpr UINT LVCF_SUBITEM = 0x0008;

constexpr int LVCFMT_LEFT = 0x0000;
constexpr int LVCFMT_RIGHT = 0x0001;
constexpr int LVCFMT_CENTER = 0x0002;
// Covers the three alignments as one field, since LVCFMT_LEFT is 0 and has no bit to test.
constexpr int LVCFMT_JUSTIFYMASK = 0x0003;

// One column, with the same mask scheme as LVITEMW but its own LVCF_ bits; the two sets differ, as
// text is 0x0001 there and 0x0004 here.
struct LVCOLUMNW {
    UINT mask;
    int fmt;
    int cx;
    LPWSTR pszText;
    int cchTextMax;
    int iSubItem;
};
using LPLVCOLUMNW = LVCOLUMNW*;

// ---- hit testing
constexpr UINT LVHT_NOWHERE = 0x0001;
constexpr UINT LVHT_ONITEMICON = 0x0002;
constexpr UINT LVHT_ONITEMLABEL = 0x0004;
constexpr UINT LVHT_ONITEMSTATEICON = 0x0008;
constexpr UINT LVHT_ONITEM = LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON;
// Has the same value as LVHT_ONITEMSTATEICON, so this bit alone does not tell the two results
// apart.
constexpr UINT LVHT_ABOVE = 0x0008;
constexpr UINT LVHT_BELOW = 0x0010;

// The caller fills in pt, in client coordinates; the other fields carry the result.
struct LVHITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem;
    int iSubItem;
};

// ---- notifications
constexpr UINT LVN_ITEMCHANGING = LVN_FIRST - 0;
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1;
constexpr UINT LVN_INSERTITEM = LVN_FIRST - 2;
constexpr UINT LVN_DELETEITEM = LVN_FIRST - 3;
constexpr UINT LVN_DELETEALLITEMS = LVN_FIRST - 4;
constexpr UINT LVN_KEYDOWN = LVN_FIRST - 55;

// The NMHDR comes first so that a WM_NOTIFY handler can read the code through an NMHDR pointer and
// then cast to the full record.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};

// Repeats the fields of NMLISTVIEW in the same order and adds uKeyFlags at the end; keep the
// shared part in step.
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
    UINT uKeyFlags;
};

struct NMLVKEYDOWN {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
};

struct NMLVCUSTOMDRAW {
    NMCUSTOMDRAW nmcd;
    COLORREF clrText;
    COLORREF clrTextBk;
    int iSubItem;
};

namespace port::comctl {

// Registers the "SysListView32" class (once; later calls succeed without doing anything) and its dump
// content. False when the class cannot be registered.
bool registerListViewClass();

} // namespace port::comctl
