// The freedesktop icon theme as the file-type icons need it: the configured theme (GTK's setting, else
// "Adwaita"), its parents by Inherits, then "hicolor", searched in the icon folders of the XDG data folders
// for PNG icons by name and size.
//
// Implemented: index.theme's Inherits and Directories with each folder's Size, Type (Fixed, Scalable,
// Threshold), MinSize, MaxSize and Threshold; a folder that matches the size first (of several, the one of
// the smallest nominal size that is at least the size asked for, else the largest), then the nearest size,
// theme by theme. Only PNG files count: the imaging here reads no vector images.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace port::shell {

class IconTheme {
public:
    // The theme named by gtk-icon-theme-name in GTK 4's or GTK 3's settings.ini, else "Adwaita".
    static std::string configuredTheme();

    // `baseFolders` are the folders that hold themes (for example /usr/share/icons); empty means the XDG
    // ones: ~/.icons, $XDG_DATA_HOME/icons, each of $XDG_DATA_DIRS/icons.
    explicit IconTheme(std::string theme, std::vector<std::string> baseFolders = {});

    // The PNG file of the first name found for `size` pixels, the theme chain outermost; empty when none.
    std::string find(const std::vector<std::string>& names, int size);

private:
    struct Folder {
        std::string path;
        int size = 0;
        int minSize = 0;
        int maxSize = 0;
        int threshold = 2;
        enum class Type { fixed, scalable, threshold } type = Type::threshold;
    };
    struct Theme {
        std::vector<std::string> roots; // each base folder's copy of the theme
        std::vector<Folder> folders;
        std::vector<std::string> parents;
    };

    const Theme* theme(const std::string& name);
    std::vector<std::string> chain();
    static bool matches(const Folder& f, int size);
    static int distance(const Folder& f, int size);
    // Whether a matching folder of nominal size `candidate` is a better pick for `size` than one of `best`.
    static bool smallerFit(int candidate, int best, int size);

    std::string name_;
    std::vector<std::string> bases_;
    std::map<std::string, Theme> themes_;
};

} // namespace port::shell
