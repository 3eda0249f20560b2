// Shared helpers of the imaging tests: an owning interface pointer, a factory made through the component
// model, byte builders for GIF files and PNG chunks, and pixel reads through LockBits.
#pragma once

#include "os/services/imaging/imaging.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace imaging_test {

using Bytes = std::vector<std::uint8_t>;

// Holds one reference and releases it.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { reset(); }
    void reset() {
        if (p_)
            p_->Release();
        p_ = nullptr;
    }
    T** out() {
        reset();
        return &p_;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // Gives the reference up without releasing it.
    T* detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

private:
    T* p_ = nullptr;
};

// Each test gets a factory made by CoCreateInstance, in an initialised multithreaded apartment.
class ImagingTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    HRESULT decode(const Bytes& bytes, Ref<IImage>* image);
    // Converts to `format` at the image's own size.
    HRESULT convert(IImage* image, PixelFormatID format, Ref<IBitmapImage>* bitmap);
    // Decodes and converts to `format` at the image's own size.
    HRESULT bitmapOf(const Bytes& bytes, PixelFormatID format, Ref<IBitmapImage>* bitmap);
    // Converts to `format` at the image's own size and returns the pixels of the whole bitmap read back as
    // 32-bit ARGB, row by row.
    std::vector<std::uint32_t> pixelsOf(IImage* image, PixelFormatID format = PixelFormat32bppARGB);

    Ref<IImagingFactory> factory;
};

// A GIF of `width` x `height` (the logical screen) with one frame at (left, top) of frameWidth x
// frameHeight, its indices row by row. The colour table has 4 entries. `transparent` < 0 writes no graphic
// control extension.
struct GifFrame {
    std::uint16_t left = 0;
    std::uint16_t top = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    bool interlaced = false;
    int transparent = -1;
    std::vector<std::uint8_t> indices;
};
Bytes makeGif(std::uint16_t width, std::uint16_t height, const std::vector<std::uint32_t>& colours,
              const std::vector<GifFrame>& frames);

// One PNG chunk with its length and CRC.
Bytes pngChunk(const char type[4], const Bytes& data);
// A PNG signature followed by an IHDR of the given size (8-bit RGB) and the given further chunks.
Bytes pngWithHeader(std::uint32_t width, std::uint32_t height, const std::vector<Bytes>& chunks);

Bytes readFile(const std::string& path);
std::u16string widen(const std::string& s);

} // namespace imaging_test
