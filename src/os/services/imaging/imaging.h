// The platform's imaging component: the factory that decodes PNG and GIF images and makes bitmap images in
// a chosen pixel format.
//
// Implemented: IImagingFactory (CreateImageFromFile, CreateImageFromBuffer with BufferDisposalFlagNone,
// CreateNewBitmap, CreateBitmapFromImage with nearest-neighbour scaling for every interpolation hint), IImage
// (GetPhysicalDimension, GetImageInfo), IBitmapImage (GetSize, GetPixelFormatID, LockBits and UnlockBits in
// any of the direct-colour formats below, read, write and caller-supplied buffers), the pixel format values
// and the ImageInfo and BitmapData records. Every other operation of the three interfaces returns E_NOTIMPL
// (GetPalette: IMGERR_NOPALETTE, as no bitmap here is indexed).
//
// Decoded images: PNG of every colour type, bit depth and interlace (16-bit channels reduced to 8, tRNS
// becomes alpha) and the first frame of a GIF (its transparent index becomes alpha). Images above
// kMaxImagePixels pixels are refused before any pixel memory is taken.
#pragma once

#include "os/services/com.h"

namespace port::imaging {
// The largest image, in pixels, that the factory decodes or makes.
constexpr ULONGLONG kMaxImagePixels = 16ull * 1024 * 1024;
} // namespace port::imaging

// Pixel formats: bits 0-7 the format's index, 8-15 its bits per pixel, 16-31 its flags.
using PixelFormatID = UINT;

constexpr PixelFormatID PixelFormatIndexed = 0x00010000;
constexpr PixelFormatID PixelFormatGDI = 0x00020000;
constexpr PixelFormatID PixelFormatAlpha = 0x00040000;
constexpr PixelFormatID PixelFormatPAlpha = 0x00080000;
constexpr PixelFormatID PixelFormatExtended = 0x00100000;
constexpr PixelFormatID PixelFormatCanonical = 0x00200000;
constexpr PixelFormatID PixelFormatUndefined = 0;
constexpr PixelFormatID PixelFormatDontCare = 0;
constexpr PixelFormatID PixelFormat1bppIndexed = 0x00030101;
constexpr PixelFormatID PixelFormat4bppIndexed = 0x00030402;
constexpr PixelFormatID PixelFormat8bppIndexed = 0x00030803;
constexpr PixelFormatID PixelFormat16bppRGB555 = 0x00021005;
constexpr PixelFormatID PixelFormat16bppRGB565 = 0x00021006;
constexpr PixelFormatID PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormatID PixelFormat32bppRGB = 0x00022009;
constexpr PixelFormatID PixelFormat32bppARGB = 0x0026200A;
constexpr PixelFormatID PixelFormat32bppPARGB = 0x000E200B;

constexpr UINT GetPixelFormatSize(PixelFormatID format) {
    return (format >> 8) & 0xFF;
}
constexpr bool IsAlphaPixelFormat(PixelFormatID format) {
    return (format & PixelFormatAlpha) != 0;
}

// Image flags of ImageInfo.
constexpr UINT ImageFlagsNone = 0;
constexpr UINT ImageFlagsHasAlpha = 0x0002;
constexpr UINT ImageFlagsHasTranslucent = 0x0004;
constexpr UINT ImageFlagsColorSpaceRGB = 0x0010;
constexpr UINT ImageFlagsColorSpaceGRAY = 0x0040;
constexpr UINT ImageFlagsHasRealDPI = 0x1000;
constexpr UINT ImageFlagsHasRealPixelSize = 0x2000;
constexpr UINT ImageFlagsReadOnly = 0x00010000;

// Lock modes of LockBits.
constexpr UINT ImageLockModeRead = 0x0001;
constexpr UINT ImageLockModeWrite = 0x0002;
constexpr UINT ImageLockModeUserInputBuf = 0x0004;

enum BufferDisposalFlag {
    BufferDisposalFlagNone = 0,
    BufferDisposalFlagGlobalFree = 1,
    BufferDisposalFlagCoTaskMemFree = 2,
    BufferDisposalFlagUnmapView = 3,
};

enum InterpolationHint {
    InterpolationHintDefault = 0,
    InterpolationHintNearestNeighbor = 1,
    InterpolationHintBilinear = 2,
    InterpolationHintAveraging = 3,
    InterpolationHintBicubic = 4,
};

// The imaging component's own failure codes.
constexpr HRESULT IMGERR_OBJECTBUSY = hresult(0x80020001);
constexpr HRESULT IMGERR_NOPALETTE = hresult(0x80020002);
constexpr HRESULT IMGERR_BADLOCK = hresult(0x80020003);
constexpr HRESULT IMGERR_BADUNLOCK = hresult(0x80020004);
constexpr HRESULT IMGERR_NOCONVERSION = hresult(0x80020005);
constexpr HRESULT IMGERR_CODECNOTFOUND = hresult(0x80020006);

