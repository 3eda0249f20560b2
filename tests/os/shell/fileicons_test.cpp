/*
 * Checks how a file gets its icon, from the shell call down to the two lookups beneath it. The
 * SystemIcons tests ask SHGetFileInfo for an index into the system image list, by name alone or by
 * looking at a file below the device root; they need an installed theme with text and image icons.
 * The others build their own input: a theme folder on disk for the choice by size, and magic and
 * glob data in memory for finding a MIME type by content or by name.
 */
#include "os/shell/fileicons.h"

#include "os/comctl/imagelist.h"
#include "os/kernel/kernel.h"
#include "os/shell/device_path.h"
#include "os/shell/fileicons_mime.h"
#include "os/shell/fileicons_theme.h"
#include "os/user/user.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Returns the icon's index, or -1 if the call fails. The -7 would show a call that reports success
// without filling in the index. With the default flags the path is judged by its text and
// attributes, so no such file has to exist.
int iconOf(LPCWSTR path, DWORD attributes = 0, UINT flags = SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES) {
    SHFILEINFO info{};
    info.iIcon = -7;
    const DWORD_PTR list = SHGetFileInfo(path, attributes, &info, sizeof(info), flags);
    return list ? info.iIcon : -1;
}

TEST(SystemIcons, TheListHoldsLargeIconsAndTypesShareTheirIndex) {
    SHFILEINFO info{};
    const auto list = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfo(u"dummy.txt", 0, &info, sizeof(info), SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES));
    ASSERT_NE(list, nullptr);
    // The call's result is the image list itself, and it must be the shared one, not a copy.
    EXPECT_EQ(list, port::shell::systemImageList(false));
    int cx = 0, cy = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &cx, &cy));
    EXPECT_EQ(cx, GetSystemMetrics(SM_CXICON));
    EXPECT_EQ(cy, cx);

    const int txt = iconOf(u"\\a\\notes.txt");
    const int png = iconOf(u"photo.PNG");
    EXPECT_GT(txt, port::shell::kPlainIconIndex) << "the theme's text icon";
    EXPECT_GT(png, port::shell::kPlainIconIndex) << "the theme's image icon";
    EXPECT_NE(txt, png);
    EXPECT_EQ(iconOf(u"other.txt"), txt);
    EXPECT_EQ(iconOf(u"b.png"), png);
    // The directory attribute decides here, since the name has no extension to go by.
    EXPECT_EQ(iconOf(u"\\Windows", FILE_ATTRIBUTE_DIRECTORY), port::shell::kFolderIconIndex);
    EXPECT_EQ(iconOf(u"no-extension"), port::shell::kPlainIconIndex);
    // The seven requests above name only four kinds of icon. The bound is loose, as the list may
    // hold other icons too.
    EXPECT_LT(ImageList_GetImageCount(list), 10) << "each icon is loaded once";
}

