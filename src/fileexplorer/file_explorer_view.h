// FileExplorerView: the File Explorer plug-in, an item list that shows one folder of the device's file system
// at a time, starting at the root "\": the visible folders first, then the visible files, each in the order
// in which the file system returns them, with the shell's file-type icon; a file row adds its size in bytes
// and its last access time in the locale's date and time form. A tap on a folder (left of the row's
// right-most 70 pixels) or the action key on it opens it; at every focus that comes from inside the program
// the view puts up a soft-key bar of its own whose left key, "Up" (command 42009), goes to the parent folder.
// Menu > File > Open (57601, Ctrl+O) opens the focused file with the desktop's opener. Cancel returns to the
// home view.
#pragma once

#include "controls/item_list_ctrl.h"
#include "os/kernel/types.h"
#include "os/shell/findfile.h"
#include "os/user/dialog.h"
#include "plugins/manager_binding.h"
#include "plugins/plugin_manager.h"
#include "plugins/plugin_view.h"
#include "resources/resource_ids.h"
#include "ui/message_map.h"
#include "ui/window.h"

#include <string>

namespace fileexplorer {

// One entry of the folder shown: the whole find record, so that painting needs no further file-system call.
class FileRow : public controls::ListItem {
public:
    FileRow(int iconIndex, const WIN32_FIND_DATAW& entry);

    bool isFolder() const { return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
    std::u16string name() const { return entry.cFileName; }
    // The right-most dpX(70) pixels of the row do not react to taps.
    int hitTest(int index, const RECT& rect, POINT point) override;

    const char* kind() const override { return isFolder() ? "folder" : "file"; }
    std::u16string text() const override { return name(); }
    void describe(port::user::DumpWriter& out) const override;

    int iconIndex;
    WIN32_FIND_DATAW entry;
};

// The size text: the whole 64-bit size in bytes, unsigned, no unit.
std::u16string sizeText(const WIN32_FIND_DATAW& entry);
// The date text: the last access time in local time, in the user's locale's date and time form; "Invalid
// DateTime" when a conversion fails.
std::u16string dateText(const WIN32_FIND_DATAW& entry);

class FileExplorerView : public controls::ItemListImpl<FileExplorerView>,
                         public plugins::PluginViewBase<FileExplorerView>,
                         public plugins::ManagerBinding {
public:
    static ui::WindowClassInfo GetWndClassInfo();

    // Named and listed as "File Explorer" with PNG 207; makes the two fonts. The shell's large file-type
    // icons are taken when it first shows a folder.
    FileExplorerView();
    ~FileExplorerView() override;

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
    FileRow* rowAt(int index) const { return static_cast<FileRow*>(itemAt(index)); }

    void drawRow(HDC dc, int index, const RECT& rect) override;
    void preNotify(controls::ItemNotify& record) override;

    LRESULT OnCreate(LPCREATESTRUCTW create);
    LRESULT OnSetFocus(HWND previous);
    LRESULT OnCancel(UINT code, int id, HWND control);
    LRESULT OnUp(UINT code, int id, HWND control);
    LRESULT OnOpen(UINT code, int id, HWND control);

private:
    void createMenuBar();
    // The shell's large icon list and its icon size, asked for once.
    void takeSystemImageList();
    // Adds a row for every entry of `folder` + `pattern` that passes `wanted`.
    void addEntries(const std::u16string& folder, const std::u16string& pattern, bool folders);

    HIMAGELIST systemImageList = nullptr;
    SIZE iconSize{0, 0};
    HFONT fileFont = nullptr;
    HFONT folderFont = nullptr;
    HICON arrowIcon = nullptr;
    std::u16string currentFolder = u"\\";
    HWND menuBar = nullptr;

public:
    using Map = ui::MessageMap<FileExplorerView, ui::OnMessage<WM_CREATE, &FileExplorerView::OnCreate>,
                               ui::OnMessage<WM_SETFOCUS, &FileExplorerView::OnSetFocus>,
                               ui::OnCommand<IDCANCEL, &FileExplorerView::OnCancel>,
                               ui::OnCommand<resources::ID_UP, &FileExplorerView::OnUp>,
                               ui::OnCommand<resources::ID_FILE_OPEN, &FileExplorerView::OnOpen>,
                               ui::ChainBase<controls::ItemListCtrl>>;
};

} // namespace fileexplorer
