// ImageLoader: turns an image of the program's resources (bitmap, icon, GIF or PNG) or of a file into a
// bitmap that views can put into image lists or draw. GIF and PNG go through the platform's imaging factory;
// images with transparency become 32-bit bitmaps with premultiplied alpha, all others 16-bit RGB 565 bitmaps.
// One process-wide object, prepared at start-up and used by the views' constructors for their icons; it also
// fills rectangles with a vertical two-colour gradient for the views' row drawing.
#pragma once

#include "os/gdi/gdi.h"
#include "os/kernel/types.h"

class IImage;
class IImagingFactory;

class ImageLoader {
public:
    // The loader, created (and prepared) on first use and kept until the process ends.
    static ImageLoader& Instance();

    // Creates the imaging factory unless it exists; true when the loader can decode. A failed attempt is
    // tried again at the next call.
    bool Prepare();

    // `source` is a resource identifier (a value that fits in 16 bits) of the program's module, or a file
    // path. Returns a bitmap that the caller owns, or null (missing resource, undecodable data, no factory).
    HBITMAP Load(LPCWSTR source);

    // Fills `rect` from `top` at its top edge to `bottom` at its bottom edge (0x00BBGGRR colours). Uses
    // storage shared by all calls: the user-interface thread only.
    void FillVerticalGradient(HDC dc, const RECT& rect, COLORREF top, COLORREF bottom);

    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

private:
    ImageLoader() = default;
    HBITMAP loadResource(WORD id);
    HBITMAP convert(IImage* image);

    IImagingFactory* factory = nullptr;
    bool available = false;
    TRIVERTEX gradientVertices[2] = {};
    GRADIENT_RECT gradientRect = {0, 1};
};
