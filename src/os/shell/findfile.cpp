// FindFirstFileW, FindNextFileW and FindClose over the device root (findfile.h).
#include "os/shell/findfile.h"

#include "os/kernel/handle_table.h"
#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/shell/device_path.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Searches keep a table of their own; its tag is far from the kernel's shared ones.
constexpr std::uint8_t kSearchTag = 40;

// State of one running search: the names that matched when it began and the position of the next
// one to hand out. It owns the descriptor, so dropping the last reference closes the folder,
// including on the failure paths of FindFirstFileW.
struct Search {
    int folder = -1; // the folder's descriptor, for describing each entry by name
    std::vector<std::string> names;
    std::size_t next = 0;
    ~Search() {
        if (folder >= 0)
            ::close(folder);
    }
};

port::HandleTable<Search>& searches() {
    // Allocated once and never deleted, so calls made while static objects are being destroyed
    // still find the table.
    static auto* table = new port::HandleTable<Search>(kSearchTag);
    return *table;
}

// 100 ns steps from 1601 to 1970.
constexpr std::uint64_t kUnixEpochSteps = 116444736000000000ull;

// Second 1 after the 1970 epoch becomes 116444736010000000, and one second before it
// 116444735990000000. Times earlier than 1601 have no unsigned form and stay 0.
FILETIME fileTimeOf(const struct timespec& t) {
    std::uint64_t steps = 0;
    if (t.tv_sec >= 0)
        steps = kUnixEpochSteps + static_cast<std::uint64_t>(t.tv_sec) * 10000000ull +
                static_cast<std::uint64_t>(t.tv_nsec) / 100;
    else if (static_cast<std::uint64_t>(-t.tv_sec) * 10000000ull < kUnixEpochSteps)
        steps = kUnixEpochSteps - static_cast<std::uint64_t>(-t.tv_sec) * 10000000ull;
    return FILETIME{static_cast<DWORD>(steps & 0xFFFFFFFFu), static_cast<DWORD>(steps >> 32)};
}

// The write permission that applies to this process: the owner's, the group's or everyone else's.
bool writableByMode(const struct stat& st) {
    // The first class that applies decides alone: an owner without the write bit gets read-only
    // even if the bit for others is set.
    if (st.st_uid == ::geteuid())
        return (st.st_mode & S_IWUSR) != 0;
    if (st.st_gid == ::getegid())
        return (st.st_mode & S_IWGRP) != 0;
    return (st.st_mode & S_IWOTH) != 0;
}

// Fills the record for `name`; false when the entry can no longer be described.
bool describe(int folder, const std::string& name, WIN32_FIND_DATAW* data) {
    struct stat st {};
    // Flag 0 makes fstatat follow links, so size, times and attributes are the target's. On
    // failure the caller's record is left untouched.
    if (::fstatat(folder, name.c_str(), &st, 0) != 0)
        return false;
    *data = WIN32_FIND_DATAW{};
    const std::u16string wide = port::shell::fromHostName(name);
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode))
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (port::shell::isHiddenName(wide))
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (!writableByMode(st))
        attributes |= FILE_ATTRIBUTE_READONLY;
    // FILE_ATTRIBUTE_NORMAL stands for the absence of other attributes, so it is not combined with
    // them.
    data->dwFileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    data->ftCreationTime = fileTimeOf(st.st_ctim);
    data->ftLastAccessTime = fileTimeOf(st.st_atim);
    data->ftLastWriteTime = fileTimeOf(st.st_mtim);
    const std::uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
    // A file of 5368709120 bytes (5 GiB) gives a high word of 1 and a low word of 1073741824.
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    data->dwOID = static_cast<DWORD>(st.st_ino & 0xFFFFFFFFu);
    // A name longer than the record holds is cut at a whole character, keeping the terminator.
    std::size_t length = std::min(wide.size(), MAX_PATH - 1);
    // At most 259 units fit before the terminator. If the last one kept is the first half of a
    // surrogate pair, it is dropped as well, leaving 258, because its second half would be cut
    // off.
    if (length < wide.size() && length > 0 && wide[length - 1] >= 0xD800 && wide[length - 1] <= 0xDBFF)
        --length;
    std::copy_n(wide.data(), length, data->cFileName);
    data->cFileName[length] = 0;
    return true;
}

