// A bitmap image: pixels in one of the direct-colour formats, made by CreateNewBitmap or
// CreateBitmapFromImage.
//
// Implemented: IUnknown (IBitmapImage and IImage), IBitmapImage::GetSize, GetPixelFormatID, LockBits and
// UnlockBits (GetPalette: IMGERR_NOPALETTE; SetPalette: E_NOTIMPL), IImage::GetPhysicalDimension and
// GetImageInfo (the rest E_NOTIMPL).
//
// Rows are top-down, each padded to whole 32-bit words. One lock at a time: a lock in the bitmap's own format
// points into its pixels; a lock in another format, or into a caller's buffer (ImageLockModeUserInputBuf),
// gets a converted copy, written back on UnlockBits when the lock was for writing.
#pragma once

#include "os/services/imaging/live_images.h"

#include <mutex>

namespace port::imaging {

class CBitmapImage final : public IBitmapImage, public IImage, public ImageSource {
public:
    // A bitmap of `width` x `height` in `format` (which must be a bitmap format and a size within
    // kMaxImagePixels), filled from `source` scaled to that size by nearest neighbours, or zeroed when
    // `source` is null. Returns null when memory runs out.
    static CBitmapImage* create(UINT width, UINT height, PixelFormatID format, const Canvas* source);

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetSize(SIZE* size) override;
    HRESULT GetPixelFormatID(PixelFormatID* pixelFormat) override;
    HRESULT LockBits(const RECT* rect, UINT flags, PixelFormatID pixelFormat,
                     BitmapData* lockedBitmapData) override;
    HRESULT UnlockBits(const BitmapData* lockedBitmapData) override;
    HRESULT GetPalette(ColorPalette** palette) override;
    HRESULT SetPalette(const ColorPalette* palette) override;

    HRESULT GetPhysicalDimension(SIZE* size) override;
    HRESULT GetImageInfo(ImageInfo* info) override;
    HRESULT SetImageFlags(UINT flags) override;
    HRESULT Draw(HDC hdc, const RECT* dstRect, const RECT* srcRect) override;
    HRESULT PushIntoSink(IImageSink* sink) override;
    HRESULT GetThumbnail(UINT thumbWidth, UINT thumbHeight, IImage** thumbImage) override;

    HRESULT snapshot(std::shared_ptr<const Canvas>* out) override;

private:
    CBitmapImage(UINT width, UINT height, PixelFormatID format);
    ~CBitmapImage() = default;

    struct Lock {
        RECT rect{};
        UINT flags = 0;
        PixelFormatID format = PixelFormatUndefined;
        // True when Scan0 points into pixels_ itself.
        bool direct = false;
        std::uint8_t* scan0 = nullptr;
        std::ptrdiff_t stride = 0;
        std::vector<std::uint8_t> copy;
        UINT_PTR token = 0;
    };

    std::uint8_t* rowOf(UINT y) { return pixels_.data() + static_cast<std::size_t>(y) * stride_; }
    // Converts rows between the bitmap's pixels and the lock's buffer.
    void copyOut(const Lock& lock);
    void copyIn(const Lock& lock);

    RefCount refs_;
    const UINT width_;
    const UINT height_;
    const PixelFormatID format_;
    const std::size_t stride_;
    std::vector<std::uint8_t> pixels_;

    std::mutex mutex_;
    bool locked_ = false;
    Lock lock_;
    UINT_PTR nextToken_ = 1;
};

} // namespace port::imaging
