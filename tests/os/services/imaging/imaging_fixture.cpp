// Shared helpers of the imaging tests (imaging_fixture.h).
#include "imaging_fixture.h"

#include <fstream>
#include <iterator>

namespace imaging_test {

// Sets up COM and the factory for each test, and holds the helpers that lead from bytes to pixels:
// `decode` makes an image, `convert` makes a bitmap of it, and `pixelsOf` locks that bitmap and
// copies it out. SetUp must register the factory before it asks COM to create one. The other half
// builds GIF and PNG files byte by byte, so that a test can state sizes and damage exactly;
// `makeGif` rests on the uncompressed LZW writer, and the PNG builders on the chunk checksum.
void ImagingTest::SetUp() {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    port::imaging::registerImagingFactory();
    ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                               reinterpret_cast<void**>(factory.out())),
              S_OK);
}

void ImagingTest::TearDown() {
    // The factory is a COM object, so its reference goes before COM is closed down.
    factory.reset();
    CoUninitialize();
}

// No disposal flag is passed, so the vector keeps its storage and the caller stays its owner.
HRESULT ImagingTest::decode(const Bytes& bytes, Ref<IImage>* image) {
    return factory->CreateImageFromBuffer(bytes.data(), static_cast<UINT>(bytes.size()),
                                          BufferDisposalFlagNone, image->out());
}

// Converts at the image's own size, so no scaling affects the pixels.
HRESULT ImagingTest::convert(IImage* image, PixelFormatID format, Ref<IBitmapImage>* bitmap) {
    ImageInfo info{};
    HRESULT hr = image->GetImageInfo(&info);
    if (FAILED(hr))
        return hr;
    return factory->CreateBitmapFromImage(image, info.Width, info.Height, format, InterpolationHintDefault,
                                          bitmap->out());
}

HRESULT ImagingTest::bitmapOf(const Bytes& bytes, PixelFormatID format, Ref<IBitmapImage>* bitmap) {
    Ref<IImage> image;
    HRESULT hr = decode(bytes, &image);
    return FAILED(hr) ? hr : convert(image.get(), format, bitmap);
}

// Returns the pixels row by row, so that (x, y) is element y x width + x. The `format` is only
// that of the bitmap in between; the lock is ARGB in any case, so a premultiplied bitmap is
// converted back before it is read. A failed conversion gives an empty vector.
std::vector<std::uint32_t> ImagingTest::pixelsOf(IImage* image, PixelFormatID format) {
    Ref<IBitmapImage> bitmap;
    // ASSERT cannot be used in a function that returns a value, hence the EXPECT and the separate
    // null check.
    EXPECT_EQ(convert(image, format, &bitmap), S_OK);
    if (!bitmap)
        return {};
    BitmapData data{};
    EXPECT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
    std::vector<std::uint32_t> pixels;
    for (UINT y = 0; y < data.Height; ++y) {
        // Steps by Stride and not by width x 4, so padding at the end of a row is never taken for
        // pixels.
        const auto* row =
            static_cast<const std::uint8_t*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride;
        for (UINT x = 0; x < data.Width; ++x) {
            const std::uint8_t* p = row + 4 * x;
            pixels.push_back(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
        }
    }
    EXPECT_EQ(bitmap->UnlockBits(&data), S_OK);
    return pixels;
}

namespace {

// Low byte first, as GIF stores its sizes.
void put16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// High byte first, as PNG stores its numbers: 4096 becomes 00 00 10 00.
void put32be(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// LZW data that never compresses (minimum code size 2, four colours): a clear code before every second data
// code keeps the table below eight entries, so that every code stays 3 bits wide.
Bytes lzwUncompressed(const std::vector<std::uint8_t>& indices) {
    // These follow from the minimum code size of 2: clear is 2^2, end is the next code, and codes
    // start one bit wider, at 3.
    constexpr unsigned clearCode = 4;
    constexpr unsigned endCode = 5;
    constexpr unsigned width = 3;
    constexpr std::size_t run = 2;
    Bytes out;
    std::uint32_t buffer = 0;
    unsigned bits = 0;
    // Packs codes from the lowest bit up: clear, 0, 1 give 4 | 0 << 3 | 1 << 6 = 0x44, with one
    // bit left over for the next byte.
    auto emit = [&](unsigned code) {
        buffer |= code << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(static_cast<std::uint8_t>(buffer));
            buffer >>= 8;
            bits -= 8;
        }
    };
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // After a clear the next free entry is 6. The first code adds none and the second adds 6,
        // so the table is reset before it could fill and widen the codes.
        if (i % run == 0)
            emit(clearCode);
        emit(indices[i]);
    }
    emit(endCode);
    // The last bits go out in a byte whose unused high bits are zero.
    if (bits > 0)
        out.push_back(static_cast<std::uint8_t>(buffer));
    return out;
}

// The bitwise form of the checksum that PNG uses. An earlier result can be passed as `crc` to
// continue it, because the first inversion undoes the last one.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction turns the low bit into a mask of all ones or all zeros, so the
        // polynomial is applied only when that bit is set.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

} // namespace

