// The drawing calls that the program makes: device contexts, GDI objects, bitmaps, drawing, fonts, text,
// icons, rectangles, system colours and device capabilities.
//
// Implemented: CreateCompatibleDC, DeleteDC, SaveDC, RestoreDC, SelectObject, GetCurrentObject,
// GetStockObject, DeleteObject, GetObjectW, GetObjectType; CreateDIBSection (32-bit BI_RGB, BI_BITFIELDS and
// BI_ALPHABITFIELDS with the standard masks, 16-bit RGB 565 through bit-field masks, top-down and bottom-up),
// CreateCompatibleBitmap, CreateBitmap (1, 16 and 32 bits), GetDIBits (32 and 16 bits), SetDIBits; CreatePen
// (PS_SOLID, PS_DASH, PS_NULL), CreateSolidBrush, GetSysColorBrush; FillRect, Rectangle, RoundRect, Ellipse,
// Polyline, MoveToEx, LineTo, DrawFocusRect, SetPixel, GetPixel, PatBlt, GradientFill (rectangle modes),
// AlphaBlend, BitBlt, StretchBlt, TransparentBlt; IntersectClipRect, ExcludeClipRect, GetClipBox,
// SetViewportOrgEx, GetViewportOrgEx, OffsetViewportOrgEx; CreateFontIndirectW, GetTextMetricsW,
// GetTextFaceW, DrawTextW, ExtTextOutW, GetTextExtentPoint32W, GetTextExtentExPointW, SetTextColor,
// GetTextColor, SetBkMode, GetBkMode, SetBkColor, GetBkColor; CreateIconIndirect, GetIconInfo, DrawIconEx,
// DestroyIcon; GetDeviceCaps, GetSysColor; SetRect, SetRectEmpty, CopyRect, IsRectEmpty, EqualRect, PtInRect,
// OffsetRect, InflateRect, IntersectRect, UnionRect, SubtractRect.
//
// Device bitmaps (compatible bitmaps of the screen, CreateBitmap with 16 bits) are RGB 565, as the device's
// display is: they keep a 32-bit store that holds only 565 colours, so every read shows 565 precision.
#pragma once

#include "os/kernel/types.h"

// --- Objects
// -------------------------------------------------------------------------------------------------

constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_REGION = 8;
constexpr DWORD OBJ_MEMDC = 10;

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
inline const HGDIOBJ HGDI_ERROR = reinterpret_cast<HGDIOBJ>(static_cast<std::intptr_t>(-1));
constexpr int GDI_ERROR = -1;

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_NULL = 5;

constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};

HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// 0 on failure, else the new save level (1, 2, ...).
int SaveDC(HDC dc);
// A negative level counts back from the current one (-1 is the last save).
BOOL RestoreDC(HDC dc, int savedDC);
// The previously selected object; null (HGDI_ERROR for regions) on failure. Selecting a bitmap into a DC that
// is not a memory DC, a bitmap already selected into another DC, or a bitmap whose format the DC cannot take
// fails.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
HGDIOBJ GetStockObject(int index);
// Stock objects are never deleted (the call succeeds and leaves them usable); an object that is selected into
// a DC (or kept by a saved DC state) is refused with FALSE.
BOOL DeleteObject(HGDIOBJ object);
// Copies the object's description (BITMAP or DIBSECTION, LOGPEN, LOGBRUSH, LOGFONTW); with a null buffer,
// returns the size that it needs.
int GetObjectW(HGDIOBJ object, int size, LPVOID buffer);
DWORD GetObjectType(HGDIOBJ object);

// --- Bitmaps
// -------------------------------------------------------------------------------------------------

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr DWORD BI_ALPHABITFIELDS = 6;
constexpr UINT DIB_RGB_COLORS = 0;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
// The header, followed for bit-field compressions by three (BI_BITFIELDS) or four (BI_ALPHABITFIELDS) DWORD
// masks that overlay bmiColors and the memory after it (a version 4 or 5 header holds them at the same
// place).
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

