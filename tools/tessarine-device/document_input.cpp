// Reading the tool's inputs (document_input.h).
#include "document_input.h"

#include "os/kernel/codepage.h"
#include "os/kernel/file_reason.h"
#include "os/kernel/text.h"
#include "os/services/text_rules.h"
#include "os/services/wbxml_document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace tool {
namespace {

// Larger inputs are refused rather than read: a document passes the service's limit long before, and a
// special file such as /dev/zero never ends.
constexpr std::size_t kMaxInputBytes = std::size_t{256} << 20;

// Appends to bytes until end of file. On failure the part already read stays there, so callers
// must go by the result.
bool readAll(int fd, std::string* bytes, std::string* reason) {
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            // A signal interrupted the read before any data came, which is no failure, so it is
            // tried again.
            if (errno == EINTR)
                continue;
            *reason = port::fileReason(errno);
            return false;
        }
        // Checked before appending, so bytes never grows past the limit. An input of exactly
        // 268435456 bytes passes and one more byte is refused.
        if (bytes->size() + static_cast<std::size_t>(n) > kMaxInputBytes) {
            *reason = "larger than " + std::to_string(kMaxInputBytes >> 20) + " MiB";
            return false;
        }
        bytes->append(buffer, static_cast<std::size_t>(n));
    }
}

// The encoding named by an XML declaration at the start of UTF-8 or single-byte text, in lower case; empty
// when there is none.
std::string declaredEncoding(const std::string& bytes) {
    // rfind with position 0 matches at the very start or not at all, without searching the rest of
    // the document.
    if (bytes.rfind("<?xml", 0) != 0)
        return {};
    // Without "?>" end is npos and the whole text is taken as the declaration.
    const std::size_t end = bytes.find("?>");
    const std::string declaration = bytes.substr(0, end);
    const std::size_t at = declaration.find("encoding");
    if (at == std::string::npos)
        return {};
    std::size_t open = declaration.find_first_of("\"'", at);
    if (open == std::string::npos)
        return {};
    // The closing quote must be of the same kind as the opening one. If it is missing the name
    // comes out empty, which the caller treats as no declaration.
    std::size_t close = declaration.find(declaration[open], open + 1);
    std::string name = declaration.substr(open + 1, close == std::string::npos ? 0 : close - open - 1);
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::u16string utf16(const std::string& bytes, bool little) {
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // Without unsigned char, a byte above 127 could be sign-extended and spoil the other half of
    // the unit.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Starts at 2 to skip the byte-order mark. The bytes 3C 00 give 0x003C in little-endian order;
    // 00 3C gives the same in big-endian order.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
        text.push_back(
            static_cast<char16_t>(little ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1)));
    return text;
}

} // namespace

std::string inputName(const std::string& name) {
    return name == "-" ? "standard input" : name;
}

bool readInput(const std::string& name, std::string* bytes, std::string* reason) {
    bytes->clear();
    if (name == "-")
        return readAll(0, bytes, reason);
    struct stat st {};
    // Checked before opening because a folder can be opened for reading and would fail just at the
    // first read.
    if (::stat(name.c_str(), &st) != 0) {
        *reason = port::fileReason(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        *reason = port::fileReason(EISDIR);
        return false;
    }
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = port::fileReason(errno);
        return false;
    }
    bool ok = readAll(fd, bytes, reason);
    ::close(fd);
    return ok;
}

bool decodeDocument(const std::string& bytes, std::u16string* text, std::string* reason) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    // Tested first, since the binary form is not text and must not reach the encoding checks.
    if (port::wbxml::looksLikeWbxml(bytes))
        return port::wbxml::decodeProvisioning(bytes, text, reason);
    // FF FE marks little-endian and FE FF big-endian text. A declared encoding is not looked at in
    // this branch.
    if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
        *text = utf16(bytes, byte(0) == 0xFF);
    } else {
        std::string body = bytes;
        const bool marked = body.size() >= 3 && body.compare(0, 3, "\xEF\xBB\xBF") == 0;
        if (marked)
            body.erase(0, 3);
        // A UTF-8 mark outweighs the declaration, which is then ignored. Without any mark, a
        // document declared as "utf-16" ends in the refusal below.
        const std::string encoding = marked ? std::string() : declaredEncoding(body);
        // The single-byte encodings that the device has are honoured; UTF-8 is the default.
        UINT codePage = CP_UTF8;
        if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "iso_8859-1")
            codePage = CP_LATIN1;
        else if (encoding == "windows-1252" || encoding == "cp1252")
            codePage = CP_1252;
        else if (encoding == "us-ascii" || encoding == "ascii")
            codePage = CP_UTF8; // ASCII is UTF-8; a byte past it fails the check below
        else if (!encoding.empty() && encoding != "utf-8" && encoding != "utf8") {
            *reason = "declared in the encoding \"" + encoding +
                      "\", which the tool does not read (use UTF-8, UTF-16, ISO-8859-1 or windows-1252)";
            return false;
        }
        if (codePage == CP_UTF8) {
            // The result is a line number, with 0 meaning that the text is valid UTF-8.
            if (std::size_t line = port::text_rules::invalidUtf8Line(body)) {
                *reason = "line " + std::to_string(line) + ": not UTF-8 text";
                return false;
            }
            *text = port::fromUtf8(body);
        } else {
            *text = port::ansiToWide(body, codePage);
        }
    }
    // The tool passes this text on as a zero-terminated string, so a NUL inside would silently cut
    // the document short.
    if (std::size_t at = text->find(u'\0'); at != std::u16string::npos) {
        *reason = "line " + std::to_string(port::text_rules::lineAt(std::u16string_view(*text), at)) +
                  ": a NUL character (a document holds none)";
        return false;
    }
    return true;
}

} // namespace tool