// Indices must stay below 4: the LZW writer emits them as they are, and 4 and 5 would read as its
// clear and end codes. A frame needs width x height indices.
Bytes makeGif(std::uint16_t width, std::uint16_t height, const std::vector<std::uint32_t>& colours,
              const std::vector<GifFrame>& frames) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    put16(out, width);
    put16(out, height);
    out.push_back(0x80 | 0x10 | 0x01); // global table of 2^(1+1) entries
    out.push_back(0);
    out.push_back(0);
    // The header promises four entries, so four are written whatever the caller gave: missing ones
    // are black and further ones are left out.
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint32_t c = i < colours.size() ? colours[i] : 0;
        out.push_back(static_cast<std::uint8_t>(c >> 16));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
        out.push_back(static_cast<std::uint8_t>(c));
    }
    for (const GifFrame& frame : frames) {
        // A negative index means none, and then no control block is written. Index 3 gives 21 F9
        // 04 01 00 00 03 00, where the 01 marks the index as valid.
        if (frame.transparent >= 0) {
            out.insert(out.end(), {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00});
            out.push_back(static_cast<std::uint8_t>(frame.transparent));
            out.push_back(0x00);
        }
        out.push_back(0x2C);
        put16(out, frame.left);
        put16(out, frame.top);
        put16(out, frame.width);
        put16(out, frame.height);
        out.push_back(frame.interlaced ? 0x40 : 0x00);
        // Interlaced frames store their rows pass by pass.
        std::vector<std::uint8_t> stored;
        if (frame.interlaced) {
            static constexpr int start[4] = {0, 4, 2, 1};
            static constexpr int step[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int row = start[pass]; row < frame.height; row += step[pass])
                    stored.insert(stored.end(), frame.indices.begin() + row * frame.width,
                                  frame.indices.begin() + (row + 1) * frame.width);
        } else {
            stored = frame.indices;
        }
        // The minimum code size must agree with the constants in `lzwUncompressed`.
        out.push_back(2);
        const Bytes lzw = lzwUncompressed(stored);
        // A block's length is a single byte, so 300 bytes of data are split into blocks of 255 and
        // 45; the zero written after the loop ends the list.
        for (std::size_t pos = 0; pos < lzw.size(); pos += 255) {
            const std::size_t n = std::min<std::size_t>(255, lzw.size() - pos);
            out.push_back(static_cast<std::uint8_t>(n));
            out.insert(out.end(), lzw.begin() + static_cast<std::ptrdiff_t>(pos),
                       lzw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        }
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

// The length counts the data alone, while the checksum covers the type and the data. An empty IEND
// is therefore 12 bytes, with a checksum over its four letters.
Bytes pngChunk(const char type[4], const Bytes& data) {
    Bytes out;
    put32be(out, static_cast<std::uint32_t>(data.size()));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32be(out, crc32(body.data(), body.size()));
    return out;
}

// Appends the chunks unchanged and adds no IEND of its own, so the caller decides what follows the
// header.
Bytes pngWithHeader(std::uint32_t width, std::uint32_t height, const std::vector<Bytes>& chunks) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32be(header, width);
    put32be(header, height);
    // Eight bits per channel, colour type 2 (RGB), and no interlacing; with the two sizes this
    // makes the 13 bytes of an IHDR.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    const Bytes ihdr = pngChunk("IHDR", header);
    out.insert(out.end(), ihdr.begin(), ihdr.end());
    for (const Bytes& chunk : chunks)
        out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

// A file that cannot be opened gives empty bytes and no error.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Copies each char into one unit without decoding UTF-8, so it suits ASCII paths only.
std::u16string widen(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

} // namespace imaging_test
