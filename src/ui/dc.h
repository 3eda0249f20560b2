// Device-context wrappers: CDC (owning: a memory DC that it deletes) and CDCHandle (non-owning) with typed
// drawing calls; CPaintDC (BeginPaint/EndPaint), CClientDC and CWindowDC (GetDC or GetWindowDC/ReleaseDC);
// CMemoryDC, a memory DC over a rectangle of another DC that is copied back when it goes out of scope; and
// CSelectGuard, which selects an object into a DC and puts the previous one back on every path.
#pragma once

#include "os/gdi/gdi.h"
#include "os/user/user.h"
#include "ui/gdi_objects.h"

#include <utility>

namespace ui {

template <bool Owned> class CDCT {
public:
    HDC m_hDC = nullptr;

    CDCT(HDC dc = nullptr) : m_hDC(dc) {}
    ~CDCT() {
        if constexpr (Owned) {
            if (m_hDC)
                ::DeleteDC(m_hDC);
        }
    }
    CDCT(const CDCT& other)
    requires(!Owned) : m_hDC(other.m_hDC) {}
    CDCT(CDCT&& other) noexcept : m_hDC(std::exchange(other.m_hDC, nullptr)) {}
    CDCT& operator=(CDCT&& other) noexcept {
        if (this != &other)
            Attach(std::exchange(other.m_hDC, nullptr));
        return *this;
    }

    operator HDC() const { return m_hDC; }
    bool IsNull() const { return m_hDC == nullptr; }
    void Attach(HDC dc) {
        if constexpr (Owned) {
            if (m_hDC && m_hDC != dc)
                ::DeleteDC(m_hDC);
        }
        m_hDC = dc;
    }
    HDC Detach() { return std::exchange(m_hDC, nullptr); }

    HDC CreateCompatibleDC(HDC dc = nullptr) {
        Attach(::CreateCompatibleDC(dc));
        return m_hDC;
    }

    HGDIOBJ SelectObject(HGDIOBJ object) const { return ::SelectObject(m_hDC, object); }
    HBITMAP SelectBitmap(HBITMAP bitmap) const { return static_cast<HBITMAP>(::SelectObject(m_hDC, bitmap)); }
    HBRUSH SelectBrush(HBRUSH brush) const { return static_cast<HBRUSH>(::SelectObject(m_hDC, brush)); }
    HPEN SelectPen(HPEN pen) const { return static_cast<HPEN>(::SelectObject(m_hDC, pen)); }
    HFONT SelectFont(HFONT font) const { return static_cast<HFONT>(::SelectObject(m_hDC, font)); }

    int SaveDC() const { return ::SaveDC(m_hDC); }
    BOOL RestoreDC(int saved) const { return ::RestoreDC(m_hDC, saved); }

    int FillRect(const RECT& r, HBRUSH brush) const { return ::FillRect(m_hDC, &r, brush); }
    // Fills with a colour without a brush object of the caller's.
    void FillSolidRect(const RECT& r, COLORREF colour) const {
        COLORREF old = ::SetBkColor(m_hDC, colour);
        ::ExtTextOutW(m_hDC, 0, 0, ETO_OPAQUE, &r, nullptr, 0, nullptr);
        ::SetBkColor(m_hDC, old);
    }
    BOOL Rectangle(const RECT& r) const { return ::Rectangle(m_hDC, r.left, r.top, r.right, r.bottom); }
    BOOL MoveTo(int x, int y) const { return ::MoveToEx(m_hDC, x, y, nullptr); }
    BOOL LineTo(int x, int y) const { return ::LineTo(m_hDC, x, y); }
    COLORREF SetPixel(int x, int y, COLORREF c) const { return ::SetPixel(m_hDC, x, y, c); }
    COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
    BOOL BitBlt(int x, int y, int width, int height, HDC src, int xSrc, int ySrc, DWORD rop) const {
        return ::BitBlt(m_hDC, x, y, width, height, src, xSrc, ySrc, rop);
    }
    BOOL PatBlt(int x, int y, int width, int height, DWORD rop) const {
        return ::PatBlt(m_hDC, x, y, width, height, rop);
    }

    COLORREF SetTextColor(COLORREF c) const { return ::SetTextColor(m_hDC, c); }
    COLORREF SetBkColor(COLORREF c) const { return ::SetBkColor(m_hDC, c); }
    int SetBkMode(int mode) const { return ::SetBkMode(m_hDC, mode); }
    int DrawText(LPCWSTR text, int count, LPRECT rect, UINT format) const {
        return ::DrawTextW(m_hDC, text, count, rect, format);
    }
    BOOL ExtTextOut(int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count) const {
        return ::ExtTextOutW(m_hDC, x, y, options, rect, text, count, nullptr);
    }
    BOOL GetTextExtent(LPCWSTR text, int count, SIZE* size) const {
        return ::GetTextExtentPoint32W(m_hDC, text, count, size);
    }
    BOOL GetTextMetrics(TEXTMETRICW* tm) const { return ::GetTextMetricsW(m_hDC, tm); }
    BOOL SetViewportOrg(int x, int y, LPPOINT previous = nullptr) const {
        return ::SetViewportOrgEx(m_hDC, x, y, previous);
    }
    int GetClipBox(LPRECT r) const { return ::GetClipBox(m_hDC, r); }
    int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }
};

