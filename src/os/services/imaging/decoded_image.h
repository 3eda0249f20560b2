// A decoded image: what CreateImageFromFile and CreateImageFromBuffer return.
//
// Implemented: IUnknown (IImage), IImage::GetPhysicalDimension and GetImageInfo; the other IImage operations
// return E_NOTIMPL. The pixels are decoded when the image is made; a buffer handed over with
// BufferDisposalFlagCoTaskMemFree is kept and freed with CoTaskMemFree when the last reference goes.
#pragma once

#include "os/services/imaging/live_images.h"

namespace port::imaging {

class CDecodedImage final : public IImage, public ImageSource {
public:
    // Takes the decoded image; `ownedBuffer` (may be null) is freed with CoTaskMemFree on release.
    CDecodedImage(DecodedImage decoded, void* ownedBuffer);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetPhysicalDimension(SIZE* size) override;
    HRESULT GetImageInfo(ImageInfo* info) override;
    HRESULT SetImageFlags(UINT flags) override;
    HRESULT Draw(HDC hdc, const RECT* dstRect, const RECT* srcRect) override;
    HRESULT PushIntoSink(IImageSink* sink) override;
    HRESULT GetThumbnail(UINT thumbWidth, UINT thumbHeight, IImage** thumbImage) override;

    HRESULT snapshot(std::shared_ptr<const Canvas>* out) override;

private:
    ~CDecodedImage();

    RefCount refs_;
    DecodedImage decoded_;
    void* ownedBuffer_;
};

// Size in hundredths of a millimetre of `pixels` at `dpi` (96 when the dpi is not positive).
LONG himetricOf(UINT pixels, double dpi);

} // namespace port::imaging
