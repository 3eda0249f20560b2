// A realised font: a face of the machine found with fontconfig for a LOGFONTW, set to a pixel size with
// FreeType, its metrics as TEXTMETRICW reports them, and a cache of rendered glyphs (8-bit coverage).
#pragma once

#include "os/gdi/gdi.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace port::gdi {

struct Glyph {
    int advance = 0;
    // Offset of the coverage map's top-left corner from the pen position on the baseline (y grows down).
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> coverage;
};

class FontFace {
public:
    // The shared realisation of a description; the same description gives the same object. Callers hold the
    // GDI lock.
    static std::shared_ptr<FontFace> realise(const LOGFONTW& log);
    ~FontFace();
    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    const Glyph& glyph(char32_t codepoint);
    int advance(char32_t codepoint) { return glyph(codepoint).advance; }

    int ascent = 0;
    int descent = 0;
    int emHeight = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
    LONG weight = FW_NORMAL;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    int underlineOffset = 1; // below the baseline
    int underlineThickness = 1;
    int strikeOffset = 0; // above the baseline
    std::u16string faceName;
    int height() const { return ascent + descent; }

private:
    FontFace() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::array<std::unique_ptr<Glyph>, 256> latin_{};
    std::unordered_map<char32_t, std::unique_ptr<Glyph>> others_;
    Glyph render(char32_t codepoint);
};

// The machine's face for a device face name (the fontconfig family asked for).
std::string familyFor(const std::u16string& face);

} // namespace port::gdi
