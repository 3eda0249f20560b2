// ShellExecuteEx (shellexec.h): the target handed to the desktop's opener as one argument, without a shell.
#include "os/shell/shellexec.h"

#include "os/kernel/kernel.h"
#include "os/kernel/text.h"
#include "os/shell/device_path.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// The platform leaves a value above 32 in hInstApp on success; 42 is the one that its shell reports.
constexpr std::uintptr_t kOpened = 42;
bool g_desktopOpener = true;

std::mutex& childMutex() {
    static std::mutex m;
    return m;
}

std::mutex g_openedMutex;
std::vector<std::u16string> g_opened;

void recordOpened(std::u16string_view target) {
    std::lock_guard lock(g_openedMutex);
    g_opened.emplace_back(target);
}

std::vector<pid_t>& children() {
    static std::vector<pid_t> pids;
    return pids;
}

// Collects the openers that have ended, so that none lingers as a zombie.
void reapFinished() {
    std::lock_guard lock(childMutex());
    auto& pids = children();
    for (auto it = pids.begin(); it != pids.end();) {
        int status = 0;
        const pid_t r = waitpid(*it, &status, WNOHANG);
        if (r == *it || (r < 0 && errno == ECHILD))
            it = pids.erase(it);
        else
            ++it;
    }
}

// A URL scheme as RFC 3986 spells it: a letter, then letters, digits, "+", "-" or ".", then ":". A single
// letter before the colon is taken as a scheme too; device paths never start that way.
bool hasScheme(std::u16string_view text) {
    const auto isAlpha = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    if (text.empty() || !isAlpha(text.front()))
        return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u':')
            return true;
        if (!isAlpha(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return false;
    }
    return false;
}

BOOL fail(SHELLEXECUTEINFO* info, DWORD error, std::uintptr_t code) {
    info->hInstApp = reinterpret_cast<HINSTANCE>(code);
    SetLastError(error);
    return FALSE;
}

DWORD errorOfErrno(int err) {
    switch (err) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return ERROR_ACCESS_DENIED;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_INVALID_FUNCTION;
    }
}

std::uintptr_t codeOfError(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
        return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED:
        return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY:
        return SE_ERR_OOM;
    default:
        return SE_ERR_NOASSOC;
    }
}

} // namespace

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info) {
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    info->hProcess = nullptr;
    if (!info->lpFile || !*info->lpFile)
        return fail(info, ERROR_INVALID_PARAMETER, SE_ERR_FNF);
    if (info->lpVerb && *info->lpVerb && !port::equalsNoCase(info->lpVerb, u"open"))
        return fail(info, ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC);

    const std::u16string_view file(info->lpFile, port::wideLength(info->lpFile));
    std::string target;
    if (hasScheme(file)) {
        target = port::toUtf8(file);
    } else {
        // A relative name counts from the root, as every path on the device does.
        std::u16string devicePath(file);
        if (devicePath.front() != u'\\' && devicePath.front() != u'/')
            devicePath.insert(devicePath.begin(), u'\\');
        const auto host = port::shell::toHostPath(devicePath);
        struct stat st {};
        if (!host || stat(host->c_str(), &st) != 0)
            return fail(info, ERROR_FILE_NOT_FOUND, SE_ERR_FNF);
        target = *host;
    }

    const char* fromEnv = std::getenv("TESS_OPENER");
    if (!(fromEnv && *fromEnv) && !g_desktopOpener) {
        // Headless: the request is kept for the dump, and nothing starts on the host.
        recordOpened(file);
        info->hInstApp = reinterpret_cast<HINSTANCE>(kOpened);
        return TRUE;
    }
    reapFinished();
    const std::string opener = fromEnv && *fromEnv ? fromEnv : "xdg-open";
    std::vector<char*> argv{const_cast<char*>(opener.c_str()), target.data(), nullptr};
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv.data(), environ);
    if (err != 0) {
        const DWORD error = errorOfErrno(err);
        return fail(info, error, codeOfError(error));
    }
    {
        std::lock_guard lock(childMutex());
        children().push_back(pid);
    }
    recordOpened(file);
    info->hInstApp = reinterpret_cast<HINSTANCE>(kOpened);
    return TRUE;
}

namespace port::shell {

std::vector<std::u16string> openedTargets() {
    std::lock_guard lock(g_openedMutex);
    return g_opened;
}

void setDesktopOpener(bool enabled) {
    g_desktopOpener = enabled;
}

void waitForOpeners() {
    std::vector<pid_t> pids;
    {
        std::lock_guard lock(childMutex());
        pids.swap(children());
    }
    for (const pid_t pid : pids) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
}

} // namespace port::shell
