// The decoded image object (decoded_image.h).
#include "os/services/imaging/decoded_image.h"

#include <cmath>

namespace port::imaging {

// Wraps an already decoded picture as a reference-counted IImage that reports its size and format
// and lends its pixels through snapshot. The constructor enters the object in the live images, and
// the last Release removes it before deletion, whereupon the destructor frees any buffer handed
// over. himetricOf converts pixels to physical size: 100 pixels at 72 dpi give 3528.
LONG himetricOf(UINT pixels, double dpi) {
    // Written as a negation so that NaN, which fails every comparison, also falls back to 96.
    if (!(dpi > 0))
        dpi = 96.0;
    return static_cast<LONG>(std::lround(pixels * 2540.0 / dpi));
}

CDecodedImage::CDecodedImage(DecodedImage decoded, void* ownedBuffer)
    : decoded_(std::move(decoded)), ownedBuffer_(ownedBuffer) {
    addLiveImage(this, this);
}

CDecodedImage::~CDecodedImage() {
    if (ownedBuffer_)
        CoTaskMemFree(ownedBuffer_);
}

HRESULT CDecodedImage::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IImage) {
        *object = static_cast<IImage*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CDecodedImage::AddRef() {
    return refs_.add();
}

ULONG CDecodedImage::Release() {
    // The local count outlives the object, which may be gone by the return.
    ULONG left = refs_.release();
    if (left == 0) {
        removeLiveImage(this);
        delete this;
    }
    return left;
}

HRESULT CDecodedImage::GetPhysicalDimension(SIZE* size) {
    if (!size)
        return E_INVALIDARG;
    size->cx = himetricOf(decoded_.canvas->width, decoded_.xdpi);
    size->cy = himetricOf(decoded_.canvas->height, decoded_.ydpi);
    return S_OK;
}

HRESULT CDecodedImage::GetImageInfo(ImageInfo* info) {
    if (!info)
        return E_INVALIDARG;
    info->RawDataFormat = decoded_.rawFormat;
    // This is the format recorded by the decoder, not the canvas layout: an opaque GIF reports
    // 8bpp indexed although its canvas holds 32-bit pixels.
    info->PixelFormat = decoded_.nativeFormat;
    info->Width = decoded_.canvas->width;
    info->Height = decoded_.canvas->height;
    // The whole image is one tile: it is decoded at once.
    info->TileWidth = decoded_.canvas->width;
    info->TileHeight = decoded_.canvas->height;
    info->Xdpi = decoded_.xdpi;
    info->Ydpi = decoded_.ydpi;
    info->Flags = decoded_.flags;
    return S_OK;
}

HRESULT CDecodedImage::SetImageFlags(UINT) {
    return E_NOTIMPL;
}
HRESULT CDecodedImage::Draw(HDC, const RECT*, const RECT*) {
    return E_NOTIMPL;
}
HRESULT CDecodedImage::PushIntoSink(IImageSink*) {
    return E_NOTIMPL;
}

HRESULT CDecodedImage::GetThumbnail(UINT, UINT, IImage** thumbImage) {
    if (thumbImage)
        *thumbImage = nullptr;
    return E_NOTIMPL;
}

// The shared pointer keeps the canvas alive even after this image is released.
HRESULT CDecodedImage::snapshot(std::shared_ptr<const Canvas>* out) {
    // Decoded pixels never change, so every bitmap made from the image shares them.
    *out = decoded_.canvas;
    return S_OK;
}

} // namespace port::imaging
