// Implements the PNG writer and reader (png_file.h) on the imaging component's encoder and decoder, so that
// libpng is used in that one place.
#include "os/automation/png_file.h"

#include "os/backend/screen.h"
#include "os/services/imaging/image_decoder.h"
#include "os/services/imaging/image_encoder.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>

namespace port::automation {

namespace {
// Moves pixels between memory and PNG files. Both writePng forms end in writeFile, which encodes
// the whole picture in memory before it opens the file, so a failed encoding leaves an existing
// file untouched. readPng goes the other way through the decoder, and captureScreen copies the
// framebuffer into an Image that writeScreenshot saves. An Image has no row padding, while a
// surface has a stride, counted in pixels.
struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f)
            std::fclose(f);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool writeFile(const std::string& path, int width, int height, const std::uint32_t* pixels, int stride) {
    if (width <= 0 || height <= 0 || !pixels || stride < width)
        return false;
    std::vector<std::uint8_t> bytes;
    if (FAILED(imaging::encodePngRgb(pixels, static_cast<UINT>(width), static_cast<UINT>(height),
                                     static_cast<std::size_t>(stride), &bytes)))
        return false;
    bool ok = false;
    {
        // The inner block closes the file before the remove below, which some platforms refuse for
        // an open file.
        File f(std::fopen(path.c_str(), "wb"));
        if (!f)
            return false;
        ok = std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size();
        // Flushing brings out write errors still held in the buffer. It stands left of the && so
        // that it runs even after a short write.
        ok = (std::fflush(f.get()) == 0) && ok;
    }
    if (!ok)
        std::remove(path.c_str());
    return ok;
}
} // namespace

bool writePng(const std::string& path, const gdi::Surface& surface) {
    return writeFile(path, surface.width, surface.height, surface.pixels, surface.stride);
}

bool writePng(const std::string& path, const Image& image) {
    // The encoder gets only a pointer and the dimensions, so a vector shorter than width times
    // height would be read past its end.
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return false;
    return writeFile(path, image.width, image.height, image.pixels.data(), image.width);
}

std::optional<Image> readPng(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    // Covers the file's bytes as well as the decoded pixels: running out of memory for either
    // gives no image instead of an exception.
    try {
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        imaging::DecodedImage decoded;
        if (in.bad() || FAILED(imaging::decodePng(bytes.data(), bytes.size(), &decoded)))
            return std::nullopt;
        Image image;
        image.width = static_cast<int>(decoded.canvas->width);
        image.height = static_cast<int>(decoded.canvas->height);
        image.pixels.reserve(decoded.canvas->pixels.size());
        // The mask clears the alpha byte and leaves the colour alone: 0x80FF0000 becomes
        // 0x00FF0000.
        for (std::uint32_t argb : decoded.canvas->pixels)
            image.pixels.push_back(argb & 0x00FFFFFFu);
        return image;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

Image captureScreen() {
    gdi::Surface& s = Screen::get().surface();
    Image image;
    image.width = s.width;
    image.height = s.height;
    image.pixels.resize(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height));
    // Copies by pixel because the source rows may be padded. With width 240 and stride 256, pixel
    // (5, 2) moves from index 517 to 485.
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
