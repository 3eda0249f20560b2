// The clipboard shared by the program: OpenClipboard, CloseClipboard, EmptyClipboard, SetClipboardData,
// GetClipboardData, IsClipboardFormatAvailable, for CF_UNICODETEXT (the only format that the program moves).
//
// The clipboard copies the text out of the handle given to SetClipboardData (a NUL-terminated UTF-16 text);
// the caller keeps its memory. GetClipboardData returns the clipboard's own copy, valid until the clipboard
// next changes or closes. In a window the clipboard follows the desktop's through hooks that the backend
// sets.
#pragma once

#include "os/kernel/types.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_UNICODETEXT = 13;
constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;

// Fails (ERROR_ACCESS_DENIED) while another window holds the clipboard open.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Returns `data` on success, null for another format or a closed clipboard.
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

namespace port::clipboard {

// The desktop's clipboard: `get` answers its text (nullopt when it holds none or cannot be read), `set`
// replaces it. Either may be empty. Calls come from the user-interface thread.
void setDesktopHooks(std::function<std::optional<std::u16string>()> get,
                     std::function<void(std::u16string_view)> set);

// What the edit controls use: the whole open, empty, set and close, or open, get and close.
bool putText(HWND owner, std::u16string_view text);
std::optional<std::u16string> takeText(HWND owner);

} // namespace port::clipboard
