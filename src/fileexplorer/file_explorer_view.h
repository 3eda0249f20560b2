// FileExplorerView: the File Explorer plug-in, a plain child window of its own class that shows one folder of
// the device's file system at a time, starting at the root "\". At every focus that comes from inside the
// program it puts up a soft-key bar of its own whose left key, "Up" (command 42009), goes to the parent
// folder; Cancel returns to the home view. The folder's entries join this view with the item list.
#pragma once

#include "os/kernel/types.h"
#include "os/user/dialog.h"
#include "plugins/manager_binding.h"
#include "plugins/plugin_manager.h"
#include "plugins/plugin_view.h"
#include "resources/resource_ids.h"
#include "ui/message_map.h"
#include "ui/window.h"

#include <string>

namespace fileexplorer {

class FileExplorerView : public ui::CWindowImpl<FileExplorerView>,
                         public plugins::PluginViewBase<FileExplorerView>,
                         public plugins::ManagerBinding {
public:
    static ui::WindowClassInfo GetWndClassInfo();

    // Named and listed as "File Explorer" with PNG 207.
    FileExplorerView();

    // A child of `parent` at the default position and size, visible and clipping its siblings and children.
    HWND CreateView(HWND parent) override;

    // Shows `folder`, which ends in "\"; `pattern` names the files to list ("*.*" for all).
    void navigate(const std::u16string& folder, const std::u16string& pattern);
    // Shows the parent of the current folder; at the root nothing happens.
    void goUp();

    // The full path of the folder shown, always ending in "\".
    const std::u16string& CurrentFolder() const { return currentFolder; }
    // The soft-key bar made at the latest focus; null before the first or when the platform refused it.
    HWND MenuBar() const { return menuBar; }

    LRESULT OnCreate(LPCREATESTRUCTW create);
    LRESULT OnSetFocus(HWND previous);
    LRESULT OnCancel(UINT code, int id, HWND control);
    LRESULT OnUp(UINT code, int id, HWND control);

private:
    void createMenuBar();

    std::u16string currentFolder = u"\\";
    HWND menuBar = nullptr;

public:
    using Map = ui::MessageMap<FileExplorerView, ui::OnMessage<WM_CREATE, &FileExplorerView::OnCreate>,
                               ui::OnMessage<WM_SETFOCUS, &FileExplorerView::OnSetFocus>,
                               ui::OnCommand<IDCANCEL, &FileExplorerView::OnCancel>,
                               ui::OnCommand<resources::ID_UP, &FileExplorerView::OnUp>>;
};

} // namespace fileexplorer
