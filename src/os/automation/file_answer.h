// The script's answer to the next open-file dialog is kept by the shell, whose dialogs take it
// (os/shell/file_answer.h); the script driver sets it under these names.
#pragma once

#include "os/shell/file_answer.h"

namespace port::automation {

using port::shell::FileAnswer;
using port::shell::setFileAnswer;
using port::shell::takeFileAnswer;

} // namespace port::automation