TEST(SystemIcons, FilesOnTheDiskAreTypedByTheirFirstBytesWhenTheNameSaysNothing) {
    const fs::path root = fs::temp_directory_path() / ("tess_icons_" + std::to_string(getpid()));
    // A folder with a file's extension, which also creates the root for the files below.
    fs::create_directories(root / "folder.txt");
    // The length of 16 is given because the data contains NULs, at which a plain string would
    // stop: 8 bytes of PNG signature, then the start of the first chunk.
    std::ofstream(root / "picture", std::ios::binary).write("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    std::ofstream(root / "blob", std::ios::binary).write("\x01\x02\x03\xff\x00\x10", 6);
    port::shell::setDeviceRoot(root.string());

    // Without SHGFI_USEFILEATTRIBUTES the file itself is looked at. Its name has no extension, so
    // only the first bytes can lead to the same icon as "x.png".
    EXPECT_EQ(iconOf(u"\\picture", 0, SHGFI_SYSICONINDEX), iconOf(u"x.png"));
    EXPECT_EQ(iconOf(u"\\blob", 0, SHGFI_SYSICONINDEX), port::shell::kPlainIconIndex);
    // A folder is a folder whatever its name says.
    EXPECT_EQ(iconOf(u"\\folder.txt", 0, SHGFI_SYSICONINDEX), port::shell::kFolderIconIndex);
    // Clears the error first, so that an older one cannot satisfy the check below.
    SetLastError(0);
    EXPECT_EQ(iconOf(u"\\absent.txt", 0, SHGFI_SYSICONINDEX), -1);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(iconOf(u"\\..\\escape.txt", 0, SHGFI_SYSICONINDEX), -1);

    port::shell::setDeviceRoot("/");
    fs::remove_all(root);
}

TEST(SystemIcons, UnsupportedRequestsFail) {
    SHFILEINFO info{};
    EXPECT_EQ(SHGetFileInfo(u"a.txt", 0, &info, sizeof(info), SHGFI_ICON | SHGFI_SYSICONINDEX), 0u);
    // This request does not ask for an icon index. The next one gives a size of 8, too small for
    // the structure, and the last has no path.
    EXPECT_EQ(SHGetFileInfo(u"a.txt", 0, &info, sizeof(info), SHGFI_USEFILEATTRIBUTES), 0u);
    EXPECT_EQ(SHGetFileInfo(u"a.txt", 0, &info, 8, SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES), 0u);
    EXPECT_EQ(SHGetFileInfo(nullptr, 0, &info, sizeof(info), SHGFI_SYSICONINDEX), 0u);
}

// A theme of the test's own: "child" (inheriting "parent") with fixed, scalable and threshold folders, and
// which file each request gets. Of several folders that match, the smallest image that is at least the size
// is taken (the one that decodes fastest without being enlarged).
TEST(IconTheme, MatchingFoldersGiveTheirSmallestFitThenTheNearestThenTheParent) {
    const fs::path base = fs::temp_directory_path() / ("tess_theme_" + std::to_string(getpid()));
    // The content is not a real image: find returns a path and is judged by that alone.
    const auto folder = [&](const std::string& theme, const std::string& dir, const std::string& name) {
        fs::create_directories(base / theme / dir);
        std::ofstream(base / theme / dir / (name + ".png")) << "png";
    };
    fs::create_directories(base / "child");
    // Fixed matches its own size only and Scalable the range from MinSize to MaxSize. The two apps
    // folders give no type and so count as Threshold: 30 covers 26 to 34, and 31 covers 27 to 35.
    std::ofstream(base / "child" / "index.theme")
        << "[Icon Theme]\nInherits=parent\n"
           "Directories=16/places,48/places,512/places,256/places,30/apps,31/apps\n"
           "[16/places]\nSize=16\nType=Fixed\n"
           "[48/places]\nSize=48\nType=Fixed\n"
           "[512/places]\nSize=512\nMinSize=56\nMaxSize=512\nType=Scalable\n"
           "[256/places]\nSize=256\nMinSize=56\nMaxSize=256\nType=Scalable\n"
           "[30/apps]\nSize=30\nThreshold=4\n"
           "[31/apps]\nSize=31\nThreshold=4\n";
    fs::create_directories(base / "parent");
    std::ofstream(base / "parent" / "index.theme") << "[Icon Theme]\nDirectories=64/places\n"
                                                      "[64/places]\nSize=64\nType=Fixed\n";
    for (const char* dir : {"16/places", "48/places", "512/places", "256/places"})
        folder("child", dir, "folder");
    folder("child", "512/places", "big-only");
    folder("child", "30/apps", "app");
    folder("child", "31/apps", "app");
    folder("parent", "64/places", "inherited");
    // The parent has an exact 64 for "folder", which must lose to any match in the child.
    folder("parent", "64/places", "folder");

    port::shell::IconTheme theme("child", {base.string()});
    struct Case {
        std::vector<std::string> names;
        int size;
        std::string file; // below the base folder; empty for none
    };
    // At 40 nothing matches: 48 is 8 away, the scalable folders begin 16 away at 56, and 16 is 24
    // away. At 33 both apps folders match but are smaller, so 31 needs the least enlarging. The
    // parent is asked only for a name the child lacks, and then gives its nearest size. Of several
    // names, a later one is used when the earlier has no file.
    for (const Case& c : std::vector<Case>{
             {{"folder"}, 16, "child/16/places/folder.png"},
             {{"folder"}, 64, "child/256/places/folder.png"},  // 256 and 512 both match; not the parent's 64
             {{"folder"}, 300, "child/512/places/folder.png"}, // 256 ends below
             {{"folder"}, 40, "child/48/places/folder.png"},   // none matches: the nearest
             {{"big-only"}, 64, "child/512/places/big-only.png"},
             {{"app"}, 33, "child/31/apps/app.png"}, // both match below the size: the larger
             {{"app"}, 28, "child/30/apps/app.png"}, // both match above it: the smaller
             {{"inherited"}, 16, "parent/64/places/inherited.png"},
             {{"absent", "big-only"}, 64, "child/512/places/big-only.png"},
             {{"absent"}, 64, ""},
         }) {
        const std::string found = theme.find(c.names, c.size);
        EXPECT_EQ(found, c.file.empty() ? std::string() : (base / c.file).string())
            << c.names.back() << " at " << c.size;
    }
    fs::remove_all(base);
}

// A magic file with a nested rule: the child must match as well as its parent, and a higher priority wins.
TEST(MimeMagic, NestedRulesPrioritiesMasksAndTruncatedFiles) {
    using namespace std::string_literals;
    // The s suffix keeps the NULs inside the text. A rule holds its nesting depth, ">", the
    // offset, "=", a two-byte length with the high byte first, and the value; "&" adds a mask and
    // "+" the number of offsets to try.
    const std::string magic = "MIME-Magic\0\n"s
                              "[60:demo/nested]\n"
                              ">0=\0\2AB\n"
                              "1>4=\0\1Z\n"
                              "[50:demo/plain-ab]\n"
                              ">0=\0\2AB\n"
                              "[40:demo/masked]\n"
                              ">1=\0\1\x40&\xF0+2\n"s;
    port::shell::MimeDatabase db;
    db.loadMagic(std::span(reinterpret_cast<const std::uint8_t*>(magic.data()), magic.size()));
    const auto typeOf = [&db](const std::string& bytes) {
        return db.typeOfData(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    };
    // These bytes satisfy both AB sections, and priority 60 beats 50. If the nested rule fails, or
    // the data ends before offset 4, the section with 50 is next.
    EXPECT_EQ(typeOf("ABxxZ"), "demo/nested");
    EXPECT_EQ(typeOf("ABxxY"), "demo/plain-ab");
    EXPECT_EQ(typeOf("AB"), "demo/plain-ab");
    EXPECT_EQ(typeOf("\x01\x01\x4F"), "demo/masked"); // within the range of two offsets, low nibble masked
    // The 4F now stands at offset 3, past the two offsets tried (1 and 2), and the control bytes
    // keep the data from counting as text.
    EXPECT_EQ(typeOf("\x01\x01\x01\x4F"), "application/octet-stream");
    EXPECT_EQ(typeOf("hello\n"), "text/plain");
    // The farthest byte a rule reads is the one at offset 4, so 5 bytes are enough to decide.
    EXPECT_EQ(db.magicExtent(), 5u);

    // A file cut anywhere reads nothing past its end and keeps the sections before the cut; the section that
    // the cut falls in is dropped, unless the cut falls at a line's end (the parent rule alone then).
    const std::size_t firstRuleEnd = magic.find("1>4");
    const std::size_t firstSectionEnd = magic.find("[50:");
    // Begins with an empty file. When the first section is lost, no rule is left for "ABxxZ" and
    // it counts as text. From firstSectionEnd on, damage to a later section must not affect the
    // first.
    for (std::size_t cut = 0; cut < magic.size(); ++cut) {
        port::shell::MimeDatabase partial;
        partial.loadMagic(std::span(reinterpret_cast<const std::uint8_t*>(magic.data()), cut));
        const std::string bytes = "ABxxZ";
        EXPECT_EQ(
            partial.typeOfData(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())),
            cut == firstRuleEnd || cut >= firstSectionEnd ? "demo/nested" : "text/plain")
            << cut;
    }
}

TEST(MimeGlobs, WeightThenLengthThenCase) {
    port::shell::MimeDatabase db;
    // A line holds the weight, the type, the pattern and optional flags; "cs" makes the pattern
    // case-sensitive. Comments and lines without these fields are skipped.
    db.loadGlobs("# comment\n"
                 "50:text/x-c:*.c:cs\n"
                 "50:text/x-c++:*.C:cs\n"
                 "50:application/gzip:*.gz\n"
                 "50:application/x-tar-gz:*.tar.gz\n"
                 "80:text/x-makefile:makefile\n"
                 "10:text/x-low:*file\n"
                 "broken line\n");
    EXPECT_EQ(db.typeOfName("a.c"), "text/x-c");
    EXPECT_EQ(db.typeOfName("a.C"), "text/x-c++");
    EXPECT_EQ(db.typeOfName("A.GZ"), "application/gzip");
    // Both gz patterns match with weight 50, so the longer one wins.
    EXPECT_EQ(db.typeOfName("a.tar.gz"), "application/x-tar-gz");
    // "*file" matches as well, but 80 beats 10. For "profile" it is the only match.
    EXPECT_EQ(db.typeOfName("Makefile"), "text/x-makefile");
    EXPECT_EQ(db.typeOfName("profile"), "text/x-low");
    EXPECT_EQ(db.typeOfName("readme"), "");
}

} // namespace
