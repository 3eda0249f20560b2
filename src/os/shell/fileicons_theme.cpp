// The freedesktop icon theme lookup (fileicons_theme.h).
#include "os/shell/fileicons_theme.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace port::shell {

namespace {

// Turns a list of icon names and a pixel size into the path of a PNG file, working from
// index.theme files and the folders on disk. theme() builds a record for a theme name and keeps it
// in themes_, chain() follows the parents in those records to order the themes, and find() walks
// that order and tests for files. The chain holds just names for which theme() gives a record,
// which is why find() uses the pointer unchecked. Lookups fill themes_ without a lock, so callers
// on several threads have to take turns.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

// Carriage returns count as blanks, so lines from files with CRLF endings come out the same as
// others.
std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Items are trimmed and blank ones dropped, so "a, ,b," gives just "a" and "b".
std::vector<std::string> splitList(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, sep)) {
        item = trim(item);
        if (!item.empty())
            out.push_back(item);
    }
    return out;
}

// The groups of a desktop-entry-style file: group name -> key -> value.
using IniFile = std::map<std::string, std::map<std::string, std::string>>;

// A missing or unreadable file gives an empty map, since the first getline fails. A group appears
// in the map once a key is stored in it, so a bare header leaves no trace. Keys before the first
// header go under the empty group name, and a repeated key keeps its last value.
IniFile readIni(const std::string& path) {
    IniFile ini;
    std::ifstream in(path);
    std::string line, group;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            continue;
        }
        // The split is at the first "=", so a value may contain further ones; a line without any
        // is ignored.
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            ini[group][trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
    }
    return ini;
}

// Accepts 1 to 99999 and gives the fallback for anything else, which keeps the sums in matches()
// and distance() far from overflow. Text after the digits is ignored, so "48px" reads as 48.
int toInt(const std::map<std::string, std::string>& keys, const char* key, int fallback) {
    const auto it = keys.find(key);
    if (it == keys.end())
        return fallback;
    char* end = nullptr;
    const long v = std::strtol(it->second.c_str(), &end, 10);
    return end != it->second.c_str() && v > 0 && v < 100000 ? static_cast<int>(v) : fallback;
}

} // namespace

std::string IconTheme::configuredTheme() {
    const std::string home = envOr("HOME", "");
    const std::string config = envOr("XDG_CONFIG_HOME", home.empty() ? std::string() : home + "/.config");
    if (!config.empty()) {
        // GTK 4's file is asked first; a missing file, group or key, or a refused name, moves on
        // to GTK 3's and then to the default.
        for (const char* gtk : {"gtk-4.0", "gtk-3.0"}) {
            const IniFile ini = readIni(config + "/" + gtk + "/settings.ini");
            const auto group = ini.find("Settings");
            if (group == ini.end())
                continue;
            const auto name = group->second.find("gtk-icon-theme-name");
            // A theme name is one folder name: anything that could leave the icon folders is not one.
            if (name != group->second.end() && !name->second.empty() &&
                name->second.find('/') == std::string::npos && name->second != "." && name->second != "..")
                return name->second;
        }
    }
    return "Adwaita";
}

IconTheme::IconTheme(std::string theme, std::vector<std::string> baseFolders)
    : name_(std::move(theme)), bases_(std::move(baseFolders)) {
    // The order of bases_ is the order of search: it decides which copy of a theme supplies the
    // index and which file wins among equals. An empty environment variable counts as unset,
    // because envOr() treats both alike.
    if (bases_.empty()) {
        const std::string home = envOr("HOME", "");
        if (!home.empty())
            bases_.push_back(home + "/.icons");
        const std::string dataHome =
            envOr("XDG_DATA_HOME", home.empty() ? std::string() : home + "/.local/share");
        if (!dataHome.empty())
            bases_.push_back(dataHome + "/icons");
        for (const auto& dir : splitList(envOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':'))
            bases_.push_back(dir + "/icons");
    }
}

