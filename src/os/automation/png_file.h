// Screenshots as PNG files: writing a surface (the framebuffer or any part of it) as 8-bit RGB, and reading a
// PNG of any colour type, depth or interlacing back into 0x00RRGGBB pixels for tests. Damaged files fail the
// read cleanly.
#pragma once

#include "os/gdi/surface.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace port::automation {

// Pixels as the framebuffer keeps them: 0x00RRGGBB, rows top-down, no padding.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Writes `surface` to `path`. False (and no file left behind) when the file cannot be written.
bool writePng(const std::string& path, const gdi::Surface& surface);
bool writePng(const std::string& path, const Image& image);
// Reads `path` as the imaging component decodes it (16-bit samples rounded to 8 bits). Transparency is
// dropped (composited over nothing: the colour channels are kept as they are).
std::optional<Image> readPng(const std::string& path);

// The screen's framebuffer as it is now.
Image captureScreen();
bool writeScreenshot(const std::string& path);

} // namespace port::automation