using CDC = CDCT<true>;
using CDCHandle = CDCT<false>;

class CPaintDC : public CDCHandle {
public:
    HWND m_hWnd;
    PAINTSTRUCT m_ps{};

    explicit CPaintDC(HWND hwnd) : m_hWnd(hwnd) { m_hDC = ::BeginPaint(hwnd, &m_ps); }
    ~CPaintDC() {
        if (m_hDC)
            ::EndPaint(m_hWnd, &m_ps);
        m_hDC = nullptr;
    }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
};

// A DC from GetDC (CClientDC) or GetWindowDC (CWindowDC), released with ReleaseDC.
template <HDC (*Get)(HWND)> class CReleasedDC : public CDCHandle {
public:
    HWND m_hWnd;

    explicit CReleasedDC(HWND hwnd) : m_hWnd(hwnd) { m_hDC = Get(hwnd); }
    ~CReleasedDC() {
        if (m_hDC)
            ::ReleaseDC(m_hWnd, m_hDC);
        m_hDC = nullptr;
    }
    CReleasedDC(const CReleasedDC&) = delete;
    CReleasedDC& operator=(const CReleasedDC&) = delete;
};

using CClientDC = CReleasedDC<::GetDC>;
using CWindowDC = CReleasedDC<::GetWindowDC>;

// Draws off screen: a memory DC with a compatible bitmap the size of `area`, whose coordinates are those of
// the target DC (its viewport origin moves to the area's corner). The area is copied back to the target and
// everything is released when the object goes out of scope. Without a DC or bitmap the calls go straight to
// the target.
class CMemoryDC : public CDC {
public:
    CMemoryDC(HDC target, const RECT& area) : target_(target), area_(area) {
        const int w = area.right - area.left, h = area.bottom - area.top;
        if (w <= 0 || h <= 0 || !CreateCompatibleDC(target)) {
            Attach(nullptr);
            direct_ = true;
            m_hDC = target;
            return;
        }
        if (!bitmap_.CreateCompatibleBitmap(target, w, h)) {
            Attach(nullptr);
            direct_ = true;
            m_hDC = target;
            return;
        }
        old_ = SelectBitmap(bitmap_);
        SetViewportOrg(-area.left, -area.top);
    }
    ~CMemoryDC() {
        if (direct_) {
            m_hDC = nullptr;
            return;
        }
        ::BitBlt(target_, area_.left, area_.top, area_.right - area_.left, area_.bottom - area_.top, m_hDC,
                 area_.left, area_.top, SRCCOPY);
        SelectBitmap(old_);
        // The memory DC goes now; the bitmap, no longer selected, goes with bitmap_.
        Attach(nullptr);
    }
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

private:
    HDC target_;
    RECT area_;
    CBitmap bitmap_;
    HBITMAP old_ = nullptr;
    bool direct_ = false;
};

// Selects `object` into `dc` for the guard's lifetime.
class CSelectGuard {
public:
    CSelectGuard(HDC dc, HGDIOBJ object) : dc_(dc), old_(object ? ::SelectObject(dc, object) : nullptr) {}
    ~CSelectGuard() {
        if (old_ && old_ != HGDI_ERROR)
            ::SelectObject(dc_, old_);
    }
    CSelectGuard(const CSelectGuard&) = delete;
    CSelectGuard& operator=(const CSelectGuard&) = delete;
    // Whether the object was selected.
    bool ok() const { return old_ && old_ != HGDI_ERROR; }

private:
    HDC dc_;
    HGDIOBJ old_;
};

} // namespace ui
