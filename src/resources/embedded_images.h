// The program's image files as the build embeds them (embed_images.cmake writes the table from
// src/resources/images/, which src/resources/art/draw_art.py draws).
#pragma once

#include <cstddef>
#include <span>

namespace resources {

enum class ImageKind { bitmap, icon, png };

struct EmbeddedImage {
    ImageKind kind;
    unsigned id;
    // The screen density that the artwork is drawn for (96, or 192 for the *_192dpi files).
    int dpi;
    const unsigned char* bytes;
    std::size_t size;
};

// In file-name order.
std::span<const EmbeddedImage> embeddedImages();

} // namespace resources
