// SHGetFileInfo and the system image lists (fileicons.h).
#include "os/shell/fileicons.h"

#include "os/comctl/imagelist.h"
#include "os/gdi/gdi.h"
#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/services/imaging/image_decoder.h"
#include "os/shell/device_path.h"
#include "os/shell/fileicons_mime.h"
#include "os/shell/fileicons_theme.h"
#include "os/user/user.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace {

constexpr char kMimeFolder[] = "/usr/share/mime";
// Any bit outside this set makes SHGetFileInfo refuse the call. SHGFI_LARGEICON needs no place
// here because its value is 0.
constexpr UINT kKnownFlags = SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES | SHGFI_SMALLICON;

using Pixels = std::vector<std::uint32_t>; // 0xAARRGGBB, premultiplied

// Scales each colour channel by alpha, and adding 127 before the division rounds to the nearest
// value. For 0x80FF0000 alpha is 128, so red becomes (255 * 128 + 127) / 255 = 128 and the result
// is 0x80800000. No channel can end up above alpha.
std::uint32_t premultiplied(std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    std::uint32_t out = a << 24;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= ((((argb >> shift) & 0xFF) * a + 127) / 255) << shift;
    return out;
}

// Our own drawings, for when the theme has nothing: a manila folder with its tab, and a white page with a
// folded corner. Both are drawn at any size from proportions of the side.
Pixels drawFolder(int side) {
    Pixels px(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
    // Fills the half-open rectangle from (x0, y0) up to but not including (x1, y1), clipped to the
    // icon, so proportions that degenerate at tiny sizes never write outside px.
    const auto fill = [&](int x0, int y0, int x1, int y1, std::uint32_t c) {
        for (int y = std::max(0, y0); y < std::min(side, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(side, x1); ++x)
                px[static_cast<std::size_t>(y * side + x)] = c;
    };
    // The line width, at least one pixel. At side 16 it is 1: the tab covers rows 3 to 4, the
    // outline rows 4 to 13 and the body rows 5 to 12. The body has to be drawn last, since the
    // outline is a solid block that shows only where the body leaves it uncovered.
    const int m = std::max(1, side / 16);
    fill(m, side / 5, side / 2, side / 3, 0xFFC8961Eu);             // tab
    fill(m, side / 3 - m, side - m, side - 2 * m, 0xFFC8961Eu);     // outline
    fill(2 * m, side / 3, side - 2 * m, side - 3 * m, 0xFFF5C84Bu); // body
    return px;
}

// Pixels that are skipped keep the initial 0, which is fully transparent. At side 32 the page
// spans columns 5 to 26 and rows 2 to 29, with a fold of 8.
Pixels drawPlainFile(int side) {
    Pixels px(static_cast<std::size_t>(side) * static_cast<std::size_t>(side), 0);
    const int left = side / 6, right = side - side / 6, top = side / 16, bottom = side - side / 16;
    const int fold = side / 4;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            // Coordinates relative to the start of the fold on the top edge. Where dx exceeds dy
            // the pixel lies beyond the diagonal and is cut away, dx == dy is the diagonal's grey
            // line, and the area below it inside the fold is shaded.
            const int dx = x - (right - fold), dy = y - top;
            if (dx > dy)
                continue; // cut corner
            const bool edge = x == left || x == right - 1 || y == top || y == bottom - 1 || dx == dy;
            const bool folded = dx >= 0 && dy < fold;
            px[static_cast<std::size_t>(y * side + x)] =
                edge ? 0xFF808080u : (folded ? 0xFFD8D8D8u : 0xFFFFFFFFu);
        }
    }
    return px;
}

std::string readFile(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    // The buffer takes the file's size (up to the limit), not the limit itself:
    // a 16 MiB buffer cleared for every icon of a few kilobytes cost most of the program's start.
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // When the size cannot be found out, the limit is used instead, so the read is bounded either
    // way.
    const std::size_t want = ec ? limit : static_cast<std::size_t>(std::min<std::uintmax_t>(size, limit));
    std::string bytes(want, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(want));
    // The read may deliver fewer bytes than asked for, so the string is cut to what really
    // arrived.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return bytes;
}

