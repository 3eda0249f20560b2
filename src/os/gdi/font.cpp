// Font realisation with fontconfig and FreeType, and the glyph cache.
#include "os/gdi/font.h"

#include "os/backend/screen.h"
#include "os/kernel/text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>

namespace port::gdi {

namespace {

// Initialised once, on the first call. A failed initialisation is remembered as null, and realise
// then builds fonts without a face.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            l = nullptr;
        return l;
    }();
    return lib;
}

std::u16string lower(std::u16string s) {
    for (auto& c : s)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    return s;
}

struct Match {
    std::string file;
    int index = 0;
    bool bold = false;   // the file's own weight is bold
    bool italic = false; // the file's own slant is italic or oblique
};

// Fontconfig's configuration lives from the first match to the end of the process; it is released then so
// that leak checkers see a clean exit.
bool fontconfigReady() {
    static const bool ready = [] {
        if (!FcInit())
            return false;
        std::atexit(FcFini);
        return true;
    }();
    return ready;
}

// Results are cached per family, bold and italic, including an empty file name when nothing
// matched, so a failed lookup is not repeated. bold and italic in the result describe the file
// that was found, not the request; realise compares the two to decide what it must synthesise.
Match findFile(const std::string& family, bool bold, bool italic) {
    static std::map<std::tuple<std::string, bool, bool>, Match> cache;
    auto key = std::make_tuple(family, bold, italic);
    if (auto it = cache.find(key); it != cache.end())
        return it->second;
    Match m;
    if (fontconfigReady()) {
        FcPattern* p = FcPatternCreate();
        FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(p, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(p, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(p, FC_SCALABLE, FcTrue);
        // Both substitutions must run before FcFontMatch: they apply the configured aliases and
        // fill in the properties the pattern leaves open.
        FcConfigSubstitute(nullptr, p, FcMatchPattern);
        FcDefaultSubstitute(p);
        FcResult result;
        FcPattern* found = FcFontMatch(nullptr, p, &result);
        if (found) {
            FcChar8* file = nullptr;
            int index = 0, weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
            // The string belongs to the found pattern, so it is copied before FcPatternDestroy.
            if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file)
                m.file = reinterpret_cast<const char*>(file);
            if (FcPatternGetInteger(found, FC_INDEX, 0, &index) == FcResultMatch)
                m.index = index;
            FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
            FcPatternGetInteger(found, FC_SLANT, 0, &slant);
            m.bold = weight >= FC_WEIGHT_DEMIBOLD;
            m.italic = slant != FC_SLANT_ROMAN;
            FcPatternDestroy(found);
        }
        FcPatternDestroy(p);
    }
    cache[key] = m;
    return m;
}

// Rounds to the nearest integer, halves upwards, for a >= 0 and b > 0: roundDiv(7, 2) is (14 + 2)
// / 4 = 4.
int roundDiv(long long a, long long b) {
    return static_cast<int>((a * 2 + b) / (2 * b));
}

} // namespace

// Names are compared without regard to ASCII case. A face that is not listed goes to fontconfig in
// its original spelling.
std::string familyFor(const std::u16string& face) {
    std::u16string f = lower(face);
    if (f.empty() || f == u"tahoma" || f == u"ms shell dlg" || f == u"ms shell dlg 2" || f == u"system" ||
        f == u"ms sans serif" || f == u"arial" || f == u"verdana" || f == u"segoe ui")
        return "sans-serif";
    if (f == u"courier new" || f == u"courier" || f == u"lucida console")
        return "monospace";
    if (f == u"times new roman" || f == u"times")
        return "serif";
    return port::toUtf8(face);
}

struct FontFace::Impl {
    FT_Face face = nullptr;
    bool emboldenSynthetic = false;
    bool obliqueSynthetic = false;
    bool mono = false;
    ~Impl() {
        if (face)
            FT_Done_Face(face);
    }
};

FontFace::~FontFace() = default;

