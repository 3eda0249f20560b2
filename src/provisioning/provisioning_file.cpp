/*
 * Moves provisioning text between host files and UTF-16 strings. Reading checks the opened file
 * before allocating for it, then converts in two passes, one to measure and one to fill. Writing
 * converts first and touches the disk only when there are bytes to write, going through a
 * temporary file that is then renamed over the target or removed.
 */
#include "provisioning/provisioning_file.h"

#include "os/kernel/codepage.h"
#include "xml/xml_memory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

namespace provisioning {

namespace {

// Closes the descriptor on every way out.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<std::u16string> readProvisioningFile(const std::string& hostPath) {
    // O_NONBLOCK keeps the open from waiting on a pipe that has no writer. The checks below use
    // the same descriptor, so the file checked is the file read.
    FileDescriptor file{::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (file.fd < 0)
        return std::nullopt;
    struct stat info {};
    // Only a regular file has a size to check; a folder, a pipe or a device is no provisioning file.
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<unsigned long long>(info.st_size) >= kProvisioningFileLimit)
        return std::nullopt;
    const auto size = static_cast<std::size_t>(info.st_size);
    std::vector<char> bytes(size + 1, 0);
    ssize_t got;
    do
        got = ::read(file.fd, bytes.data(), size);
    while (got < 0 && errno == EINTR);
    if (got < 0)
        return std::nullopt;
    bytes[static_cast<std::size_t>(got)] = 0;
    const int length = static_cast<int>(std::char_traits<char>::length(bytes.data()));
    std::u16string text;
    // An empty file, or one that starts with a zero byte, gives an empty string and not nullopt;
    // the conversion would report a zero length as a failure.
    if (length > 0) {
        const int units = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
        if (units <= 0)
            return std::nullopt;
        text.resize(static_cast<std::size_t>(units));
        MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, text.data(), units);
    }
    return text;
}

bool saveAnswerFile(const XmlNodeRef& document, const std::string& hostPath) {
    if (document.isNull() || hostPath.empty())
        return false;
    int length = 0;
    XmlChar* text = document.toText(true, &length);
    std::string utf8;
    if (length > 0) {
        const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
        if (bytes > 0) {
            utf8.resize(static_cast<std::size_t>(bytes));
            WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), bytes, nullptr, nullptr);
        }
    }
    xmlFree(text);
    if (utf8.empty())
        return false;

    const std::filesystem::path target(hostPath);
    std::filesystem::path temporary;
    std::FILE* file = nullptr;
    static thread_local std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 8 && !file; ++attempt) {
        char suffix[32];
        std::snprintf(suffix, sizeof(suffix), ".%016llx.tmp", static_cast<unsigned long long>(random()));
        // The temporary name extends the target's own, so both lie in one folder and the rename
        // stays within it.
        temporary = target;
        temporary += suffix;
        // "x" refuses a name that exists, so that no unrelated file is truncated.
        file = std::fopen(temporary.c_str(), "wbx");
        // Only a name clash is worth another random suffix; a missing folder would fail all eight
        // times.
        if (!file && errno != EEXIST)
            break;
    }
    if (!file)
        return false;
    bool written = std::fwrite(utf8.data(), 1, utf8.size(), file) == utf8.size();
    // fclose comes first in the expression so that the file is closed even after a short write.
    // Its result counts because buffered bytes may be written out only then.
    written = std::fclose(file) == 0 && written;
    std::error_code ec;
    if (written) {
        // The rename brings the new file's permissions with it, so those of an existing target are
        // copied over first; failing to copy them does not stop the save.
        auto status = std::filesystem::status(target, ec);
        if (!ec && std::filesystem::exists(status))
            std::filesystem::permissions(temporary, status.permissions(), ec);
        ec.clear();
        std::filesystem::rename(temporary, target, ec);
        if (!ec)
            return true;
    }
    std::filesystem::remove(temporary, ec);
    return false;
}

} // namespace provisioning