// A PNG icon at side x side (nearest neighbour when the file's size differs); empty when it cannot be read.
Pixels loadPng(const std::string& path, int side) {
    const std::string bytes = readFile(path, std::size_t{16} << 20);
    port::imaging::DecodedImage decoded;
    if (bytes.empty() ||
        FAILED(port::imaging::decodePng(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(),
                                        &decoded)) ||
        !decoded.canvas || decoded.canvas->width == 0 || decoded.canvas->height == 0)
        return {};
    const auto& c = *decoded.canvas;
    Pixels px(static_cast<std::size_t>(side) * static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            // Scales the target coordinate to the source by integer division: with a 48 pixel wide
            // file and side 32, x = 31 reads column 31 * 48 / 32 = 46. As x stays below side, the
            // result stays below the width.
            const std::size_t sx = static_cast<std::size_t>(x) * c.width / static_cast<std::size_t>(side);
            const std::size_t sy = static_cast<std::size_t>(y) * c.height / static_cast<std::size_t>(side);
            px[static_cast<std::size_t>(y * side + x)] = premultiplied(c.pixels[sy * c.width + sx]);
        }
    return px;
}

// Appends one side x side image to the list and returns its index, or -1 when the bitmap cannot be
// made. px must hold exactly side * side pixels.
int addPixels(HIMAGELIST list, const Pixels& px, int side) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bi.bmiHeader.biWidth = side;
    // A negative height makes the bitmap top-down, the row order of Pixels. Rows of 32-bit pixels
    // need no padding, so a single memcpy can fill it.
    bi.bmiHeader.biHeight = -side;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap || !bits)
        return -1;
    std::memcpy(bits, px.data(), px.size() * sizeof(std::uint32_t));
    const int index = ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
    return index;
}

// One image list with its lookup tables. A null list means that it has not been made yet; side is
// fixed when it is made, and every later icon is loaded at that size.
struct IconList {
    HIMAGELIST list = nullptr;
    int side = 0;
    // Icon file -> index, so that types sharing an icon share the index.
    std::map<std::string, int> byFile;
    // Type -> index, so that each type is looked up once.
    std::map<std::string, int> byType;
};

// The state shared by all calls. The mutex guards everything here, including the two lists and
// their maps; it is not recursive, so code that holds it must not call systemImageList or
// SHGetFileInfo.
struct Icons {
    std::mutex mutex;
    bool loaded = false;
    port::shell::MimeDatabase mime;
    std::unique_ptr<port::shell::IconTheme> theme;
    IconList lists[2]; // large, small
};

Icons& icons() {
    static Icons state;
    return state;
}

// Called with the mutex held.
IconList* listOf(Icons& s, bool small) {
    // The MIME database and the theme are loaded once, on the first request for either list.
    if (!s.loaded) {
        s.mime.load(kMimeFolder);
        s.theme = std::make_unique<port::shell::IconTheme>(port::shell::IconTheme::configuredTheme());
        s.loaded = true;
    }
    IconList& l = s.lists[small ? 1 : 0];
    if (l.list)
        return &l;
    const int side = std::max(1, GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON));
    HIMAGELIST list = ImageList_Create(side, side, ILC_COLOR32 | ILC_MASK, 16, 16);
    if (!list)
        return nullptr;
    Pixels folder;
    // The theme's folder icon is preferred, and the drawing steps in both when the theme has none
    // and when its file cannot be loaded.
    if (const std::string file = s.theme->find({"folder"}, side); !file.empty())
        folder = loadPng(file, side);
    if (folder.empty())
        folder = drawFolder(side);
    // The order fixes the public indices: the folder must be added first to get 0 and the plain
    // page second to get 1. Any other result discards the list.
    if (addPixels(list, folder, side) != port::shell::kFolderIconIndex ||
        addPixels(list, drawPlainFile(side), side) != port::shell::kPlainIconIndex) {
        ImageList_Destroy(list);
        return nullptr;
    }
    // Stored only after both fixed icons are in, so a failed attempt leaves the entry null and the
    // next call tries again.
    l.list = list;
    l.side = side;
    return &l;
}