std::shared_ptr<FontFace> FontFace::realise(const LOGFONTW& log) {
    // The search stops at LF_FACESIZE, so a name that fills the whole array without a terminator
    // is still read within bounds.
    std::u16string name(log.lfFaceName, std::find(log.lfFaceName, log.lfFaceName + LF_FACESIZE, u'\0'));
    const bool bold = log.lfWeight >= FW_SEMIBOLD;
    const bool italic = log.lfItalic != 0;
    const bool mono = log.lfQuality == NONANTIALIASED_QUALITY;
    int requested = log.lfHeight;
    if (requested == 0)
        requested = -port::ptHeight(9);
    // Heights beyond any screen are clamped so that a wild description cannot ask FreeType for huge glyphs.
    requested = std::clamp(requested, -2048, 2048);

    using Key = std::tuple<std::u16string, bool, bool, bool, int, bool, bool, LONG>;
    // Realised fonts stay for the process's life (GDI objects of any age may still name them).
    static auto& cache = *new std::map<Key, std::shared_ptr<FontFace>>;
    // Height 0 has already been replaced and the clamp applied, so equivalent heights share an
    // entry. The exact weight is part of the key besides bold because the object reports it: 600
    // and 700 both match bold files but need separate objects.
    Key key{lower(name),          bold,        italic, mono, requested, log.lfUnderline != 0,
            log.lfStrikeOut != 0, log.lfWeight};
    if (auto it = cache.find(key); it != cache.end())
        return it->second;

    std::shared_ptr<FontFace> f(new FontFace);
    f->impl_ = std::make_unique<Impl>();
    f->weight = log.lfWeight == 0 ? FW_NORMAL : log.lfWeight;
    f->italic = italic;
    f->underline = log.lfUnderline != 0;
    f->strikeOut = log.lfStrikeOut != 0;
    f->faceName = name.empty() ? u"Tahoma" : name;
    f->impl_->mono = mono;

    Match m = findFile(familyFor(name), bold, italic);
    FT_Face face = nullptr;
    if (library() && !m.file.empty() && FT_New_Face(library(), m.file.c_str(), m.index, &face) != 0)
        face = nullptr;
    f->impl_->face = face;
    // Synthesis is used only where the matched file lacks the requested style, so a real bold or
    // italic file is not altered twice.
    f->impl_->emboldenSynthetic = bold && !m.bold;
    f->impl_->obliqueSynthetic = italic && !m.italic;

    int em = requested < 0 ? -requested : requested;
    // These design metrics stand in when no face could be opened, so the height arithmetic below
    // works either way.
    long long upem = face && face->units_per_EM ? face->units_per_EM : 2048;
    long long asc = face ? face->ascender : 1901, desc = face ? -face->descender : 483;
    if (face) {
        // The Windows ascent and descent replace the face's own when present. usWinDescent is
        // already positive below the baseline, unlike face->descender, which is negated above.
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); os2 && os2->usWinAscent) {
            asc = os2->usWinAscent;
            desc = os2->usWinDescent;
        }
    }
    // Without a face, a height of 20 gives em = 20 * 2048 / 2384, rounded to 17; the ascent
    // becomes 16 and the descent 4. A height of -20 keeps em 20 and gives 19 + 5 = 24.
    if (requested > 0) // a cell height: the em is the part of it that the design's em takes
        em = std::max(1, roundDiv(static_cast<long long>(requested) * upem, asc + desc));
    em = std::max(1, em);
    f->emHeight = em;
    f->ascent = std::max(1, roundDiv(asc * em, upem));
    f->descent = std::max(0, roundDiv(desc * em, upem));
    // Taking the remainder keeps separate rounding of ascent and descent from changing the
    // requested cell height.
    if (requested > 0) // the cell is what was asked for
        f->descent = std::max(0, requested - f->ascent);
    if (face) {
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(em));
        if (f->impl_->obliqueSynthetic) {
            // The matrix is in 16.16 fixed point: 0x3333 is about 0.2, so a point 10 pixels above
            // the baseline moves 2 pixels right. It stays set on the face and applies to every
            // later glyph load.
            FT_Matrix shear{0x10000, 0x3333, 0, 0x10000};
            FT_Set_Transform(face, &shear, nullptr);
        }
        // FreeType's underline position is negative below the baseline, hence the sign change.
        // With no thickness in the face, the defaults of 1 remain.
        if (face->underline_thickness) {
            f->underlineOffset =
                std::max(1, roundDiv(-static_cast<long long>(face->underline_position) * em, upem));
            f->underlineThickness =
                std::max(1, roundDiv(face->underline_thickness * static_cast<long long>(em), upem));
        }
        // Metrics are in 1/64 pixel, rounded up here: 641 becomes 11.
        f->maxCharWidth = std::max(1, static_cast<int>((face->size->metrics.max_advance + 63) >> 6));
    } else {
        f->maxCharWidth = std::max(1, em);
    }
    // Keeps the underline within the descent: a descent of 4 allows an offset of at most 3.
    f->underlineOffset = std::min(f->underlineOffset, std::max(1, f->descent - 1));
    f->strikeOffset = std::max(1, f->ascent / 3);
    // This renders and caches the glyph of x, so the face, its pixel size, the shear and emHeight
    // must be set before it.
    f->aveCharWidth = std::max(1, f->advance(U'x'));
    cache[key] = f;
    return f;
}

