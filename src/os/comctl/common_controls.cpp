// InitCommonControlsEx and InitCommonControls (common_controls.h).
#include "os/comctl/common_controls.h"
#include "os/comctl/combobox.h"
#include "os/comctl/edit.h"
#include "os/comctl/listview.h"
#include "os/comctl/menu_dump.h"
#include "os/comctl/static.h"
#include "os/comctl/treeview.h"
#include "os/kernel/kernel.h"

namespace {

// Both entry points run one routine that attempts every registration in turn and reports success
// only if each class registered. InitCommonControls drops that result, while InitCommonControlsEx
// first checks the record's size.
bool registerAll() {
    port::comctl::registerMenuDumpContent();
    bool ok = port::comctl::registerStaticClass();
    // The call stands left of `&& ok`, so an earlier failure cannot short-circuit it.
    ok = port::comctl::registerEditClass() && ok;
    ok = port::comctl::registerComboBoxClass() && ok;
    ok = port::comctl::registerListViewClass() && ok;
    ok = port::comctl::registerTreeViewClass() && ok;
    return ok;
}

} // namespace

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
    if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return registerAll() ? TRUE : FALSE;
}

void InitCommonControls() {
    registerAll();
}
