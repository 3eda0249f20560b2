// The bitmap image object (bitmap_image.h).
#include "os/services/imaging/bitmap_image.h"

#include "os/services/imaging/decoded_image.h"
#include "os/services/imaging/pixel_format.h"

#include <cstring>
#include <new>

namespace port::imaging {

namespace {

// Keeps pixels in one fixed format and lends them out through locks, converting by way of
// canonical 32-bit pixels when the caller wants another format. create fills the store, LockBits
// records one outstanding lock and describes its memory to the caller, and UnlockBits writes a
// converted copy back where needed and ends the lock. The mutex guards the lock record and the
// token counter, and snapshot takes it too, so that it can refuse while a write lock is out. Size,
// format and stride are constant, so the plain getters read them without the mutex.
std::size_t bytesPerPixel(PixelFormatID format) {
    return GetPixelFormatSize(format) / 8;
}

} // namespace

CBitmapImage::CBitmapImage(UINT width, UINT height, PixelFormatID format)
    : width_(width), height_(height), format_(format), stride_(strideOf(format, width)) {}

CBitmapImage* CBitmapImage::create(UINT width, UINT height, PixelFormatID format, const Canvas* source) {
    if (!isBitmapFormat(format) || !acceptableSize(width, height))
        return nullptr;
    // The nothrow form covers only the object itself; the vectors allocated below still throw,
    // which is why the try block follows.
    auto* bitmap = new (std::nothrow) CBitmapImage(width, height, format);
    if (!bitmap)
        return nullptr;
    try {
        bitmap->pixels_.assign(bitmap->stride_ * height, 0);
        if (source) {
            // Nearest neighbours: target pixel x takes the source pixel under its centre,
            // floor((x + 1/2) * source width / width).
            std::vector<std::uint32_t> row(width);
            for (UINT y = 0; y < height; ++y) {
                // The products are formed in 64 bits because a side may reach 16M pixels. The
                // quotient stays below the source height, as 2y + 1 is less than 2 * height.
                // Scaling 4 rows to 2 takes rows 1 and 3; scaling 2 rows to 4 takes 0, 0, 1, 1.
                const std::uint64_t sy = (2ull * y + 1) * source->height / (2ull * height);
                const std::uint32_t* from = source->pixels.data() + sy * source->width;
                for (UINT x = 0; x < width; ++x)
                    row[x] = from[(2ull * x + 1) * source->width / (2ull * width)];
                // The scaled row is gathered in canonical form first, so one conversion per row
                // serves every target format.
                fromCanonical(format, row.data(), width, bitmap->rowOf(y));
            }
        }
        // Registered last, when the pixels are complete. The key is the address of the IImage
        // base, which differs from that of the IBitmapImage base, so Release must cast the same
        // way to remove it.
        addLiveImage(static_cast<IImage*>(bitmap), bitmap);
    } catch (const std::bad_alloc&) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

HRESULT CBitmapImage::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    // The class inherits IUnknown twice. IUnknown is answered through the IBitmapImage base each
    // time, so that callers comparing identity pointers get equal ones.
    if (iid == IID_IUnknown || iid == IID_IBitmapImage)
        *object = static_cast<IBitmapImage*>(this);
    else if (iid == IID_IImage)
        *object = static_cast<IImage*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG CBitmapImage::AddRef() {
    return refs_.add();
}

ULONG CBitmapImage::Release() {
    // The count is kept in a local because no member may be read after the delete.
    ULONG left = refs_.release();
    if (left == 0) {
        removeLiveImage(static_cast<IImage*>(this));
        delete this;
    }
    return left;
}

HRESULT CBitmapImage::GetSize(SIZE* size) {
    if (!size)
        return E_INVALIDARG;
    size->cx = static_cast<LONG>(width_);
    size->cy = static_cast<LONG>(height_);
    return S_OK;
}

HRESULT CBitmapImage::GetPixelFormatID(PixelFormatID* pixelFormat) {
    if (!pixelFormat)
        return E_INVALIDARG;
    *pixelFormat = format_;
    return S_OK;
}

// Fills the lock's buffer from the bitmap. Rows are addressed separately on both sides, since the
// strides may differ and a caller's stride may be negative.
void CBitmapImage::copyOut(const Lock& lock) {
    const UINT width = static_cast<UINT>(lock.rect.right - lock.rect.left);
    const std::size_t rowBytes = width * bytesPerPixel(lock.format);
    std::vector<std::uint32_t> canonical(lock.format == format_ ? 0 : width);
    for (LONG y = lock.rect.top; y < lock.rect.bottom; ++y) {
        // The left edge is turned into bytes in the bitmap's own format: left = 2 at 24 bits per
        // pixel starts 6 bytes into the row.
        const std::uint8_t* from = rowOf(static_cast<UINT>(y)) + lock.rect.left * bytesPerPixel(format_);
        std::uint8_t* to = lock.scan0 + (y - lock.rect.top) * lock.stride;
        if (lock.format == format_) {
            std::memcpy(to, from, rowBytes);
        } else {
            toCanonical(format_, from, width, canonical.data());
            fromCanonical(lock.format, canonical.data(), width, to);
        }
    }
}

// The reverse of copyOut. It writes the whole locked rectangle, so after a write-only lock with a
// converted copy, pixels that the caller left alone become the buffer's initial zeros.
void CBitmapImage::copyIn(const Lock& lock) {
    const UINT width = static_cast<UINT>(lock.rect.right - lock.rect.left);
    const std::size_t rowBytes = width * bytesPerPixel(format_);
    std::vector<std::uint32_t> canonical(lock.format == format_ ? 0 : width);
    for (LONG y = lock.rect.top; y < lock.rect.bottom; ++y) {
        std::uint8_t* to = rowOf(static_cast<UINT>(y)) + lock.rect.left * bytesPerPixel(format_);
        const std::uint8_t* from = lock.scan0 + (y - lock.rect.top) * lock.stride;
        if (lock.format == format_) {
            std::memcpy(to, from, rowBytes);
        } else {
            toCanonical(lock.format, from, width, canonical.data());
            fromCanonical(format_, canonical.data(), width, to);
        }
    }
}

// Arguments are checked against constant fields before the mutex is taken. The new lock is built
// in a local, so a failure return leaves the bitmap unlocked.
HRESULT CBitmapImage::LockBits(const RECT* rect, UINT flags, PixelFormatID pixelFormat, BitmapData* data) {
    if (!data)
        return E_INVALIDARG;
    constexpr UINT known = ImageLockModeRead | ImageLockModeWrite | ImageLockModeUserInputBuf;
    if ((flags & ~known) != 0 || (flags & (ImageLockModeRead | ImageLockModeWrite)) == 0)
        return E_INVALIDARG;
    const RECT r = rect ? *rect : RECT{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
    // Right and bottom are exclusive: on a bitmap 10 wide, right = 10 passes and 11 fails. The
    // sign and order tests come first, so the casts to unsigned see only positive values.
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
        static_cast<ULONG>(r.right) > width_ || static_cast<ULONG>(r.bottom) > height_)
        return E_INVALIDARG;
    const PixelFormatID format = pixelFormat == PixelFormatDontCare ? format_ : pixelFormat;
    if (!isBitmapFormat(format))
        return IMGERR_NOCONVERSION;
    const UINT width = static_cast<UINT>(r.right - r.left);
    const UINT height = static_cast<UINT>(r.bottom - r.top);

    std::lock_guard guard(mutex_);
    if (locked_)
        return IMGERR_OBJECTBUSY;
    Lock lock;
    lock.rect = r;
    lock.flags = flags;
    lock.format = format;
    if (flags & ImageLockModeUserInputBuf) {
        const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width * bytesPerPixel(format));
        const std::ptrdiff_t stride = data->Stride;
        // Only the magnitude of the stride must cover a row, so bottom-up buffers with a negative
        // stride are accepted. No padding is demanded: 3 pixels of 24 bits need a stride of 9.
        if (!data->Scan0 || (stride < 0 ? -stride : stride) < rowBytes)
            return E_INVALIDARG;
        lock.scan0 = static_cast<std::uint8_t*>(data->Scan0);
        lock.stride = stride;
    } else if (format == format_) {
        lock.direct = true;
        // A direct lock keeps the bitmap's full stride even for a narrow rectangle, because the
        // next row lies a whole bitmap row further on.
        lock.scan0 = rowOf(static_cast<UINT>(r.top)) + r.left * bytesPerPixel(format_);
        lock.stride = static_cast<std::ptrdiff_t>(stride_);
    } else {
        const std::size_t stride = strideOf(format, width);
        try {
            lock.copy.assign(stride * height, 0);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        lock.scan0 = lock.copy.data();
        lock.stride = static_cast<std::ptrdiff_t>(stride);
    }
    // Without the read flag nothing is copied out: the private copy stays zeroed and a caller's
    // buffer keeps what it held.
    if (!lock.direct && (flags & ImageLockModeRead))
        copyOut(lock);
    // Each successful lock takes a new token, which lets UnlockBits tell a stale BitmapData from
    // the current one even when Scan0 is the same address.
    lock.token = nextToken_++;

    data->Width = width;
    data->Height = height;
    data->Stride = static_cast<INT>(lock.stride);
    data->PixelFormat = format;
    data->Scan0 = lock.scan0;
    data->Reserved = lock.token;
    // Moving the vector keeps its storage in place, so the scan0 already given to the caller still
    // points into the copy.
    lock_ = std::move(lock);
    locked_ = true;
    return S_OK;
}

HRESULT CBitmapImage::UnlockBits(const BitmapData* data) {
    if (!data)
        return E_INVALIDARG;
    std::lock_guard guard(mutex_);
    // The caller must pass back Reserved and Scan0 unchanged; a mismatch leaves the lock in force.
    if (!locked_ || data->Reserved != lock_.token || data->Scan0 != lock_.scan0)
        return IMGERR_BADUNLOCK;
    if (!lock_.direct && (lock_.flags & ImageLockModeWrite))
        copyIn(lock_);
    // Resetting the record also frees the converted copy, so the caller's Scan0 is dead from here
    // on.
    lock_ = Lock{};
    locked_ = false;
    return S_OK;
}

HRESULT CBitmapImage::GetPalette(ColorPalette** palette) {
    if (palette)
        *palette = nullptr;
    return IMGERR_NOPALETTE;
}

HRESULT CBitmapImage::SetPalette(const ColorPalette*) {
    return E_NOTIMPL;
}

HRESULT CBitmapImage::GetPhysicalDimension(SIZE* size) {
    if (!size)
        return E_INVALIDARG;
    size->cx = himetricOf(width_, 96.0);
    size->cy = himetricOf(height_, 96.0);
    return S_OK;
}

HRESULT CBitmapImage::GetImageInfo(ImageInfo* info) {
    if (!info)
        return E_INVALIDARG;
    info->RawDataFormat = ImageFormatMemoryBMP;
    info->PixelFormat = format_;
    info->Width = width_;
    info->Height = height_;
    info->TileWidth = width_;
    info->TileHeight = height_;
    info->Xdpi = 96.0;
    info->Ydpi = 96.0;
    info->Flags =
        ImageFlagsColorSpaceRGB | (IsAlphaPixelFormat(format_) ? ImageFlagsHasAlpha : ImageFlagsNone);
    return S_OK;
}

HRESULT CBitmapImage::SetImageFlags(UINT) {
    return E_NOTIMPL;
}
HRESULT CBitmapImage::Draw(HDC, const RECT*, const RECT*) {
    return E_NOTIMPL;
}
HRESULT CBitmapImage::PushIntoSink(IImageSink*) {
    return E_NOTIMPL;
}

HRESULT CBitmapImage::GetThumbnail(UINT, UINT, IImage** thumbImage) {
    if (thumbImage)
        *thumbImage = nullptr;
    return E_NOTIMPL;
}

// Makes a fresh canonical copy on each call, so later writes to the bitmap do not reach a canvas
// already handed out. A read-only lock does not prevent it.
HRESULT CBitmapImage::snapshot(std::shared_ptr<const Canvas>* out) {
    std::lock_guard guard(mutex_);
    // A lock for writing may be half way through changing the pixels.
    if (locked_ && (lock_.flags & ImageLockModeWrite))
        return IMGERR_OBJECTBUSY;
    try {
        auto canvas = std::make_shared<Canvas>();
        canvas->width = width_;
        canvas->height = height_;
        canvas->pixels.resize(static_cast<std::size_t>(width_) * height_);
        for (UINT y = 0; y < height_; ++y)
            toCanonical(format_, rowOf(y), width_,
                        canvas->pixels.data() + static_cast<std::size_t>(y) * width_);
        *out = std::move(canvas);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace port::imaging