// {327ABDA8-072B-11D3-9D7B-0000F81EF32E}
constexpr CLSID CLSID_ImagingFactory = {
    0x327ABDA8, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
// {327ABDA7-072B-11D3-9D7B-0000F81EF32E}
constexpr IID IID_IImagingFactory = {
    0x327ABDA7, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
// {327ABDA9-072B-11D3-9D7B-0000F81EF32E}
constexpr IID IID_IImage = {0x327ABDA9, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
// {327ABDAA-072B-11D3-9D7B-0000F81EF32E}
constexpr IID IID_IBitmapImage = {
    0x327ABDAA, 0x072B, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

// Raw data formats of ImageInfo.
constexpr GUID ImageFormatMemoryBMP = {
    0xB96B3CAA, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr GUID ImageFormatPNG = {
    0xB96B3CAF, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
constexpr GUID ImageFormatGIF = {
    0xB96B3CB0, 0x0728, 0x11D3, {0x9D, 0x7B, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};

struct ImageInfo {
    GUID RawDataFormat;
    PixelFormatID PixelFormat;
    UINT Width;
    UINT Height;
    UINT TileWidth;
    UINT TileHeight;
    double Xdpi;
    double Ydpi;
    UINT Flags;
};

struct BitmapData {
    UINT Width;
    UINT Height;
    INT Stride;
    PixelFormatID PixelFormat;
    void* Scan0;
    UINT_PTR Reserved;
};

// Types that appear in the interfaces' tables but that nothing here makes.
class IStream;
class IImageSink;
class IImageDecoder;
class IImageEncoder;
struct ImageCodecInfo;
struct ColorPalette;
using DecoderInitFlag = UINT;

class IImage : public IUnknown {
public:
    virtual HRESULT GetPhysicalDimension(SIZE* size) = 0;
    virtual HRESULT GetImageInfo(ImageInfo* info) = 0;
    virtual HRESULT SetImageFlags(UINT flags) = 0;
    virtual HRESULT Draw(HDC hdc, const RECT* dstRect, const RECT* srcRect) = 0;
    virtual HRESULT PushIntoSink(IImageSink* sink) = 0;
    virtual HRESULT GetThumbnail(UINT thumbWidth, UINT thumbHeight, IImage** thumbImage) = 0;

protected:
    ~IImage() = default;
};

class IBitmapImage : public IUnknown {
public:
    virtual HRESULT GetSize(SIZE* size) = 0;
    virtual HRESULT GetPixelFormatID(PixelFormatID* pixelFormat) = 0;
    virtual HRESULT LockBits(const RECT* rect, UINT flags, PixelFormatID pixelFormat,
                             BitmapData* lockedBitmapData) = 0;
    virtual HRESULT UnlockBits(const BitmapData* lockedBitmapData) = 0;
    virtual HRESULT GetPalette(ColorPalette** palette) = 0;
    virtual HRESULT SetPalette(const ColorPalette* palette) = 0;

protected:
    ~IBitmapImage() = default;
};

class IImagingFactory : public IUnknown {
public:
    virtual HRESULT CreateImageFromStream(IStream* stream, IImage** image) = 0;
    virtual HRESULT CreateImageFromFile(const WCHAR* filename, IImage** image) = 0;
    virtual HRESULT CreateImageFromBuffer(const void* buf, UINT size, BufferDisposalFlag disposalFlag,
                                          IImage** image) = 0;
    virtual HRESULT CreateNewBitmap(UINT width, UINT height, PixelFormatID pixelFormat,
                                    IBitmapImage** bitmap) = 0;
    virtual HRESULT CreateBitmapFromImage(IImage* image, UINT width, UINT height, PixelFormatID pixelFormat,
                                          InterpolationHint hints, IBitmapImage** bitmap) = 0;
    virtual HRESULT CreateBitmapFromBuffer(BitmapData* bitmapData, IBitmapImage** bitmap) = 0;
    virtual HRESULT CreateImageDecoder(IStream* stream, DecoderInitFlag flags, IImageDecoder** decoder) = 0;
    virtual HRESULT CreateImageEncoderToStream(const CLSID* clsid, IStream* stream,
                                               IImageEncoder** encoder) = 0;
    virtual HRESULT CreateImageEncoderToFile(const CLSID* clsid, const WCHAR* filename,
                                             IImageEncoder** encoder) = 0;
    virtual HRESULT GetInstalledDecoders(UINT* count, ImageCodecInfo** decoders) = 0;
    virtual HRESULT GetInstalledEncoders(UINT* count, ImageCodecInfo** encoders) = 0;
    virtual HRESULT InstallImageCodec(const ImageCodecInfo* codecInfo) = 0;
    virtual HRESULT UninstallImageCodec(const WCHAR* codecName, UINT flags) = 0;

protected:
    ~IImagingFactory() = default;
};

namespace port::imaging {

// Makes a new factory (one reference) without the component model.
[[nodiscard]] HRESULT createImagingFactory(IImagingFactory** factory);

// Registers CLSID_ImagingFactory with the component model's class registry, so that CoCreateInstance makes
// factories. The port's start calls it once; calling it again changes nothing.
void registerImagingFactory();

} // namespace port::imaging