// Glyphs are rendered on first use and kept as long as the font. Each is held by pointer, so
// returned references survive a rehash of others_.
const Glyph& FontFace::glyph(char32_t cp) {
    if (cp < latin_.size()) {
        auto& slot = latin_[cp];
        if (!slot)
            slot = std::make_unique<Glyph>(render(cp));
        return *slot;
    }
    auto& slot = others_[cp];
    if (!slot)
        slot = std::make_unique<Glyph>(render(cp));
    return *slot;
}

// Copies everything out of FreeType's glyph slot, which the next load on the same face overwrites.
Glyph FontFace::render(char32_t cp) {
    Glyph g;
    FT_Face face = impl_ ? impl_->face : nullptr;
    if (!face) {
        // Without a face every character is an empty cell of half the em, so layout still works.
        g.advance = std::max(1, emHeight / 2);
        return g;
    }
    const FT_Int32 flags = FT_LOAD_DEFAULT | (impl_->mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT);
    // A failed load yields an empty glyph with advance 0, which glyph() caches like any other.
    if (FT_Load_Char(face, cp, flags) != 0)
        return g;
    FT_GlyphSlot slot = face->glyph;
    int extra = 0;
    if (impl_->emboldenSynthetic && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Must precede rendering, as it changes the outline. The strength is in 1/64 pixel, a 24th
        // of the em but at least one pixel: em 48 gives 128, em 12 gives 64.
        FT_Outline_Embolden(&slot->outline, std::max<FT_Pos>(64, emHeight * 64 / 24));
        extra = 1;
    }
    if (FT_Render_Glyph(slot, impl_->mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
        return g;
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6) + extra;
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    // FreeType measures the top upwards from the baseline, while Glyph::top grows downwards.
    g.top = -slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.coverage.assign(static_cast<std::size_t>(g.width) * g.height, 0);
    for (int y = 0; y < g.height; ++y) {
        // Rows are pitch bytes apart, which can differ from the width, above all for packed
        // monochrome bitmaps.
        const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
            // Monochrome bitmaps hold eight pixels a byte, leftmost in the highest bit: x = 10
            // reads byte 1 shifted by 5. Expanding to 0 or 255 gives both modes the same coverage
            // format.
            std::uint8_t v =
                bm.pixel_mode == FT_PIXEL_MODE_MONO ? (((src[x / 8] >> (7 - x % 8)) & 1) ? 255 : 0) : src[x];
            g.coverage[static_cast<std::size_t>(y) * g.width + x] = v;
        }
    }
    return g;
}

} // namespace port::gdi
