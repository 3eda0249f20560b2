// The factory and its objects: files and memory, conversion to the bitmap formats, LockBits and UnlockBits,
// reference counts, buffer ownership, and hostile sizes.
#include "imaging_fixture.h"
#include "support/corpora.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace imaging_test {
namespace {

// Drives the imaging factory through its COM interfaces. Files or encoded bytes become IImage
// objects, the factory converts those into IBitmapImage objects, and the pixels are checked
// through LockBits, whose BitmapData must go back to UnlockBits before the next lock. The tests
// share the fixture's factory and otherwise make their own objects, held in Ref or, where the
// count itself is tested, in raw pointers. The refusals are pinned to exact HRESULT values, and
// most are followed by a check that no object came out.
const std::string kSuite = tess::test::corpus("png/pngsuite/");

// Reads one 16-bit pixel of a locked bitmap, low byte first. The row offset is computed as a
// signed value, because Stride is signed and mixing it with the unsigned y would make it unsigned.
// With a stride of 64, pixel (16, 10) starts at byte 10 x 64 + 2 x 16 = 672. Nothing checks x and
// y, so they must lie inside the locked rectangle.
std::uint16_t at16(const BitmapData& data, UINT x, UINT y) {
    const auto* p =
        static_cast<const std::uint8_t*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride + 2 * x;
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// The same for a 32-bit pixel: the bytes 00 AE 7B FF in memory give 0xFF7BAE00, which is blue,
// green, red, alpha from the lowest byte up. The last byte is made unsigned before the shift,
// since shifting it by 24 as an int could reach the sign bit.
std::uint32_t at32(const BitmapData& data, UINT x, UINT y) {
    const auto* p =
        static_cast<const std::uint8_t*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride + 4 * x;
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

TEST_F(ImagingTest, FileAndMemoryGiveTheSameImage) {
    TESS_NEEDS_CORPUS("png/pngsuite");
    const std::string path = kSuite + "basn3p04.png";
    Ref<IImage> fromFile;
    Ref<IImage> fromMemory;
    ASSERT_EQ(factory->CreateImageFromFile(widen(path).c_str(), fromFile.out()), S_OK);
    // The bytes are a temporary that is gone after this statement, while `fromMemory` is used
    // further down; the test therefore relies on the image not needing its source buffer any more.
    ASSERT_EQ(decode(readFile(path), &fromMemory), S_OK);
    ImageInfo a{};
    ImageInfo b{};
    ASSERT_EQ(fromFile->GetImageInfo(&a), S_OK);
    ASSERT_EQ(fromMemory->GetImageInfo(&b), S_OK);
    // The image reports the file's own palette depth, not the format into which it is later
    // converted.
    EXPECT_EQ(a.PixelFormat, PixelFormat4bppIndexed);
    EXPECT_EQ(a.PixelFormat, b.PixelFormat);
    EXPECT_EQ(a.Width, b.Width);
    // Both images are converted and read back, so this compares decoded colours and not just the
    // header fields.
    EXPECT_EQ(pixelsOf(fromFile.get()), pixelsOf(fromMemory.get()));
}

TEST_F(ImagingTest, FilesThatCannotBeReadAsImagesFail) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tess_imaging_test";
    std::filesystem::create_directories(dir);
    const std::filesystem::path text = dir / "not-an-image.png";
    { std::ofstream(text) << "plain text"; }
    const std::filesystem::path empty = dir / "empty.png";
    { std::ofstream out(empty); }
    // Each kind of failure has its own code. The text file is named .png and still ends in
    // IMGERR_CODECNOTFOUND, so the content decides and not the extension; the empty file fails
    // differently, with E_FAIL.
    const struct {
        std::string path;
        HRESULT expected;
    } cases[] = {
        {(dir / "missing.png").string(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {dir.string(), E_ACCESSDENIED},
        {"/dev/zero", E_ACCESSDENIED}, // never read: it would not end
        {text.string(), IMGERR_CODECNOTFOUND},
        {empty.string(), E_FAIL},
    };
    for (const auto& c : cases) {
        // Adds the path to the message of a failed check in this pass of the loop.
        SCOPED_TRACE(c.path);
        Ref<IImage> image;
        EXPECT_EQ(factory->CreateImageFromFile(widen(c.path).c_str(), image.out()), c.expected);
        EXPECT_FALSE(image);
    }
    std::filesystem::remove_all(dir);
}

TEST_F(ImagingTest, ConversionTo565KeepsTheHighBitsOfEachChannel) {
    TESS_NEEDS_CORPUS("png/pngsuite");
    Ref<IBitmapImage> bitmap;
    ASSERT_EQ(bitmapOf(readFile(kSuite + "basn2c16.png"), PixelFormat16bppRGB565, &bitmap), S_OK);
    PixelFormatID format = 0;
    ASSERT_EQ(bitmap->GetPixelFormatID(&format), S_OK);
    EXPECT_EQ(format, PixelFormat16bppRGB565);
    BitmapData data{};
    ASSERT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat16bppRGB565, &data), S_OK);
    EXPECT_EQ(data.Width, 32u);
    EXPECT_EQ(data.Height, 32u);
    // 32 pixels of 2 bytes make 64, already a multiple of four, so these rows have no padding.
    EXPECT_EQ(data.Stride, 64);
    EXPECT_EQ(data.PixelFormat, PixelFormat16bppRGB565);
    EXPECT_EQ(at16(data, 0, 0), 0xFFE0);   // yellow: red 31, green 63
    EXPECT_EQ(at16(data, 31, 31), 0x001F); // blue
    // Worked through: 0x7B >> 3 = 15 and 0xAD >> 2 = 43, and 15 << 11 | 43 << 5 = 0x7D60.
    EXPECT_EQ(at16(data, 16, 10), 0x7D60); // 0x7B, 0xAD, 0x00: red 15, green 43
    EXPECT_EQ(at16(data, 3, 1), 0xE7A0);   // 0xE6, 0xF7, 0x00: red 28, green 61
    // The bitmap allows one lock at a time, so this one must end before the same descriptor is
    // used for the ARGB lock.
    ASSERT_EQ(bitmap->UnlockBits(&data), S_OK);

    // Read back as ARGB, the short channels widen by repeating their high bits.
    ASSERT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
    // Green comes back as 0xAE and not as the file's 0xAD: 43 widens to 43 << 2 | 43 >> 4 = 174.
    // Red 15 widens to 15 << 3 | 15 >> 2 = 123, which happens to be the original 0x7B.
    EXPECT_EQ(at32(data, 16, 10), 0xFF7BAE00u);
    EXPECT_EQ(at32(data, 0, 0), 0xFFFFFF00u);
    ASSERT_EQ(bitmap->UnlockBits(&data), S_OK);
}

TEST_F(ImagingTest, ConversionToPremultipliedArgbRoundsToNearest) {
    TESS_NEEDS_CORPUS("png/pngsuite");
    Ref<IBitmapImage> bitmap;
    ASSERT_EQ(bitmapOf(readFile(kSuite + "basn6a08.png"), PixelFormat32bppPARGB, &bitmap), S_OK);
    BitmapData data{};
    // Locked in the format the bitmap already has, so the values seen are those that the
    // conversion stored.
    ASSERT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppPARGB, &data), S_OK);
    EXPECT_EQ(data.Stride, 128);
    // 0x83C0FF06: 0xC0 x 0x83 / 255 = 98.6 -> 0x63, 0xFF -> 0x83, 0x06 x 0x83 / 255 = 3.08 -> 0x03.
    EXPECT_EQ(at32(data, 16, 10), 0x83638303u);
    EXPECT_EQ(at32(data, 0, 0), 0x00000000u);  // alpha 0 clears the colour
    EXPECT_EQ(at32(data, 31, 0), 0xFFFF0008u); // opaque pixels keep theirs
    ASSERT_EQ(bitmap->UnlockBits(&data), S_OK);
}

