// GIF decoding through giflib (image_decoder.h): the first frame only, read line by line, so that a file of
// many frames costs no more than its first.
//
// The canvas is the file's logical screen, grown to hold the frame when the frame reaches beyond it. Pixels
// that the frame does not cover, and pixels of the frame's transparent index, are transparent; either makes
// the image one with alpha. Indices beyond the colour table are opaque black.
#include "os/services/imaging/image_decoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>

namespace port::imaging {

namespace {

struct GifSource {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

int readGif(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    if (length <= 0)
        return 0;
    std::size_t n = std::min(static_cast<std::size_t>(length), source->size - source->position);
    std::memcpy(out, source->data + source->position, n);
    source->position += n;
    return static_cast<int>(n);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifFile = std::unique_ptr<GifFileType, GifCloser>;

// Reads records up to the first image descriptor, keeping the transparent index of the graphic control
// extension that precedes it (-1 when there is none).
bool findFirstImage(GifFileType* gif, int* transparentIndex) {
    *transparentIndex = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR)
            return false;
        switch (type) {
        case IMAGE_DESC_RECORD_TYPE:
            return DGifGetImageDesc(gif) != GIF_ERROR;
        case EXTENSION_RECORD_TYPE: {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR)
                return false;
            // The graphic control block: size 4, packed flags (bit 0: transparency), delay, index.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                *transparentIndex = (block[1] & 0x01) ? block[4] : -1;
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return false;
            break;
        }
        case TERMINATE_RECORD_TYPE:
        default:
            return false;
        }
    }
}

} // namespace

HRESULT decodeGif(const std::uint8_t* data, std::size_t size, DecodedImage* out) {
    if (!data || !out)
        return E_INVALIDARG;
    GifSource source{data, size, 0};
    int error = 0;
    GifFile gif(DGifOpen(&source, readGif, &error));
    if (!gif)
        return error == D_GIF_ERR_NOT_ENOUGH_MEM ? E_OUTOFMEMORY : E_FAIL;

    int transparentIndex = -1;
    if (!findFirstImage(gif.get(), &transparentIndex))
        return E_FAIL;

    const GifImageDesc& frame = gif->Image;
    if (frame.Left < 0 || frame.Top < 0 || frame.Width <= 0 || frame.Height <= 0)
        return E_FAIL;
    const std::uint64_t right =
        static_cast<std::uint64_t>(frame.Left) + static_cast<std::uint64_t>(frame.Width);
    const std::uint64_t bottom =
        static_cast<std::uint64_t>(frame.Top) + static_cast<std::uint64_t>(frame.Height);
    const std::uint64_t width =
        std::max<std::uint64_t>(static_cast<std::uint64_t>(std::max(gif->SWidth, 0)), right);
    const std::uint64_t height =
        std::max<std::uint64_t>(static_cast<std::uint64_t>(std::max(gif->SHeight, 0)), bottom);
    if (!acceptableSize(width, height))
        return E_OUTOFMEMORY;
    const ColorMapObject* colors = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colors || !colors->Colors)
        return E_FAIL;

    auto canvas = std::make_shared<Canvas>();
    canvas->width = static_cast<UINT>(width);
    canvas->height = static_cast<UINT>(height);
    canvas->pixels.assign(static_cast<std::size_t>(width * height), 0);

    const UINT frameWidth = static_cast<UINT>(frame.Width);
    const UINT frameHeight = static_cast<UINT>(frame.Height);
    std::vector<GifPixelType> line(frameWidth);
    auto storeLine = [&](UINT row) {
        std::uint32_t* target = canvas->pixels.data() + (static_cast<std::size_t>(frame.Top) + row) * width +
                                static_cast<std::size_t>(frame.Left);
        for (UINT x = 0; x < frameWidth; ++x) {
            const int index = line[x];
            std::uint32_t colour = 0xFF000000u;
            if (index < colors->ColorCount) {
                const GifColorType& c = colors->Colors[index];
                colour |= (static_cast<std::uint32_t>(c.Red) << 16) |
                          (static_cast<std::uint32_t>(c.Green) << 8) | c.Blue;
            }
            if (index == transparentIndex)
                colour &= 0x00FFFFFFu;
            target[x] = colour;
        }
    };
    if (frame.Interlace) {
        // The four passes of an interlaced frame: every 8th row from 0, every 8th from 4, every 4th from 2,
        // every 2nd from 1.
        static constexpr UINT start[4] = {0, 4, 2, 1};
        static constexpr UINT step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (UINT row = start[pass]; row < frameHeight; row += step[pass]) {
                if (DGifGetLine(gif.get(), line.data(), static_cast<int>(frameWidth)) == GIF_ERROR)
                    return E_FAIL;
                storeLine(row);
            }
    } else {
        for (UINT row = 0; row < frameHeight; ++row) {
            if (DGifGetLine(gif.get(), line.data(), static_cast<int>(frameWidth)) == GIF_ERROR)
                return E_FAIL;
            storeLine(row);
        }
    }

    const bool covered = frame.Left == 0 && frame.Top == 0 && right == width && bottom == height;
    const bool transparency = transparentIndex >= 0 || !covered;
    out->canvas = std::move(canvas);
    out->rawFormat = ImageFormatGIF;
    out->nativeFormat = transparency ? PixelFormat32bppARGB : PixelFormat8bppIndexed;
    out->flags = ImageFlagsColorSpaceRGB | ImageFlagsHasRealPixelSize | ImageFlagsReadOnly |
                 (transparency ? ImageFlagsHasAlpha : ImageFlagsNone);
    out->xdpi = 96.0;
    out->ydpi = 96.0;
    return S_OK;
}

} // namespace port::imaging
