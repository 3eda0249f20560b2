// The imaging factory object and its registration (imaging_factory.h, imaging.h).
#include "os/services/imaging/imaging_factory.h"

#include "os/kernel/text.h"
#include "os/services/imaging/bitmap_image.h"
#include "os/services/imaging/decoded_image.h"
#include "os/services/imaging/pixel_format.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace port::imaging {

namespace {

// Turns encoded image files and memory buffers into image objects, and makes new bitmaps from
// dimensions or from an existing image, behind a reference-counted COM factory. A file is read
// whole into memory and then joins the path of a caller's buffer: makeImage decodes the bytes and
// wraps the result. Bitmaps skip decoding, and one made from an image takes its pixels through the
// registry of live images. The Create methods clear a non-null output pointer before other work,
// so that a later failure leaves null there. The factory's one field is its reference count, so
// calls share no state through it.
HRESULT fromErrno(int error) {
    switch (error) {
    case ENOENT:
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    case ENOTDIR:
    case ENAMETOOLONG:
        return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    // Agrees with readFile, which gives E_ACCESSDENIED for a directory when fstat shows that it is
    // not a regular file.
    case EISDIR:
        return E_ACCESSDENIED;
    case ENOMEM:
        return E_OUTOFMEMORY;
    default:
        return E_FAIL;
    }
}

// Reads a whole regular file. The file is opened without blocking, so that a FIFO or a device named by a
// hostile path is refused instead of waited on.
HRESULT readFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile, and O_NOCTTY stops a
    // terminal device from becoming the controlling terminal.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return fromErrno(errno);
    struct stat st {};
    HRESULT hr = S_OK;
    // The checks use the open descriptor rather than the path, so they describe the same file that
    // is read below even if the path is replaced in between. The size limit comes before the
    // allocation.
    if (::fstat(fd, &st) != 0)
        hr = fromErrno(errno);
    else if (!S_ISREG(st.st_mode))
        hr = E_ACCESSDENIED;
    else if (static_cast<std::uint64_t>(st.st_size) > kMaxImageFileBytes)
        hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr)) {
        // The exception is turned into a result here because one that left the function would skip
        // the close below.
        try {
            bytes->resize(static_cast<std::size_t>(st.st_size));
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
    }
    std::size_t done = 0;
    // read may return fewer bytes than asked for, so the loop goes on from done. At an early end
    // of file the resize makes bytes->size() equal to done, which ends the loop. Bytes appended
    // after fstat are not read.
    while (SUCCEEDED(hr) && done < bytes->size()) {
        const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            hr = fromErrno(errno);
        else if (n == 0)
            bytes->resize(done); // The file shrank while it was read; decode what is there.
        else
            done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return hr;
}

// The caller must have cleared *image, which is written only on success. ownedBuffer reaches the
// image only once decoding has succeeded, so after a decoding failure the buffer still belongs to
// the caller.
HRESULT makeImage(const std::uint8_t* data, std::size_t size, void* ownedBuffer, IImage** image) {
    DecodedImage decoded;
    HRESULT hr = decodeImage(data, size, &decoded);
    if (FAILED(hr))
        return hr;
    try {
        *image = new CDecodedImage(std::move(decoded), ownedBuffer);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

} // namespace

HRESULT CImagingFactory::QueryInterface(REFIID iid, void** object) {
    if (!object)
        return E_POINTER;
    // Both interfaces are answered with the same pointer, and the reference added here belongs to
    // the caller.
    if (iid == IID_IUnknown || iid == IID_IImagingFactory) {
        *object = static_cast<IImagingFactory*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CImagingFactory::AddRef() {
    return refs_.add();
}

ULONG CImagingFactory::Release() {
    // The count is kept in a local because the object, refs_ included, is gone after the delete.
    // The destructor is private, so outside code has to end the factory's life through here.
    ULONG left = refs_.release();
    if (left == 0)
        delete this;
    return left;
}

HRESULT CImagingFactory::CreateImageFromStream(IStream*, IImage** image) {
    if (image)
        *image = nullptr;
    return E_NOTIMPL;
}

HRESULT CImagingFactory::CreateImageFromFile(const WCHAR* filename, IImage** image) {
    if (!image)
        return E_POINTER;
    *image = nullptr;
    if (!filename || !*filename)
        return E_INVALIDARG;
    try {
        std::vector<std::uint8_t> bytes;
        // The wide name becomes UTF-8 because open takes a byte string.
        HRESULT hr =
            readFile(port::toUtf8(std::u16string_view(filename, port::wideLength(filename))), &bytes);
        if (FAILED(hr))
            return hr;
        // An empty regular file reads successfully, so it is turned away here, before the decoder
        // is given a buffer of no bytes.
        if (bytes.empty())
            return E_FAIL;
        // No buffer is handed over: the vector frees the file's bytes itself when this scope ends.
        return makeImage(bytes.data(), bytes.size(), nullptr, image);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CImagingFactory::CreateImageFromBuffer(const void* buf, UINT size, BufferDisposalFlag disposalFlag,
                                               IImage** image) {
    if (!image)
        return E_POINTER;
    *image = nullptr;
    if (!buf || size == 0)
        return E_INVALIDARG;
    // Stays null unless the image is to free the buffer. The flag is settled before decoding, so
    // an unsupported one costs no work and leaves the buffer with the caller.
    void* owned = nullptr;
    switch (disposalFlag) {
    case BufferDisposalFlagNone:
        break;
    case BufferDisposalFlagCoTaskMemFree:
        // The const goes because the image will later free this memory.
        owned = const_cast<void*>(buf);
        break;
    case BufferDisposalFlagGlobalFree:
    case BufferDisposalFlagUnmapView:
        return E_NOTIMPL;
    default:
        return E_INVALIDARG;
    }
    return makeImage(static_cast<const std::uint8_t*>(buf), size, owned, image);
}

HRESULT CImagingFactory::CreateNewBitmap(UINT width, UINT height, PixelFormatID pixelFormat,
                                         IBitmapImage** bitmap) {
    if (!bitmap)
        return E_POINTER;
    *bitmap = nullptr;
    if (width == 0 || height == 0)
        return E_INVALIDARG;
    if (!isBitmapFormat(pixelFormat))
        return IMGERR_NOCONVERSION;
    // Dimensions are bounded before anything is allocated for them; the PNG decoder applies the
    // same check to a file's header.
    if (!acceptableSize(width, height))
        return E_OUTOFMEMORY;
    CBitmapImage* made = CBitmapImage::create(width, height, pixelFormat, nullptr);
    if (!made)
        return E_OUTOFMEMORY;
    *bitmap = made;
    return S_OK;
}

HRESULT CImagingFactory::CreateBitmapFromImage(IImage* image, UINT width, UINT height,
                                               PixelFormatID pixelFormat, InterpolationHint hints,
                                               IBitmapImage** bitmap) {
    if (!bitmap)
        return E_POINTER;
    *bitmap = nullptr;
    if (!image || width == 0 || height == 0)
        return E_INVALIDARG;
    // Hints are checked as a range, which relies on Default being the lowest value and Bicubic the
    // highest. The hint is not passed on to the bitmap.
    if (hints < InterpolationHintDefault || hints > InterpolationHintBicubic)
        return E_INVALIDARG;
    // Resolved before the format check, because isBitmapFormat does not accept PixelFormatDontCare
    // itself.
    const PixelFormatID format = pixelFormat == PixelFormatDontCare ? PixelFormat32bppARGB : pixelFormat;
    if (!isBitmapFormat(format))
        return IMGERR_NOCONVERSION;
    if (!acceptableSize(width, height))
        return E_OUTOFMEMORY;
    std::shared_ptr<const Canvas> canvas;
    try {
        // The pointer is looked up, not followed, until it is found among the live images; an
        // unknown one gives E_INVALIDARG.
        HRESULT hr = snapshotOfLiveImage(image, &canvas);
        if (FAILED(hr))
            return hr;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // The local shared_ptr keeps the source pixels alive for the whole call, which gets a plain
    // pointer.
    CBitmapImage* made = CBitmapImage::create(width, height, format, canvas.get());
    if (!made)
        return E_OUTOFMEMORY;
    *bitmap = made;
    return S_OK;
}

HRESULT CImagingFactory::CreateBitmapFromBuffer(BitmapData*, IBitmapImage** bitmap) {
    if (bitmap)
        *bitmap = nullptr;
    return E_NOTIMPL;
}

HRESULT CImagingFactory::CreateImageDecoder(IStream*, DecoderInitFlag, IImageDecoder** decoder) {
    if (decoder)
        *decoder = nullptr;
    return E_NOTIMPL;
}

HRESULT CImagingFactory::CreateImageEncoderToStream(const CLSID*, IStream*, IImageEncoder** encoder) {
    if (encoder)
        *encoder = nullptr;
    return E_NOTIMPL;
}

HRESULT CImagingFactory::CreateImageEncoderToFile(const CLSID*, const WCHAR*, IImageEncoder** encoder) {
    if (encoder)
        *encoder = nullptr;
    return E_NOTIMPL;
}

HRESULT CImagingFactory::GetInstalledDecoders(UINT* count, ImageCodecInfo** decoders) {
    if (count)
        *count = 0;
    if (decoders)
        *decoders = nullptr;
    return E_NOTIMPL;
}

HRESULT CImagingFactory::GetInstalledEncoders(UINT* count, ImageCodecInfo** encoders) {
    if (count)
        *count = 0;
    if (encoders)
        *encoders = nullptr;
    return E_NOTIMPL;
}

HRESULT CImagingFactory::InstallImageCodec(const ImageCodecInfo*) {
    return E_NOTIMPL;
}
HRESULT CImagingFactory::UninstallImageCodec(const WCHAR*, UINT) {
    return E_NOTIMPL;
}

// The new factory starts with a count of 1, and that reference passes to the caller, who must
// release it.
HRESULT createImagingFactory(IImagingFactory** factory) {
    if (!factory)
        return E_POINTER;
    *factory = new (std::nothrow) CImagingFactory();
    return *factory ? S_OK : E_OUTOFMEMORY;
}

void registerImagingFactory() {
    // The callback makes a separate factory for each activation.
    port::com::registerClass(CLSID_ImagingFactory, [](REFIID iid, void** object) -> HRESULT {
        IImagingFactory* factory = nullptr;
        HRESULT hr = createImagingFactory(&factory);
        if (FAILED(hr))
            return hr;
        // The new object's own reference goes; the one that QueryInterface adds is the caller's.
        hr = factory->QueryInterface(iid, object);
        // After a successful QueryInterface the count goes from 2 to 1. After a refused interface
        // it goes from 1 to 0, which deletes the factory.
        factory->Release();
        return hr;
    });
}

} // namespace port::imaging
