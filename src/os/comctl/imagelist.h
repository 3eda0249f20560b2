// Image lists: rows of same-sized images with their masks, drawn normally, transparently, as a mask or
// blended with the selection colour.
//
// Implemented: ImageList_Create (ILC_COLOR, ILC_COLOR4/8/16/24/32, ILC_COLORDDB, ILC_MASK; initial size and
// growth), ImageList_Destroy, ImageList_Add, ImageList_AddMasked, ImageList_ReplaceIcon, ImageList_AddIcon,
// ImageList_Remove, ImageList_GetImageCount, ImageList_GetIconSize, ImageList_SetBkColor,
// ImageList_GetBkColor, ImageList_Draw and ImageList_DrawEx (ILD_NORMAL, ILD_TRANSPARENT, ILD_MASK,
// ILD_IMAGE, ILD_BLEND25, ILD_BLEND50, ILD_SELECTED, ILD_FOCUS).
//
// A bitmap wider than the list's image width is a strip: it is cut into as many images as whole widths fit,
// left to right. Images are kept as 32-bit pixels with premultiplied alpha: a masked image is opaque where
// the mask is clear and fully transparent where it is set, and a 32-bit source with any alpha keeps its own
// alpha (its transparent colour is then not used, so that opaque pixels of that colour stay).The transparent
// colour of a bitmap of 16 bits or fewer is compared at the RGB 565 precision that the bitmap keeps, so a key
// that the caller names in full 8-bit colour still finds its pixels. Drawing goes through AlphaBlend, so
// partly transparent pixels blend with what is under them.
//
// ILD_NORMAL draws over the list's background colour; with CLR_NONE (the default) that is the same as
// ILD_TRANSPARENT, as on the platform. HIMAGELIST handles are checked: a stale handle or a bad index fails
// (FALSE, -1 or 0 as each call says) and changes nothing.
#pragma once

#include "os/comctl/commctrl_defs.h"
#include "os/kernel/types.h"

constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR = 0x0000;
constexpr UINT ILC_COLORDDB = 0x00FE;
constexpr UINT ILC_COLOR4 = 0x0004;
constexpr UINT ILC_COLOR8 = 0x0008;
constexpr UINT ILC_COLOR16 = 0x0010;
constexpr UINT ILC_COLOR24 = 0x0018;
constexpr UINT ILC_COLOR32 = 0x0020;

constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;
constexpr UINT ILD_BLEND25 = 0x0002;
constexpr UINT ILD_FOCUS = ILD_BLEND25;
constexpr UINT ILD_BLEND50 = 0x0004;
constexpr UINT ILD_SELECTED = ILD_BLEND50;
constexpr UINT ILD_BLEND = ILD_BLEND50;
constexpr UINT ILD_MASK = 0x0010;
constexpr UINT ILD_IMAGE = 0x0020;

// Null for a width or height below 1.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// The index of the first image added, or -1. `mask` (a monochrome bitmap, set bits transparent) is used
// when the list has ILC_MASK; without one the images are opaque.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// Pixels of `maskColour` become transparent (in a list with ILC_MASK).
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF maskColour);
// `index` -1 appends; returns the image's index or -1.
int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon);
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) {
    return ImageList_ReplaceIcon(list, -1, icon);
}
// `index` -1 removes every image.
BOOL ImageList_Remove(HIMAGELIST list, int index);
// 0 for a bad handle.
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Returns the previous colour, CLR_NONE for a bad handle.
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF colour);
COLORREF ImageList_GetBkColor(HIMAGELIST list);

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
// `width` and `height` 0 draw the whole image, smaller ones its top-left part. `background` replaces the
// list's background colour for ILD_NORMAL (CLR_DEFAULT keeps it); `foreground` is the blend colour
// (CLR_DEFAULT: COLOR_HIGHLIGHT).
BOOL ImageList_DrawEx(HIMAGELIST list, int index, HDC dc, int x, int y, int width, int height,
                      COLORREF background, COLORREF foreground, UINT style);
