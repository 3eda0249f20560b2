// PNG encoding through libpng (image_encoder.h).
//
// libpng reports errors by a long jump back to the setjmp in runPng. As in the decoder, nothing between that
// setjmp and the jump owns a resource with a destructor: the row buffer and libpng's structures belong to the
// PngWriteJob of the caller, which frees them on every path.
#include "os/services/imaging/image_decoder.h"
#include "os/services/imaging/image_encoder.h"
#include "os/services/imaging/png_handlers.h"

#include <csetjmp>
#include <new>

namespace port::imaging {

namespace {

struct PngWriteJob {
    const std::uint32_t* pixels = nullptr;
    UINT width = 0;
    UINT height = 0;
    std::size_t stride = 0;
    std::vector<std::uint8_t>* out = nullptr;
    std::vector<png_byte> row;
    png_structp png = nullptr;
    png_infop info = nullptr;
    // The result that a long jump out of libpng returns.
    HRESULT failure = E_FAIL;

    ~PngWriteJob() {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

void writeData(png_structp png, png_bytep data, std::size_t length) {
    auto* job = static_cast<PngWriteJob*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        job->out->insert(job->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    // The jump leaves this frame only after the try block has ended.
    if (!stored) {
        job->failure = E_OUTOFMEMORY;
        png_error(png, "out of memory");
    }
}
void flushData(png_structp) {}

HRESULT runPng(PngWriteJob* job) {
    job->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, job, pngError, pngWarning);
    if (!job->png)
        return E_OUTOFMEMORY;
    job->info = png_create_info_struct(job->png);
    if (!job->info)
        return E_OUTOFMEMORY;
    if (setjmp(png_jmpbuf(job->png)))
        return job->failure;

    png_set_write_fn(job->png, job, writeData, flushData);
    png_set_IHDR(job->png, job->info, job->width, job->height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(job->png, job->info);
    png_byte* row = job->row.data();
    for (UINT y = 0; y < job->height; ++y) {
        const std::uint32_t* src = job->pixels + static_cast<std::size_t>(y) * job->stride;
        for (UINT x = 0; x < job->width; ++x) {
            row[static_cast<std::size_t>(x) * 3 + 0] = static_cast<png_byte>((src[x] >> 16) & 0xFF);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>((src[x] >> 8) & 0xFF);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(src[x] & 0xFF);
        }
        png_write_row(job->png, row);
    }
    png_write_end(job->png, nullptr);
    return S_OK;
}

} // namespace

HRESULT encodePngRgb(const std::uint32_t* pixels, UINT width, UINT height, std::size_t stride,
                     std::vector<std::uint8_t>* out) {
    if (!pixels || !out || stride < width || !acceptableSize(width, height))
        return E_INVALIDARG;
    PngWriteJob job;
    job.pixels = pixels;
    job.width = width;
    job.height = height;
    job.stride = stride;
    job.out = out;
    try {
        job.row.resize(static_cast<std::size_t>(width) * 3);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // A failure leaves `out` as it was given.
    const std::size_t kept = out->size();
    const HRESULT hr = runPng(&job);
    if (FAILED(hr))
        out->resize(kept);
    return hr;
}

} // namespace port::imaging
