// Why a file or folder cannot be used, in the words that the program and its tools share for their one-line
// messages ("PROGRAM: FILE: reason"). It sits in the kernel, the lowest layer that they all stand on, and is
// header only, so that tessarine-xml, otherwise on the XML library alone, takes none of the kernel's code.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

namespace port {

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

} // namespace port
