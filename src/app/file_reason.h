// Why a file or folder cannot be used, in the words that the program and its tools share for their one-line
// messages ("PROGRAM: FILE: reason"). Header only, so that the tools take it without linking the program.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

namespace app {

inline std::string fileReason(int error) {
    switch (error) {
    case ENOENT:
        return "no such file";
    case EACCES:
    case EPERM:
        return "permission denied";
    case EISDIR:
        return "is a folder";
    case ENOTDIR:
        return "a part of the path is not a folder";
    default: {
        std::string text = std::strerror(error);
        if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
            text[0] = static_cast<char>(text[0] - 'A' + 'a');
        return text;
    }
    }
}

} // namespace app