// A bitmap whose pixels the caller reaches through `bits`. 32-bit formats take BI_RGB, or bit fields with
// red 0x00FF0000, green 0x0000FF00, blue 0x000000FF (and alpha 0xFF000000); 16-bit takes the RGB 565 masks
// 0xF800, 0x07E0, 0x001F. A negative height makes the rows run top-down. `dc` and `section` are ignored.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
// A bitmap in the format of the bitmap selected into `dc` (a memory DC) or in the device's 565 format (a
// screen DC or null). A memory DC's initial bitmap is the 1 x 1 monochrome stock bitmap, so a bitmap
// compatible with a fresh memory DC is monochrome, as on the platform.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// 1, 16 (RGB 565) or 32 bits per pixel; rows of `bits` are WORD-aligned. Null bits leave the bitmap black.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// Reads `lines` rows from `start` (counted from the bottom for a positive biHeight) in the 32-bit or 16-bit
// (565) format of `info`. With null bits it fills in the header and returns the height. The bitmap must not
// be selected into a DC on the platform; here it may.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, BITMAPINFO* info, UINT usage);
// Writes `lines` scan lines from `start` of the image described by `info` (1, 4 or 8 bits with a colour
// table; 16 bits as 555 or bit fields; 24 or 32 bits) into the bitmap, converted to its format. Returns the
// lines written.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
              UINT usage);

// --- Pens, brushes, drawing
// ------------------------------------------------------------------------------------

HPEN CreatePen(int style, int width, COLORREF colour);
HBRUSH CreateSolidBrush(COLORREF colour);
// A brush of the system colour; it belongs to the system and is never deleted.
HBRUSH GetSysColorBrush(int index);

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Outline with the selected pen, inside with the selected brush; the figure covers left..right-1 and
// top..bottom-1, one pixel less each way with the null pen.
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
// The corners are the quarters of the ellipse that Ellipse draws in a width x height box.
BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
BOOL MoveToEx(HDC dc, int x, int y, LPPOINT previous);
// Bresenham line from the current position; the end point itself is not drawn.
BOOL LineTo(HDC dc, int x, int y);
BOOL Polyline(HDC dc, const POINT* points, int count);
// Inverts every other pixel of the rectangle's outline; drawing it twice restores the pixels.
BOOL DrawFocusRect(HDC dc, const RECT* rect);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
COLORREF GetPixel(HDC dc, int x, int y);

// Raster operations.
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);
// Parts of the source rectangle outside the source bitmap are not copied.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop);
// Copies the source pixels that differ from `transparent`, stretching with nearest neighbours.
BOOL TransparentBlt(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc,
                    int hSrc, UINT transparent);

using COLOR16 = USHORT;
struct TRIVERTEX {
    LONG x;
    LONG y;
    COLOR16 Red;
    COLOR16 Green;
    COLOR16 Blue;
    COLOR16 Alpha;
};
struct GRADIENT_RECT {
    ULONG UpperLeft;
    ULONG LowerRight;
};
constexpr ULONG GRADIENT_FILL_RECT_H = 0;
constexpr ULONG GRADIENT_FILL_RECT_V = 1;
constexpr ULONG GRADIENT_FILL_TRIANGLE = 2;
// Rectangle modes: the first row (column) has the colour of the upper-left vertex exactly, the last row
// (column) that of the lower-right vertex exactly, rows between are interpolated. Triangles are not offered.
BOOL GradientFill(HDC dc, TRIVERTEX* vertices, ULONG vertexCount, void* mesh, ULONG meshCount, ULONG mode);

struct BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
};
constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;
// Source-over. With constant alpha a each channel becomes round((s x a + d x (255 - a)) / 255), so black at
// 128 over white gives 127 (0x7F7F7F) and white at 128 over black 128. With AC_SRC_ALPHA the source is
// premultiplied: s' = round(s x a / 255) for every channel including alpha, then d = s' + round(d x (255 -
// alpha') / 255). The source rectangle must lie inside the source bitmap.
BOOL AlphaBlend(HDC dest, int x, int y, int width, int height, HDC src, int xSrc, int ySrc, int wSrc,
                int hSrc, BLENDFUNCTION blend);

// --- Clipping and coordinates
// ----------------------------------------------------------------------------------

constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_ERROR = ERROR;

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
int GetClipBox(HDC dc, LPRECT rect);
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous);
BOOL GetViewportOrgEx(HDC dc, LPPOINT origin);
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous);

// --- Fonts and text
// --------------------------------------------------------------------------------------------

constexpr int LF_FACESIZE = 32;
struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_THIN = 100;
constexpr LONG FW_LIGHT = 300;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;
constexpr LONG FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;
constexpr BYTE DRAFT_QUALITY = 1;
constexpr BYTE PROOF_QUALITY = 2;
constexpr BYTE NONANTIALIASED_QUALITY = 3;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr BYTE CLEARTYPE_QUALITY = 5;
constexpr BYTE CLEARTYPE_COMPAT_QUALITY = 6;
constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;

