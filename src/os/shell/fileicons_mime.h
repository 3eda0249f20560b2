// The desktop's file types (shared-mime-info) as the file-type icons need them: the type of a name from the
// globs file, the type of a file's first bytes from the magic file, and the icon names of a type.
//
// Implemented: globs2 ("weight:type:glob[:flags]", the "cs" flag for case-sensitive globs), magic
// ("MIME-Magic" sections of "[priority:type]" with rules "[indent]>offset=length
// value[&mask][~size][+range]"), the icons and generic-icons files. Both data files are outside input: every
// length and offset is checked and a malformed section ends the reading there, keeping what came before.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace port::shell {

class MimeDatabase {
public:
    // Reads the database in `folder` (normally /usr/share/mime); missing files leave their part empty.
    void load(const std::string& folder);
    // Parts of loading, exposed so that small databases can be given as text.
    void loadGlobs(std::string_view text);
    void loadMagic(std::span<const std::uint8_t> bytes);
    void loadIcons(std::string_view text, bool generic);

    // The type that a file name says, empty when no glob matches.
    std::string typeOfName(std::string_view name) const;
    // The type of a file's first bytes: the magic match of highest priority, else "text/plain" for bytes
    // that look like text, else "application/octet-stream".
    std::string typeOfData(std::span<const std::uint8_t> bytes) const;
    // How many leading bytes of a file the magic rules look at.
    std::size_t magicExtent() const { return magicExtent_; }

    // The icon names to look for, best first: the type's own icon, the type's name with "/" as "-", its
    // generic icon and "<media>-x-generic".
    std::vector<std::string> iconNames(const std::string& type) const;

private:
    struct Glob {
        int weight = 50;
        std::string type;
        std::string pattern;
        bool caseSensitive = false;
    };
    struct Rule {
        int indent = 0;
        std::size_t offset = 0;
        std::size_t range = 1;
        std::vector<std::uint8_t> value;
        std::vector<std::uint8_t> mask;
    };
    struct Section {
        int priority = 50;
        std::string type;
        std::vector<Rule> rules;
    };

    static bool ruleMatches(const Rule& rule, std::span<const std::uint8_t> bytes);
    static bool rulesMatch(const std::vector<Rule>& rules, std::size_t& at, int indent,
                           std::span<const std::uint8_t> bytes);

    // Case-insensitive globs of the plain "*.ext" form, by their lowered ".ext" (most of the database), and
    // every other glob, tried one by one.
    std::map<std::string, std::vector<Glob>, std::less<>> suffixGlobs_;
    std::vector<Glob> globs_;
    std::vector<Section> magic_;
    std::vector<std::pair<std::string, std::string>> icons_;
    std::vector<std::pair<std::string, std::string>> genericIcons_;
    std::size_t magicExtent_ = 0;
};

} // namespace port::shell
