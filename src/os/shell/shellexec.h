// Opening a URL or a file with the desktop's opener.
//
// Implemented: ShellExecuteEx with the "open" verb (or none), SHELLEXECUTEINFO, the SEE_MASK_* flags that
// callers pass (they change nothing here), hInstApp as the platform sets it; port::shell::waitForOpeners.
//
// The target goes to the opener (`xdg-open`, or the program named by the environment variable TESS_OPENER)
// as its only argument, started directly with posix_spawnp and never through a shell, so nothing in the text
// can become shell syntax. A target that starts with a URL scheme ("http:", "mailto:") passes unchanged;
// anything else is a device path, mapped to its host path below the device root (and so always absolute,
// never mistaken for an option of the opener). lpParameters and lpDirectory are not used: the opener takes
// one target.
//
// Every target opened is recorded for the dump ("opened"). A headless run starts no host program: the request
// is only recorded (and succeeds), unless TESS_OPENER names a program to start, which tests use.
#pragma once

#include "os/kernel/types.h"

#include <string>
#include <vector>

constexpr ULONG SEE_MASK_CLASSNAME = 0x00000001;
constexpr ULONG SEE_MASK_CLASSKEY = 0x00000003;
constexpr ULONG SEE_MASK_IDLIST = 0x00000004;
constexpr ULONG SEE_MASK_INVOKEIDLIST = 0x0000000C;
constexpr ULONG SEE_MASK_ICON = 0x00000010;
constexpr ULONG SEE_MASK_HOTKEY = 0x00000020;
constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x00000040;
constexpr ULONG SEE_MASK_CONNECTNETDRV = 0x00000080;
constexpr ULONG SEE_MASK_FLAG_DDEWAIT = 0x00000100;
constexpr ULONG SEE_MASK_DOENVSUBST = 0x00000200;
constexpr ULONG SEE_MASK_FLAG_NO_UI = 0x00000400;

// hInstApp after a failure (values up to 32); a success leaves a value above 32.
constexpr std::uintptr_t SE_ERR_FNF = 2;
constexpr std::uintptr_t SE_ERR_PNF = 3;
constexpr std::uintptr_t SE_ERR_ACCESSDENIED = 5;
constexpr std::uintptr_t SE_ERR_OOM = 8;
constexpr std::uintptr_t SE_ERR_NOASSOC = 31;

constexpr DWORD ERROR_NO_ASSOCIATION = 1155;

struct SHELLEXECUTEINFO {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    LPVOID lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
};
using LPSHELLEXECUTEINFO = SHELLEXECUTEINFO*;

// TRUE once the opener has started. FALSE with the last error set: ERROR_INVALID_PARAMETER for a bad
// structure or an empty target, ERROR_NO_ASSOCIATION for a verb other than "open", ERROR_FILE_NOT_FOUND for
// a device path that is refused or names nothing, ERROR_FILE_NOT_FOUND when the opener is missing, or the
// start's own failure. hProcess is always null: the opener is not the program that shows the target.
BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);

namespace port::shell {

// Waits for every opener started so far to end (finished ones are otherwise collected at the next start).
void waitForOpeners();

// Whether ShellExecuteEx may start the desktop's opener (on by default; off for a headless run). The program
// named by TESS_OPENER is started either way.
void setDesktopOpener(bool enabled);

// The targets that ShellExecuteEx was asked to open and opened (or, headless, recorded), in order, for the
// dump's "opened".
std::vector<std::u16string> openedTargets();

} // namespace port::shell