// Width, escapement and orientation are kept in the description but not applied.
// Faces are matched with the machine's fonts: "Tahoma", "MS Shell Dlg" and the other sans faces of the
// device become the machine's sans face. A negative height is the character (em) height in pixels, a positive
// one the cell height, 0 the default size.
HFONT CreateFontIndirectW(const LOGFONTW* font);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
int GetTextFaceW(HDC dc, int count, LPWSTR face);

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

constexpr UINT DT_TOP = 0x0;
constexpr UINT DT_LEFT = 0x0;
constexpr UINT DT_CENTER = 0x1;
constexpr UINT DT_RIGHT = 0x2;
constexpr UINT DT_VCENTER = 0x4;
constexpr UINT DT_BOTTOM = 0x8;
constexpr UINT DT_WORDBREAK = 0x10;
constexpr UINT DT_SINGLELINE = 0x20;
constexpr UINT DT_EXPANDTABS = 0x40;
constexpr UINT DT_NOCLIP = 0x100;
constexpr UINT DT_EXTERNALLEADING = 0x200;
constexpr UINT DT_CALCRECT = 0x400;
constexpr UINT DT_NOPREFIX = 0x800;
constexpr UINT DT_INTERNAL = 0x1000;
constexpr UINT DT_EDITCONTROL = 0x2000;
constexpr UINT DT_END_ELLIPSIS = 0x8000;
constexpr UINT DT_HIDEPREFIX = 0x100000;
constexpr UINT DT_PREFIXONLY = 0x200000;

// Lines break at "\r\n", "\r" and "\n" unless DT_SINGLELINE; DT_VCENTER and DT_BOTTOM apply to single lines
// only. "&x" underlines x and "&&" is one "&" unless DT_NOPREFIX. DT_END_ELLIPSIS shortens each line that is
// too wide so that it ends with "..." and fits. Returns the text's height (with DT_VCENTER or DT_BOTTOM the
// offset from the rectangle's top to the text's bottom), 0 on failure.
int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);

constexpr UINT ETO_OPAQUE = 0x2;
constexpr UINT ETO_CLIPPED = 0x4;
// Text whose cell's top-left corner is (x, y); `dx` gives each unit's advance when not null.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
// `fit` receives how many units fit in `maxExtent` (when not null), `dx` the extent after each unit.
BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, INT* fit, INT* dx, SIZE* size);

// --- Icons
// -----------------------------------------------------------------------------------------------------

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
constexpr UINT DI_MASK = 0x1;
constexpr UINT DI_IMAGE = 0x2;
constexpr UINT DI_NORMAL = 0x3;
constexpr UINT DI_DEFAULTSIZE = 0x8;

// Copies the bitmaps. A 32-bit colour bitmap with any non-zero alpha is drawn with that (straight) alpha;
// otherwise the mask decides: mask 1 keeps the screen, XORed with the colour. Without a colour bitmap the
// mask is twice as high, AND mask above XOR mask.
HICON CreateIconIndirect(ICONINFO* info);
// New bitmaps that the caller deletes.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
// Width or height 0 draws at the icon's own size.
BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker,
                UINT flags);
BOOL DestroyIcon(HICON icon);

// --- Device and system colours
// ---------------------------------------------------------------------------------

constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int RASTERCAPS = 38;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int DT_RASDISPLAY = 1;
constexpr int RC_BITBLT = 1;
constexpr int RC_STRETCHBLT = 0x800;
int GetDeviceCaps(HDC dc, int index);

constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_STATIC = 25;
constexpr int COLOR_STATICTEXT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_BTNHILIGHT = COLOR_BTNHIGHLIGHT;
// The device's indices may carry this flag; it is ignored.
constexpr int SYS_COLOR_INDEX_FLAG = 0x40000000;
// 0 for an unknown index.
DWORD GetSysColor(int index);

// --- Rectangles
// ------------------------------------------------------------------------------------------------

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rect);
BOOL CopyRect(LPRECT dest, const RECT* src);
BOOL IsRectEmpty(const RECT* rect);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL OffsetRect(LPRECT rect, int dx, int dy);
BOOL InflateRect(LPRECT rect, int dx, int dy);
// An empty intersection or union gives the empty rectangle (0, 0, 0, 0) and FALSE.
BOOL IntersectRect(LPRECT dest, const RECT* a, const RECT* b);
BOOL UnionRect(LPRECT dest, const RECT* a, const RECT* b);
BOOL SubtractRect(LPRECT dest, const RECT* a, const RECT* b);