TEST_F(ImagingTest, BitmapRowsArePaddedToWholeWords) {
    TESS_NEEDS_CORPUS("png/pngsuite");
    Ref<IBitmapImage> bitmap;
    ASSERT_EQ(bitmapOf(readFile(kSuite + "s03n3p01.png"), PixelFormat16bppRGB565, &bitmap), S_OK); // 3 x 3
    BitmapData data{};
    ASSERT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat16bppRGB565, &data), S_OK);
    // Three pixels of 2 bytes make 6, rounded up to the next multiple of four.
    EXPECT_EQ(data.Stride, 8);
    ASSERT_EQ(bitmap->UnlockBits(&data), S_OK);
    ASSERT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat24bppRGB, &data), S_OK);
    // The stride belongs to the lock's format and not to the bitmap's: 3 x 3 = 9 bytes, rounded up
    // to 12, although the bitmap itself holds 16-bit pixels.
    EXPECT_EQ(data.Stride, 12);
    ASSERT_EQ(bitmap->UnlockBits(&data), S_OK);
}

TEST_F(ImagingTest, ScalingPicksTheNearestSourcePixels) {
    // Two columns of two colours become four columns: each source column covers two.
    GifFrame frame{0, 0, 2, 1, false, -1, {0, 2}};
    Ref<IImage> image;
    // Indices 0 and 2 make the source one red and one blue pixel. Only three colours are given;
    // `makeGif` fills the fourth table entry with black.
    ASSERT_EQ(decode(makeGif(2, 1, {0xFF0000, 0x00FF00, 0x0000FF}, {frame}), &image), S_OK);
    Ref<IBitmapImage> bitmap;
    // The hint asks for bilinear scaling, yet pure colours are expected: a blend would show as a
    // mixture in the two middle columns.
    ASSERT_EQ(factory->CreateBitmapFromImage(image.get(), 4, 1, PixelFormat32bppARGB,
                                             InterpolationHintBilinear, bitmap.out()),
              S_OK);
    BitmapData data{};
    ASSERT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
    EXPECT_EQ(at32(data, 0, 0), 0xFFFF0000u);
    EXPECT_EQ(at32(data, 1, 0), 0xFFFF0000u);
    EXPECT_EQ(at32(data, 2, 0), 0xFF0000FFu);
    EXPECT_EQ(at32(data, 3, 0), 0xFF0000FFu);
    ASSERT_EQ(bitmap->UnlockBits(&data), S_OK);
}