// Finds the index for a MIME type, loading its icon on first use. The caller holds the mutex and
// passes a list that listOf returned, because the theme and l.side are needed here.
int indexOfType(Icons& s, IconList& l, const std::string& type) {
    if (type == "inode/directory")
        return port::shell::kFolderIconIndex;
    if (type.empty() || type == "application/octet-stream")
        return port::shell::kPlainIconIndex;
    if (const auto it = l.byType.find(type); it != l.byType.end())
        return it->second;
    int index = port::shell::kPlainIconIndex;
    const std::string file = s.theme->find(s.mime.iconNames(type), l.side);
    if (!file.empty()) {
        // Two types may resolve to the same file; the second then reuses the index and no
        // duplicate image is added.
        if (const auto it = l.byFile.find(file); it != l.byFile.end()) {
            index = it->second;
        } else if (const Pixels px = loadPng(file, l.side); !px.empty()) {
            const int added = addPixels(l.list, px, l.side);
            if (added >= 0)
                index = added;
            l.byFile[file] = index;
        }
    }
    // The plain icon is remembered too when nothing was found or loaded, so a type without an icon
    // does not search the theme again.
    l.byType[type] = index;
    return index;
}

// Both separators count. A path that ends in one gives an empty name, and a path without any is
// returned whole.
std::u16string leafName(std::u16string_view path) {
    const std::size_t sep = path.find_last_of(u"\\/");
    return std::u16string(sep == std::u16string_view::npos ? path : path.substr(sep + 1));
}

} // namespace

DWORD_PTR SHGetFileInfo(LPCWSTR path, DWORD fileAttributes, SHFILEINFO* info, UINT infoSize, UINT flags) {
    // info may be null, in which case infoSize is not looked at.
    if (!path || (info && infoSize < sizeof(SHFILEINFO))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~kKnownFlags) != 0 || (flags & SHGFI_SYSICONINDEX) == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    const std::u16string_view devicePath(path, port::wideLength(path));
    const std::string name = port::toUtf8(leafName(devicePath));
    const bool small = (flags & SHGFI_SMALLICON) != 0;

    // The file's own facts are gathered before the lock: reading a file may take a while.
    bool folder = false;
    std::string contents;
    bool fromFile = false;
    if (flags & SHGFI_USEFILEATTRIBUTES) {
        folder = (fileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    } else {
        // Only this branch touches the disk, and it needs the path translated to the host's file
        // system first.
        const auto host = port::shell::toHostPath(devicePath);
        struct stat st {};
        if (!host || stat(host->c_str(), &st) != 0) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            return 0;
        }
        folder = S_ISDIR(st.st_mode);
        if (!folder && S_ISREG(st.st_mode)) {
            fromFile = true;
            std::size_t extent = 0;
            {
                // The lock is held just long enough to ask whether the name settles the type.
                // listOf comes first because it loads the database that the next lines query.
                std::lock_guard lock(icons().mutex);
                if (!listOf(icons(), small)) {
                    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
                    return 0;
                }
                // A file whose name says its type is not opened: a folder of thousands of files asks once
                // each.
                if (icons().mime.typeOfName(name).empty())
                    extent = std::max<std::size_t>(icons().mime.magicExtent(), 256);
            }
            if (extent > 0)
                contents = readFile(*host, extent);
        }
    }

    Icons& s = icons();
    // Locked again for the lookup, after the slow read has finished without it.
    std::lock_guard lock(s.mutex);
    IconList* l = listOf(s, small);
    if (!l) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    std::string type;
    if (folder) {
        type = "inode/directory";
    } else {
        type = s.mime.typeOfName(name);
        // Only a file on the disk can say more than its name.
        if (type.empty() && fromFile)
            type = s.mime.typeOfData(
                std::span(reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()));
    }
    // Without info the type's icon is not loaded, but the list is still returned.
    if (info)
        info->iIcon = indexOfType(s, *l, type);
    return reinterpret_cast<DWORD_PTR>(l->list);
}

namespace port::shell {

// Shares the lists with SHGetFileInfo, so an index from there is valid in the list returned here
// for the same size.
HIMAGELIST systemImageList(bool small) {
    Icons& s = icons();
    std::lock_guard lock(s.mutex);
    IconList* l = listOf(s, small);
    return l ? l->list : nullptr;
}

} // namespace port::shell
