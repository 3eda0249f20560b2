// The imaging factory object, made by CoCreateInstance of CLSID_ImagingFactory or by createImagingFactory.
//
// Implemented: IUnknown (IImagingFactory), CreateImageFromFile, CreateImageFromBuffer, CreateNewBitmap,
// CreateBitmapFromImage; the codec, stream and encoder operations return E_NOTIMPL.
#pragma once

#include "os/services/imaging/live_images.h"

namespace port::imaging {

class CImagingFactory final : public IImagingFactory {
public:
    CImagingFactory() = default;

    HRESULT QueryInterface(REFIID iid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT CreateImageFromStream(IStream* stream, IImage** image) override;
    // Reads the file at `filename`, a path of the host's file system; only regular files of up to
    // kMaxImageFileBytes are read.
    HRESULT CreateImageFromFile(const WCHAR* filename, IImage** image) override;
    // BufferDisposalFlagNone leaves the buffer to the caller. BufferDisposalFlagCoTaskMemFree hands it to the
    // image, which frees it with CoTaskMemFree when it is released; on failure the caller keeps it. The other
    // disposal flags name allocators that the port does not have, and fail with E_NOTIMPL.
    HRESULT CreateImageFromBuffer(const void* buf, UINT size, BufferDisposalFlag disposalFlag,
                                  IImage** image) override;
    HRESULT CreateNewBitmap(UINT width, UINT height, PixelFormatID pixelFormat,
                            IBitmapImage** bitmap) override;
    // `image` must be one of this factory's images (decoded or bitmap); PixelFormatDontCare asks for 32-bit
    // ARGB. Every interpolation hint scales by nearest neighbours.
    HRESULT CreateBitmapFromImage(IImage* image, UINT width, UINT height, PixelFormatID pixelFormat,
                                  InterpolationHint hints, IBitmapImage** bitmap) override;
    HRESULT CreateBitmapFromBuffer(BitmapData* bitmapData, IBitmapImage** bitmap) override;
    HRESULT CreateImageDecoder(IStream* stream, DecoderInitFlag flags, IImageDecoder** decoder) override;
    HRESULT CreateImageEncoderToStream(const CLSID* clsid, IStream* stream, IImageEncoder** encoder) override;
    HRESULT CreateImageEncoderToFile(const CLSID* clsid, const WCHAR* filename,
                                     IImageEncoder** encoder) override;
    HRESULT GetInstalledDecoders(UINT* count, ImageCodecInfo** decoders) override;
    HRESULT GetInstalledEncoders(UINT* count, ImageCodecInfo** encoders) override;
    HRESULT InstallImageCodec(const ImageCodecInfo* codecInfo) override;
    HRESULT UninstallImageCodec(const WCHAR* codecName, UINT flags) override;

private:
    ~CImagingFactory() = default;

    RefCount refs_;
};

// The largest file that CreateImageFromFile reads.
constexpr std::size_t kMaxImageFileBytes = 128u * 1024 * 1024;

} // namespace port::imaging