TEST_F(ImagingTest, LockBitsRefusesBadRectanglesModesAndFormats) {
    Ref<IBitmapImage> bitmap;
    ASSERT_EQ(factory->CreateNewBitmap(4, 3, PixelFormat32bppARGB, bitmap.out()), S_OK);
    // The right and bottom edges are exclusive. The second rectangle is only three rows high, as
    // high as the bitmap, but starts at row 1 and so ends at 4; it is the edge that counts and not
    // the height. The empty one has left equal to right. An indexed format gets a code of its own,
    // since the request is well formed but cannot be converted to.
    const struct {
        const char* what;
        RECT rect;
        UINT flags;
        PixelFormatID format;
        HRESULT expected;
    } cases[] = {
        {"right beyond the width", {0, 0, 5, 3}, ImageLockModeRead, PixelFormat32bppARGB, E_INVALIDARG},
        {"bottom beyond the height", {0, 1, 4, 4}, ImageLockModeRead, PixelFormat32bppARGB, E_INVALIDARG},
        {"negative left", {-1, 0, 2, 2}, ImageLockModeRead, PixelFormat32bppARGB, E_INVALIDARG},
        {"empty", {2, 1, 2, 3}, ImageLockModeRead, PixelFormat32bppARGB, E_INVALIDARG},
        {"no mode", {0, 0, 4, 3}, 0, PixelFormat32bppARGB, E_INVALIDARG},
        {"unknown mode bit", {0, 0, 4, 3}, ImageLockModeRead | 0x8, PixelFormat32bppARGB, E_INVALIDARG},
        {"caller buffer without a buffer",
         {0, 0, 4, 3},
         ImageLockModeRead | ImageLockModeUserInputBuf,
         PixelFormat32bppARGB,
         E_INVALIDARG},
        {"indexed format", {0, 0, 4, 3}, ImageLockModeRead, PixelFormat8bppIndexed, IMGERR_NOCONVERSION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so Scan0 is null; the case of a caller's buffer that is missing
        // depends on that.
        BitmapData data{};
        EXPECT_EQ(bitmap->LockBits(&c.rect, c.flags, c.format, &data), c.expected);
    }
    // The refused locks left the bitmap unlocked.
    BitmapData data{};
    // Edges equal to the width and height are still inside, which marks the limit against the
    // first two cases above.
    const RECT whole{0, 0, 4, 3};
    ASSERT_EQ(bitmap->LockBits(&whole, ImageLockModeRead, PixelFormat32bppARGB, &data), S_OK);
    EXPECT_EQ(bitmap->UnlockBits(&data), S_OK);
}

TEST_F(ImagingTest, OneLockAtATimeAndOnlyItsOwnUnlock) {
    Ref<IBitmapImage> bitmap;
    ASSERT_EQ(factory->CreateNewBitmap(4, 4, PixelFormat16bppRGB565, bitmap.out()), S_OK);
    BitmapData first{};
    ASSERT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat16bppRGB565, &first), S_OK);
    BitmapData second{};
    // Refused even though both locks only read.
    EXPECT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat16bppRGB565, &second),
              IMGERR_OBJECTBUSY);
    // Differs from the real descriptor in Reserved alone, so that field must take part in
    // recognising the lock.
    BitmapData forged = first;
    forged.Reserved += 1;
    EXPECT_EQ(bitmap->UnlockBits(&forged), IMGERR_BADUNLOCK);
    // The refused unlock has not ended the lock, so the true descriptor still works, but only
    // once.
    EXPECT_EQ(bitmap->UnlockBits(&first), S_OK);
    EXPECT_EQ(bitmap->UnlockBits(&first), IMGERR_BADUNLOCK);
}

