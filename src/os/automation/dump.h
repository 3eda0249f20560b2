// The dump: the program's state as JSON, for scripts and tests. The screen (width, height, dpi), the cursor,
// the focus and foreground windows, the window tree from the top-level windows down, each window with its
// handle, class, control id, text, visibility, screen rectangle and children, and its control's own content,
// and last the targets that the program asked the desktop to open ("opened", in order).
//
// Each control registers a writer for its class; the dump calls it with the window and the writer positioned
// at the value of the window's "content" member, so the writer writes exactly one JSON value (usually an
// object).
#pragma once

#include "os/automation/json_writer.h"
#include "os/kernel/types.h"

#include <functional>
#include <string>
#include <string_view>

namespace port::automation {

using DumpContent = std::function<void(HWND, JsonWriter&)>;

// Class names compare without case, as the window system's do. A second registration replaces the first; an
// empty function removes the class's writer.
void registerDumpContent(std::u16string_view className, DumpContent content);

// The whole dump, as pretty-printed JSON text ending in a newline.
std::string dumpJson();
// One window and its subtree, written as one value.
void dumpWindow(HWND hwnd, JsonWriter& out);
// A handle as the dump shows it (a number; 0 for none).
std::uint64_t dumpHandle(const void* handle);

// Records a target (a URL or a device path) that the program asked the desktop to open, for "opened".
void recordOpened(std::u16string_view target);

} // namespace port::automation