// Gives null for a theme that no base folder holds. That result is stored too, as a record without
// roots, so the disk is not asked again for the same name. The returned pointer stays valid while
// other themes are added, because std::map does not move its elements.
const IconTheme::Theme* IconTheme::theme(const std::string& name) {
    const auto found = themes_.find(name);
    if (found != themes_.end())
        return found->second.roots.empty() ? nullptr : &found->second;
    Theme t;
    for (const auto& base : bases_) {
        const std::string root = base + "/" + name;
        std::error_code ec;
        // The error_code overload makes a folder that cannot be examined count as absent instead
        // of throwing.
        if (std::filesystem::is_directory(root, ec))
            t.roots.push_back(root);
    }
    // The index is read from the first copy that has one; the other copies share its folders.
    for (const auto& root : t.roots) {
        const IniFile ini = readIni(root + "/index.theme");
        const auto head = ini.find("Icon Theme");
        if (head == ini.end())
            continue;
        if (const auto inherits = head->second.find("Inherits"); inherits != head->second.end())
            t.parents = splitList(inherits->second, ',');
        if (const auto dirs = head->second.find("Directories"); dirs != head->second.end()) {
            for (const auto& dir : splitList(dirs->second, ',')) {
                const auto group = ini.find(dir);
                // A listed folder without a group of its own, or without a usable Size, is
                // skipped, since there would be nothing to compare a requested size with.
                if (group == ini.end())
                    continue;
                Folder f;
                f.path = dir;
                f.size = toInt(group->second, "Size", 0);
                if (f.size <= 0)
                    continue;
                // The limits default to the nominal size, so a scalable folder of size 48 that
                // gives neither matches 48 alone.
                f.minSize = toInt(group->second, "MinSize", f.size);
                f.maxSize = toInt(group->second, "MaxSize", f.size);
                f.threshold = toInt(group->second, "Threshold", 2);
                const auto type = group->second.find("Type");
                const std::string typeName = type == group->second.end() ? "Threshold" : type->second;
                f.type = typeName == "Fixed"      ? Folder::Type::fixed
                         : typeName == "Scalable" ? Folder::Type::scalable
                                                  : Folder::Type::threshold;
                t.folders.push_back(std::move(f));
            }
        }
        // Reached just for a copy that has the "Icon Theme" group, so indexes are not merged.
        break;
    }
    auto& stored = themes_[name] = std::move(t);
    return stored.roots.empty() ? nullptr : &stored;
}

// Walks the parents breadth first: all parents of a theme come before its grandparents. A name
// already in the order is passed over, which also ends the walk when themes inherit from each
// other in a circle.
std::vector<std::string> IconTheme::chain() {
    std::vector<std::string> order;
    std::vector<std::string> pending{name_};
    while (!pending.empty()) {
        const std::string next = pending.front();
        pending.erase(pending.begin());
        if (std::find(order.begin(), order.end(), next) != order.end())
            continue;
        const Theme* t = theme(next);
        if (!t)
            continue;
        order.push_back(next);
        for (const auto& parent : t->parents)
            pending.push_back(parent);
    }
    // hicolor goes last unless some theme inherits it, in which case it keeps the place it got
    // there.
    if (std::find(order.begin(), order.end(), "hicolor") == order.end() && theme("hicolor"))
        order.push_back("hicolor");
    return order;
}

bool IconTheme::matches(const Folder& f, int size) {
    switch (f.type) {
    case Folder::Type::fixed:
        return f.size == size;
    case Folder::Type::scalable:
        return f.minSize <= size && size <= f.maxSize;
    case Folder::Type::threshold:
        // With size 48 and threshold 2, requests from 46 to 50 match.
        return f.size - f.threshold <= size && size <= f.size + f.threshold;
    }
    return false;
}

// The gap in pixels between the request and the folder's range, zero inside it. A scalable folder
// of 32 to 256 is 8 away from a request for 24.
int IconTheme::distance(const Folder& f, int size) {
    int low = f.size, high = f.size;
    if (f.type == Folder::Type::scalable) {
        low = f.minSize;
        high = f.maxSize;
    } else if (f.type == Folder::Type::threshold) {
        low = f.size - f.threshold;
        high = f.size + f.threshold;
    }
    return size < low ? low - size : size > high ? size - high : 0;
}

bool IconTheme::smallerFit(int candidate, int best, int size) {
    // The image is scaled to `size` after it is decoded, and decoding is what costs: the smallest image that
    // is at least the size needs no enlarging and decodes fastest; below the size, the largest loses least.
    if (candidate >= size)
        return best < size || candidate < best;
    // For a request of 32 and candidates 16, 64, 48 in that order, 16 is taken first, 64 replaces
    // it for being large enough, and 48 replaces 64 for being smaller yet still sufficient.
    return best < size && candidate > best;
}

std::string IconTheme::find(const std::vector<std::string>& names, int size) {
    for (const auto& themeName : chain()) {
        const Theme* t = theme(themeName);
        // Names are tried in the caller's order inside one theme, so a later name in this theme
        // beats the first name in a parent theme.
        for (const auto& name : names) {
            std::string matching, nearest;
            int matchingSize = 0;
            int nearestDistance = INT_MAX;
            for (const auto& folder : t->folders) {
                for (const auto& root : t->roots) {
                    const std::string file = root + "/" + folder.path + "/" + name + ".png";
                    std::error_code ec;
                    if (!std::filesystem::is_regular_file(file, ec))
                        continue;
                    if (matches(folder, size)) {
                        // Nothing fits better than the size itself.
                        if (folder.size == size)
                            return file;
                        if (matching.empty() || smallerFit(folder.size, matchingSize, size)) {
                            matching = file;
                            matchingSize = folder.size;
                        }
                        // A file from a matching folder never competes as a nearest one; nearest
                        // is the fallback for when no folder matches.
                        continue;
                    }
                    const int d = distance(folder, size);
                    // The strict comparison keeps the earlier file on a tie, so index order and
                    // then base folder order decide.
                    if (d < nearestDistance) {
                        nearestDistance = d;
                        nearest = file;
                    }
                }
            }
            if (!matching.empty())
                return matching;
            if (!nearest.empty())
                return nearest;
        }
    }
    return {};
}

} // namespace port::shell