// Hands out the next entry that can still be described.
bool nextEntry(Search& s, WIN32_FIND_DATAW* data) {
    // The position advances before the entry is described, so one that fails is passed over for
    // good instead of being tried again on the next call.
    while (s.next < s.names.size())
        if (describe(s.folder, s.names[s.next++], data))
            return true;
    return false;
}

// The whole name has to match. For "*.txt" and "a.b.txt", the first dot matches but "b" fails
// against "t"; the search returns to just after the star, lets it take one more unit, and succeeds
// at the second dot.
bool matchFrom(std::u16string_view p, std::u16string_view n) {
    // Iterative wildcard matching with one backtrack point: linear for the patterns that callers use.
    std::size_t pi = 0, ni = 0, star = std::u16string_view::npos, mark = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == u'?' || port::foldCase(p[pi]) == port::foldCase(n[ni]))) {
            ++pi;
            ++ni;
        } else if (pi < p.size() && p[pi] == u'*') {
            star = pi++;
            mark = ni;
        } else if (star != std::u16string_view::npos) {
            // Only the latest star needs remembering: whatever an earlier one could still absorb,
            // the latest can absorb too.
            pi = star + 1;
            ni = ++mark;
        } else {
            return false;
        }
    }
    // The name is used up, so the rest of the pattern fits only if it consists of stars, which may
    // match nothing.
    while (pi < p.size() && p[pi] == u'*')
        ++pi;
    return pi == p.size();
}

} // namespace

namespace port::shell {

// "readme.*" accepts "readme" by matching the part before ".*", but "a.b.*" does not accept "a.b",
// since that name has a dot.
bool matchesFindPattern(std::u16string_view pattern, std::u16string_view name) {
    // As on the device, a pattern ending in ".*" also matches names without any dot.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*" &&
        matchFrom(pattern.substr(0, pattern.size() - 2), name) &&
        name.find(u'.') == std::u16string_view::npos)
        return true;
    return matchFrom(pattern, name);
}

} // namespace port::shell

HANDLE FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findData) {
    if (!fileName || !findData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::u16string_view path(fileName, port::wideLength(fileName));
    const std::size_t sep = path.find_last_of(u"\\/");
    // Wildcards count in the last name only; everything up to the final separator, of either kind,
    // is passed on as the folder.
    const std::u16string_view pattern = sep == std::u16string_view::npos ? path : path.substr(sep + 1);
    const auto host =
        port::shell::toHostPath(sep == std::u16string_view::npos ? u"" : path.substr(0, sep + 1));
    // A path that ends in a separator leaves an empty pattern and is reported as a file not found,
    // not as a bad path.
    if (!host || pattern.empty()) {
        SetLastError(host ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto search = std::make_shared<Search>();
    search->folder = ::open(host->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The directory stream takes ownership of the descriptor it is given, and closedir closes it.
    // Handing it a duplicate keeps search->folder open for the fstatat calls of later entries.
    DIR* dir = search->folder >= 0 ? ::fdopendir(::dup(search->folder)) : nullptr;
    if (!dir) {
        SetLastError(errno == EACCES || errno == EPERM ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const bool everything = pattern == u"*" || pattern == u"*.*";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // Matching uses the converted name, but the host's own bytes are stored, because
        // describe() has to open the way to the entry with them.
        if (everything || port::shell::matchesFindPattern(pattern, port::shell::fromHostName(name)))
            search->names.push_back(name);
    }
    ::closedir(dir);
    // The first entry is delivered before the search gets a handle, so a search whose matches all
    // fail to be described ends here and never enters the table.
    if (!nextEntry(*search, findData)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return port::HandleTable<Search>::as<HANDLE>(searches().add(std::move(search)));
}

// Running out of entries does not end the search: the handle stays valid, and further calls report
// ERROR_NO_MORE_FILES until FindClose.
BOOL FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findData) {
    const auto search = searches().get(port::HandleTable<Search>::value(findFile));
    if (!search) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!findData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!nextEntry(*search, findData)) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    return TRUE;
}

// Callers have to come here even after the last entry, since the table otherwise keeps the search
// and its open folder descriptor.
BOOL FindClose(HANDLE findFile) {
    if (!searches().remove(port::HandleTable<Search>::value(findFile))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}
