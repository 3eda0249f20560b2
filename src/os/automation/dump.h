// The dump: the program's state as JSON, for scripts and tests. The screen (width, height, dpi), the cursor,
// the focus and foreground windows, the window tree from the top-level windows down, each window with its
// handle, class, control id, text, visibility, screen rectangle and children, and its control's own content,
// and last the targets that the program asked the desktop to open ("opened", in order).
//
// The dump walks the windows and asks each one's class for its content through the describe hook registered
// with the class in the window system (os/user/describe.h), writing at the value of the window's "content"
// member.
#pragma once

#include "os/automation/json_writer.h"
#include "os/kernel/types.h"
#include "os/user/describe.h"

#include <functional>
#include <string>
#include <string_view>

namespace port::automation {

using port::user::dumpHandle;

// The whole dump, as pretty-printed JSON text ending in a newline.
std::string dumpJson();
// One window and its subtree, written as one value.
void dumpWindow(HWND hwnd, port::user::DumpWriter& out);

} // namespace port::automation
