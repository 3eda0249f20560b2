// The save-file dialog: a full-screen chooser for the name of a file to write.
//
// Implemented: GetSaveFileNameEx with the OPENFILENAMEEX of the open-file dialog (filedialog.h):
// lpstrFilter pairs and nFilterIndex, lpstrFile and nMaxFile (a name or path already there starts the name
// box), lpstrFileTitle and nMaxFileTitle, lpstrInitialDir, lpstrTitle, lpstrDefExt, nFileOffset,
// nFileExtension, OFN_OVERWRITEPROMPT; CommDlgExtendedError as for the open-file dialog.
//
// The chooser is a top-level window over the work area: the folder shown, a file-name box, the filter (a tap
// moves to the next pair), "OK" and "Cancel". OK (also WM_COMMAND IDOK, the return key) takes the name typed,
// relative to the folder; a name without an extension gets lpstrDefExt. A name of an existing file, with
// OFN_OVERWRITEPROMPT, first asks "Replace the existing file?" in the chooser: "Yes" (OK) writes over it,
// "No" (Cancel) goes back to the name box. Cancel (WM_COMMAND IDCANCEL, the escape key) ends without a file.
//
// Scripts answer as for the open-file dialog: a pending `answer-file` answer ends the dialog with that choice
// (the default extension is added to it in the same way, and it counts as confirmed: a script that names a
// file means to replace it). A path that would leave the device's root, or names a folder, is refused with
// FNERR_INVALIDFILENAME.
#pragma once

#include "os/shell/filedialog.h"

// TRUE with the chosen file's device path in lpstrFile; FALSE for a cancel (CommDlgExtendedError 0) or a
// failure (its code), with the buffer rules of GetOpenFileNameEx.
BOOL GetSaveFileNameEx(LPOPENFILENAMEEX ofn);