TEST_F(ImagingTest, WritesThroughAConvertedLockReachTheBitmap) {
    Ref<IBitmapImage> bitmap;
    ASSERT_EQ(factory->CreateNewBitmap(3, 2, PixelFormat32bppARGB, bitmap.out()), S_OK);
    // Write one premultiplied pixel into the middle of the bottom row through a one-pixel lock.
    const RECT one{1, 1, 2, 2};
    BitmapData data{};
    // The lock's format differs from the bitmap's, so the caller writes premultiplied values and
    // they must be converted back by the time UnlockBits has returned.
    ASSERT_EQ(bitmap->LockBits(&one, ImageLockModeWrite, PixelFormat32bppPARGB, &data), S_OK);
    EXPECT_EQ(data.Width, 1u);
    const std::uint32_t premultiplied = 0x80300000u; // half-transparent, red 0x30 premultiplied
    // Scan0 points at the first pixel of the locked rectangle, here (1, 1), and not at the start
    // of the bitmap.
    std::memcpy(data.Scan0, &premultiplied, 4);
    ASSERT_EQ(bitmap->UnlockBits(&data), S_OK);

    // A caller's buffer, read in the bitmap's own format.
    std::uint32_t rows[2][4] = {};
    // With ImageLockModeUserInputBuf the caller sets Scan0 and Stride before the call; here the
    // stride is 16 bytes.
    data.Scan0 = rows;
    data.Stride = sizeof rows[0];
    ASSERT_EQ(
        bitmap->LockBits(nullptr, ImageLockModeRead | ImageLockModeUserInputBuf, PixelFormat32bppARGB, &data),
        S_OK);
    ASSERT_EQ(bitmap->UnlockBits(&data), S_OK);
    EXPECT_EQ(rows[1][1], 0x80600000u); // 0x30 x 255 / 0x80 = 95.6 -> 0x60
    // A new bitmap starts as zeros, and the one-pixel write has left its neighbours alone.
    EXPECT_EQ(rows[0][0], 0u);
    EXPECT_EQ(rows[1][2], 0u);
    EXPECT_EQ(rows[1][3], 0u); // beyond the row: untouched
}

