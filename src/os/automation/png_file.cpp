// Implements the PNG writer and reader (png_file.h) on libpng.
#include "os/automation/png_file.h"

#include "os/backend/screen.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace port::automation {

namespace {
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors through longjmp; silence its warnings and messages so that a damaged file is only a
// failed read.
void quietWarning(png_structp, png_const_charp) {}
void quietError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

bool writeRows(std::FILE* f, int width, int height, const std::uint32_t* pixels, int stride) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Declared before setjmp and not changed after it, so that the jump leaves them valid.
    std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* src = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        for (int x = 0; x < width; ++x) {
            row[static_cast<std::size_t>(x) * 3 + 0] = static_cast<png_byte>((src[x] >> 16) & 0xFF);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>((src[x] >> 8) & 0xFF);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(src[x] & 0xFF);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writeFile(const std::string& path, int width, int height, const std::uint32_t* pixels, int stride) {
    if (width <= 0 || height <= 0 || !pixels || stride < width)
        return false;
    bool ok = false;
    {
        File f(std::fopen(path.c_str(), "wb"));
        if (!f)
            return false;
        ok = writeRows(f.get(), width, height, pixels, stride);
        ok = (std::fflush(f.get()) == 0) && ok;
    }
    if (!ok)
        std::remove(path.c_str());
    return ok;
}

bool readRows(std::FILE* f, Image& image) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, quietWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    std::vector<png_byte> data;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, f);
    // Screenshots are small; a header claiming a giant image is refused before any allocation.
    png_set_user_limits(png, 16384, 16384);
    png_read_info(png, info);
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    if (rowBytes != static_cast<std::size_t>(width) * 4)
        png_error(png, "unexpected row layout");
    data.resize(rowBytes * height);
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = data.data() + static_cast<std::size_t>(y) * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);

    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const png_byte* p = data.data() + i * 4;
        image.pixels[i] =
            (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[2];
    }
    return true;
}
} // namespace

bool writePng(const std::string& path, const gdi::Surface& surface) {
    return writeFile(path, surface.width, surface.height, surface.pixels, surface.stride);
}

bool writePng(const std::string& path, const Image& image) {
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return false;
    return writeFile(path, image.width, image.height, image.pixels.data(), image.width);
}

std::optional<Image> readPng(const std::string& path) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return std::nullopt;
    Image image;
    if (!readRows(f.get(), image))
        return std::nullopt;
    return image;
}

Image captureScreen() {
    gdi::Surface& s = Screen::get().surface();
    Image image;
    image.width = s.width;
    image.height = s.height;
    image.pixels.resize(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height));
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            image.pixels[static_cast<std::size_t>(y) * s.width + x] =
                s.pixels[static_cast<std::size_t>(y) * s.stride + x] & 0x00FFFFFFu;
    return image;
}

bool writeScreenshot(const std::string& path) {
    return writePng(path, captureScreen());
}

} // namespace port::automation
