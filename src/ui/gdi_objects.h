// GDI-object wrappers, owning (CBitmap, CBrush, CPen, CFont) and non-owning (CBitmapHandle, CBrushHandle,
// CPenHandle, CFontHandle). An owning wrapper deletes what it holds when it is destroyed or given another
// object; it can be moved but not copied. Detach() hands the object over without deleting it.
#pragma once

#include "os/gdi/gdi.h"

#include <utility>

namespace ui {

template <class H, bool Owned> class CGdiObjectT {
public:
    H m_hObject = nullptr;

    CGdiObjectT(H object = nullptr) : m_hObject(object) {}
    ~CGdiObjectT() {
        if constexpr (Owned)
            DeleteObject();
    }
    CGdiObjectT(const CGdiObjectT& other) requires(!Owned) : m_hObject(other.m_hObject) {}
    CGdiObjectT& operator=(const CGdiObjectT& other) requires(!Owned) {
        m_hObject = other.m_hObject;
        return *this;
    }
    CGdiObjectT(CGdiObjectT&& other) noexcept : m_hObject(std::exchange(other.m_hObject, nullptr)) {}
    CGdiObjectT& operator=(CGdiObjectT&& other) noexcept {
        if (this != &other)
            Attach(std::exchange(other.m_hObject, nullptr));
        return *this;
    }

    operator H() const { return m_hObject; }
    bool IsNull() const { return m_hObject == nullptr; }

    // Takes `object`; an owning wrapper deletes what it held before.
    void Attach(H object) {
        if constexpr (Owned) {
            if (m_hObject && m_hObject != object)
                ::DeleteObject(m_hObject);
        }
        m_hObject = object;
    }
    H Detach() { return std::exchange(m_hObject, nullptr); }
    // False when the object is selected into a DC (it is then kept), or there is none.
    BOOL DeleteObject() {
        if (!m_hObject)
            return FALSE;
        if (!::DeleteObject(m_hObject))
            return FALSE;
        m_hObject = nullptr;
        return TRUE;
    }
};

template <bool Owned> class CBitmapT : public CGdiObjectT<HBITMAP, Owned> {
public:
    using CGdiObjectT<HBITMAP, Owned>::CGdiObjectT;
    HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
        this->Attach(::CreateCompatibleBitmap(dc, width, height));
        return this->m_hObject;
    }
    HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits) {
        this->Attach(::CreateDIBSection(dc, info, usage, bits, nullptr, 0));
        return this->m_hObject;
    }
    bool GetBitmap(BITMAP* out) const {
        return ::GetObjectW(this->m_hObject, sizeof(BITMAP), out) == static_cast<int>(sizeof(BITMAP));
    }
    SIZE GetSize() const {
        BITMAP b{};
        return GetBitmap(&b) ? SIZE{b.bmWidth, b.bmHeight} : SIZE{0, 0};
    }
};

template <bool Owned> class CBrushT : public CGdiObjectT<HBRUSH, Owned> {
public:
    using CGdiObjectT<HBRUSH, Owned>::CGdiObjectT;
    HBRUSH CreateSolidBrush(COLORREF colour) {
        this->Attach(::CreateSolidBrush(colour));
        return this->m_hObject;
    }
};

template <bool Owned> class CPenT : public CGdiObjectT<HPEN, Owned> {
public:
    using CGdiObjectT<HPEN, Owned>::CGdiObjectT;
    HPEN CreatePen(int style, int width, COLORREF colour) {
        this->Attach(::CreatePen(style, width, colour));
        return this->m_hObject;
    }
};

template <bool Owned> class CFontT : public CGdiObjectT<HFONT, Owned> {
public:
    using CGdiObjectT<HFONT, Owned>::CGdiObjectT;
    HFONT CreateFontIndirect(const LOGFONTW* font) {
        this->Attach(::CreateFontIndirectW(font));
        return this->m_hObject;
    }
    bool GetLogFont(LOGFONTW* out) const {
        return ::GetObjectW(this->m_hObject, sizeof(LOGFONTW), out) == static_cast<int>(sizeof(LOGFONTW));
    }
};

using CBitmap = CBitmapT<true>;
using CBitmapHandle = CBitmapT<false>;
using CBrush = CBrushT<true>;
using CBrushHandle = CBrushT<false>;
using CPen = CPenT<true>;
using CPenHandle = CPenT<false>;
using CFont = CFontT<true>;
using CFontHandle = CFontT<false>;

} // namespace ui