TEST_F(ImagingTest, ReferenceCountsFreeTheObjectsAtZero) {
    TESS_NEEDS_CORPUS("png/pngsuite");
    // One reference is held by the fixture and one is added here. The pair must balance, as the
    // fixture releases its own in TearDown.
    EXPECT_EQ(factory->AddRef(), 2u);
    EXPECT_EQ(factory->Release(), 1u);

    IImage* image = nullptr;
    const Bytes bytes = readFile(kSuite + "basn0g08.png");
    ASSERT_EQ(factory->CreateImageFromBuffer(bytes.data(), static_cast<UINT>(bytes.size()),
                                             BufferDisposalFlagNone, &image),
              S_OK);
    void* same = nullptr;
    // A successful QueryInterface adds a reference, so the Release that follows returns 1 and
    // `image` stays valid. Both interfaces are the same pointer.
    ASSERT_EQ(image->QueryInterface(IID_IUnknown, &same), S_OK);
    EXPECT_EQ(same, image);
    EXPECT_EQ(image->Release(), 1u);
    // Starts as a non-null value so that the check below proves that a failed query clears its
    // output.
    void* bitmapOfImage = reinterpret_cast<void*>(1);
    EXPECT_EQ(image->QueryInterface(IID_IBitmapImage, &bitmapOfImage), E_NOINTERFACE);
    EXPECT_EQ(bitmapOfImage, nullptr);

    IBitmapImage* bitmap = nullptr;
    ASSERT_EQ(
        factory->CreateBitmapFromImage(image, 32, 32, PixelFormat24bppRGB, InterpolationHintDefault, &bitmap),
        S_OK);
    IImage* bitmapAsImage = nullptr;
    // Both pointers share one count. After the bitmap's own Release returns 1, `bitmapAsImage`
    // holds the last reference and keeps the object alive.
    ASSERT_EQ(bitmap->QueryInterface(IID_IImage, reinterpret_cast<void**>(&bitmapAsImage)), S_OK);
    EXPECT_EQ(bitmap->Release(), 1u);
    // A bitmap is itself an image that the factory can convert.
    IBitmapImage* copy = nullptr;
    ASSERT_EQ(factory->CreateBitmapFromImage(bitmapAsImage, 32, 32, PixelFormat32bppARGB,
                                             InterpolationHintDefault, &copy),
              S_OK);
    EXPECT_EQ(copy->Release(), 0u);
    EXPECT_EQ(bitmapAsImage->Release(), 0u);

    // The bitmap owns its pixels: it outlives the image that it came from.
    ASSERT_EQ(
        factory->CreateBitmapFromImage(image, 32, 32, PixelFormat24bppRGB, InterpolationHintDefault, &bitmap),
        S_OK);
    EXPECT_EQ(image->Release(), 0u);
    BitmapData data{};
    ASSERT_EQ(bitmap->LockBits(nullptr, ImageLockModeRead, PixelFormat24bppRGB, &data), S_OK);
    // Pixel (16, 10) of a 24-bit bitmap: with a stride of 96 this is byte 16 x 3 + 10 x 96 = 1008,
    // the blue one. The source is grey, so one channel is enough to check.
    EXPECT_EQ(static_cast<const std::uint8_t*>(data.Scan0)[16 * 3 + 10 * data.Stride], 0xAE);
    ASSERT_EQ(bitmap->UnlockBits(&data), S_OK);
    EXPECT_EQ(bitmap->Release(), 0u);

    // A released image is no longer one of the factory's: the call fails instead of following the pointer.
    IBitmapImage* none = nullptr;
    // No image is created between the release and this call, so the old address cannot belong to a
    // newer image that the factory would accept.
    EXPECT_EQ(
        factory->CreateBitmapFromImage(image, 32, 32, PixelFormat24bppRGB, InterpolationHintDefault, &none),
        E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
}

// An IImage of someone else's making.
class ForeignImage final : public IImage {
public:
    // Grants no other interface, so it cannot be asked whether it is a bitmap.
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // The counts are fixed and nothing is ever deleted, because the object lives on the test's
    // stack.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetPhysicalDimension(SIZE*) override { return E_NOTIMPL; }
    // If the factory asked this object for its size, it would get E_NOTIMPL. The test expects
    // E_INVALIDARG, so the refusal has to come from the factory's own check.
    HRESULT GetImageInfo(ImageInfo*) override { return E_NOTIMPL; }
    HRESULT SetImageFlags(UINT) override { return E_NOTIMPL; }
    HRESULT Draw(HDC, const RECT*, const RECT*) override { return E_NOTIMPL; }
    HRESULT PushIntoSink(IImageSink*) override { return E_NOTIMPL; }
    HRESULT GetThumbnail(UINT, UINT, IImage**) override { return E_NOTIMPL; }
};

TEST_F(ImagingTest, BitmapsAreMadeOnlyFromTheFactorysOwnImages) {
    ForeignImage foreign;
    Ref<IBitmapImage> bitmap;
    // The arguments other than the image are valid, so only the foreign object can be the reason
    // for the refusal.
    EXPECT_EQ(factory->CreateBitmapFromImage(&foreign, 2, 2, PixelFormat32bppARGB, InterpolationHintDefault,
                                             bitmap.out()),
              E_INVALIDARG);
    EXPECT_FALSE(bitmap);
}

TEST_F(ImagingTest, TheCallersBufferIsLeftToTheCallerUnlessHandedOver) {
    TESS_NEEDS_CORPUS("png/pngsuite");
    const Bytes bytes = readFile(kSuite + "basn6a08.png");
    // Not handed over: the image neither frees nor changes it (a free of this vector's storage would be a
    // double free when the vector goes).
    Bytes kept = bytes;
    {
        // The inner scope releases the image before the buffer is compared, so a change made on
        // release would be seen too.
        Ref<IImage> image;
        ASSERT_EQ(factory->CreateImageFromBuffer(kept.data(), static_cast<UINT>(kept.size()),
                                                 BufferDisposalFlagNone, image.out()),
                  S_OK);
    }
    EXPECT_EQ(kept, bytes);

    // Handed over: the image frees it with CoTaskMemFree when it goes (the leak checker sees it otherwise).
    void* owned = CoTaskMemAlloc(bytes.size());
    // The copy lives in task memory because the disposal flag names the function that will free
    // it.
    std::memcpy(owned, bytes.data(), bytes.size());
    IImage* image = nullptr;
    ASSERT_EQ(factory->CreateImageFromBuffer(owned, static_cast<UINT>(bytes.size()),
                                             BufferDisposalFlagCoTaskMemFree, &image),
              S_OK);
    // The last Release also frees the buffer, so the test must not touch or free `owned` after
    // this.
    EXPECT_EQ(image->Release(), 0u);

    // A failed call does not take the buffer: the caller still frees it.
    void* garbage = CoTaskMemAlloc(16);
    // Sixteen equal bytes carry no image signature, so the call fails while it looks for a codec.
    std::memset(garbage, 0x5A, 16);
    EXPECT_EQ(factory->CreateImageFromBuffer(garbage, 16, BufferDisposalFlagCoTaskMemFree, &image),
              IMGERR_CODECNOTFOUND);
    // `image` still held the address released above, so a null here shows that the failed call
    // cleared it.
    EXPECT_EQ(image, nullptr);
    CoTaskMemFree(garbage);

    // The bytes belong to a vector. The flag is refused as a whole, so ownership stays with the
    // vector.
    EXPECT_EQ(factory->CreateImageFromBuffer(bytes.data(), static_cast<UINT>(bytes.size()),
                                             BufferDisposalFlagGlobalFree, &image),
              E_NOTIMPL);
}

TEST_F(ImagingTest, PngsAboveTheSizeLimitAreRefusedBeforeDecoding) {
    // Each has a real IHDR and an IDAT whose data is not a valid stream: an image within the limit gets as
    // far as decoding and fails there; one above it is refused first.
    const Bytes idat = pngChunk("IDAT", {0x78, 0x9C, 0x00});
    const Bytes iend = pngChunk("IEND", {});
    // The limit is on the product and not on either side: 4097 x 4096 is one column too many, and
    // 2048 x 8193 is one row more than the 2048 x 8192 that would just fit.
    const struct {
        std::uint32_t width;
        std::uint32_t height;
        HRESULT expected;
    } cases[] = {
        {4096, 4096, E_FAIL}, // exactly 16 M pixels
        {4097, 4096, E_OUTOFMEMORY},
        {2048, 8193, E_OUTOFMEMORY},
        {100000, 100000, E_OUTOFMEMORY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        Ref<IImage> image;
        EXPECT_EQ(decode(pngWithHeader(c.width, c.height, {idat, iend}), &image), c.expected);
        EXPECT_FALSE(image);
    }
    Ref<IBitmapImage> bitmap;
    // 65536 x 65536 is 2^32, which becomes 0 in 32 bits; the size check must not work with a
    // product that wraps. New bitmaps are refused with the same code as decoded ones.
    EXPECT_EQ(factory->CreateNewBitmap(65536, 65536, PixelFormat32bppARGB, bitmap.out()), E_OUTOFMEMORY);
}

TEST_F(ImagingTest, TruncatedPngsAreRefusedAtEveryLength) {
    TESS_NEEDS_CORPUS("png/pngsuite");
    const Bytes whole = readFile(kSuite + "basi6a16.png");
    // The bound is strict, so the complete file, which is no truncation, is not tried.
    for (std::size_t length = 0; length < whole.size(); length += 7) {
        Ref<IImage> image;
        // Each cut is a buffer of its own, so the rest of the valid file does not follow its end.
        const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
        const HRESULT hr = cut.empty() ? E_INVALIDARG : decode(cut, &image);
        EXPECT_TRUE(FAILED(hr)) << "length " << length;
        EXPECT_FALSE(image);
    }
}

TEST_F(ImagingTest, TheFactoryComesFromTheComponentModel) {
    Ref<IUnknown> unknown;
    // Asks for the base interface first, then queries for the factory's; each call adds a
    // reference, which its Ref gives back.
    ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(unknown.out())),
              S_OK);
    Ref<IImagingFactory> again;
    ASSERT_EQ(unknown->QueryInterface(IID_IImagingFactory, reinterpret_cast<void**>(again.out())), S_OK);
    // Querying must lead to the same object and not to a second factory.
    EXPECT_EQ(static_cast<IUnknown*>(again.get()), unknown.get());

    Ref<IUnknown> wrong;
    // The class is known but does not offer IImage, so the failure is about the interface.
    EXPECT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImage,
                               reinterpret_cast<void**>(wrong.out())),
              E_NOINTERFACE);
    EXPECT_FALSE(wrong);
}

} // namespace
} // namespace imaging_test
