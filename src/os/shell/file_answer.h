// The answer that a script gives in advance to the next open-file dialog (`answer-file PATH|cancel`). The
// dialog takes it when it opens: a pending answer closes the dialog at once with that choice. The script
// driver (os/automation) sets it from above; the dialogs here take it.
#pragma once

#include <optional>
#include <string>

namespace port::shell {

struct FileAnswer {
    bool cancel = false;
    // The chosen file as the script wrote it (a device path), empty for cancel.
    std::u16string path;
};

// Replaces any answer still pending.
void setFileAnswer(FileAnswer answer);
// The pending answer, which is then gone; empty when the script gave none.
std::optional<FileAnswer> takeFileAnswer();

} // namespace port::shell
