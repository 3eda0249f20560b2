// PNG decoding through libpng (image_decoder.h).
//
// libpng reports errors by a long jump back to the setjmp in runPng. Nothing between that setjmp and the
// jump owns a resource with a destructor: the pixel rows and libpng's structures belong to the PngJob of the
// caller, which frees them on every path, so a corrupt file cannot leak or run a destructor twice.
#include "os/services/imaging/image_decoder.h"
#include "os/services/imaging/png_handlers.h"

#include <csetjmp>
#include <cstring>

namespace port::imaging {

namespace {

struct PngJob {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t> rgba;
    std::vector<png_bytep> rows;
    // The result that a long jump out of libpng returns.
    HRESULT failure = E_FAIL;
    UINT width = 0;
    UINT height = 0;
    int colorType = 0;
    int bitDepth = 0;
    bool transparency = false;
    double xdpi = 96.0;
    double ydpi = 96.0;
    bool realDpi = false;

    ~PngJob() {
        if (png)
            png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    }
};

void readData(png_structp png, png_bytep out, std::size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (length > job->size - job->position)
        png_error(png, "truncated");
    std::memcpy(out, job->data + job->position, length);
    job->position += length;
}

HRESULT runPng(PngJob* job) {
    job->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, pngError, pngWarning);
    if (!job->png)
        return E_OUTOFMEMORY;
    job->info = png_create_info_struct(job->png);
    if (!job->info)
        return E_OUTOFMEMORY;
    if (setjmp(png_jmpbuf(job->png)))
        return job->failure;

    png_set_read_fn(job->png, job, readData);
    // Ancillary chunks are bounded too, so that a hostile text or profile chunk cannot take much memory.
    png_set_chunk_malloc_max(job->png, 8u * 1024 * 1024);
    png_read_info(job->png, job->info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int interlace = 0;
    png_get_IHDR(job->png, job->info, &width, &height, &job->bitDepth, &job->colorType, &interlace, nullptr,
                 nullptr);
    if (!acceptableSize(width, height))
        return E_OUTOFMEMORY;
    job->width = width;
    job->height = height;

    png_uint_32 resX = 0;
    png_uint_32 resY = 0;
    int unit = 0;
    if (png_get_pHYs(job->png, job->info, &resX, &resY, &unit) && unit == PNG_RESOLUTION_METER && resX > 0 &&
        resY > 0) {
        job->xdpi = resX * 0.0254;
        job->ydpi = resY * 0.0254;
        job->realDpi = true;
    }

    const bool hasTrns = png_get_valid(job->png, job->info, PNG_INFO_tRNS) != 0;
    job->transparency = (job->colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTrns;

    // Every image becomes 8-bit RGBA: palettes and low-depth greys expand, tRNS becomes an alpha channel,
    // 16-bit samples are scaled to 8 bits with rounding.
    png_set_expand(job->png);
    if (job->bitDepth == 16)
        png_set_scale_16(job->png);
    if ((job->colorType & PNG_COLOR_MASK_COLOR) == 0)
        png_set_gray_to_rgb(job->png);
    if (!job->transparency)
        png_set_filler(job->png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    if (png_get_rowbytes(job->png, job->info) != static_cast<std::size_t>(width) * 4)
        return E_FAIL;

    job->rgba.resize(static_cast<std::size_t>(width) * height * 4);
    job->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        job->rows[y] = job->rgba.data() + static_cast<std::size_t>(y) * width * 4;
    png_read_image(job->png, job->rows.data());
    png_read_end(job->png, nullptr);
    return S_OK;
}

// The format that the image's own samples have: indexed for palettes and greys of up to 8 bits, 24-bit RGB
// for the rest, and 32-bit ARGB whenever the image carries transparency.
PixelFormatID nativeFormatOf(const PngJob& job) {
    if (job.transparency)
        return PixelFormat32bppARGB;
    const bool indexed = job.colorType == PNG_COLOR_TYPE_PALETTE ||
                         (job.colorType == PNG_COLOR_TYPE_GRAY && job.bitDepth <= 8);
    if (!indexed)
        return PixelFormat24bppRGB;
    if (job.bitDepth == 1)
        return PixelFormat1bppIndexed;
    if (job.bitDepth <= 4)
        return PixelFormat4bppIndexed;
    return PixelFormat8bppIndexed;
}

} // namespace

HRESULT decodePng(const std::uint8_t* data, std::size_t size, DecodedImage* out) {
    if (!data || !out)
        return E_INVALIDARG;
    PngJob job;
    job.data = data;
    job.size = size;
    HRESULT hr = runPng(&job);
    if (FAILED(hr))
        return hr;

    auto canvas = std::make_shared<Canvas>();
    canvas->width = job.width;
    canvas->height = job.height;
    canvas->pixels.resize(static_cast<std::size_t>(job.width) * job.height);
    bool translucent = false;
    const std::uint8_t* p = job.rgba.data();
    for (std::uint32_t& pixel : canvas->pixels) {
        pixel = (static_cast<std::uint32_t>(p[3]) << 24) | (static_cast<std::uint32_t>(p[0]) << 16) |
                (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
        if (p[3] != 0 && p[3] != 0xFF)
            translucent = true;
        p += 4;
    }

    out->canvas = std::move(canvas);
    out->rawFormat = ImageFormatPNG;
    out->nativeFormat = nativeFormatOf(job);
    out->flags =
        ImageFlagsHasRealPixelSize | ImageFlagsReadOnly |
        ((job.colorType & PNG_COLOR_MASK_COLOR) ? ImageFlagsColorSpaceRGB : ImageFlagsColorSpaceGRAY);
    if (job.transparency)
        out->flags |= ImageFlagsHasAlpha;
    if (translucent)
        out->flags |= ImageFlagsHasTranslucent;
    if (job.realDpi)
        out->flags |= ImageFlagsHasRealDPI;
    out->xdpi = job.xdpi;
    out->ydpi = job.ydpi;
    return S_OK;
}

} // namespace port::imaging
