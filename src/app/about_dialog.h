// AboutDialog: the program's modal About box (template 100): its icon, name and version, and a link to the
// web address that the build sets, which is both the link's label and its target; the link opens through
// the program's link opener, which start-up points at ShellExecuteEx. The dialog fills the
// screen below a title band that it paints itself, with Done in the title bar and an empty menu bar.
#pragma once

#include "os/kernel/types.h"
#include "resources/resource_ids.h"
#include "ui/dialog_impl.h"
#include "ui/gdi_objects.h"
#include "ui/hyperlink.h"
#include "ui/message_map.h"

namespace app {

class AboutDialog : public ui::CDialogImpl<AboutDialog> {
public:
    static constexpr UINT IDD = resources::IDD_ABOUTBOX;

    // The title band's height: 24 pixels at 96 dpi.
    static int BandHeight();
    const ui::CHyperLink& Link() const { return link; }

    LRESULT OnInitDialog(HWND focus, LPARAM param);
    LRESULT OnPaint(HDC dc);
    LRESULT OnDone(UINT code, int id, HWND control);
    LRESULT OnCancel(UINT code, int id, HWND control);
    LRESULT OnSettingChange(UINT, WPARAM wParam, LPARAM lParam, bool& handled);

    using Map = ui::MessageMap<AboutDialog, ui::OnMessage<WM_INITDIALOG, &AboutDialog::OnInitDialog>,
                               ui::OnMessage<WM_PAINT, &AboutDialog::OnPaint>,
                               ui::OnMessage<WM_SETTINGCHANGE, &AboutDialog::OnSettingChange>,
                               ui::OnCommand<IDOK, &AboutDialog::OnDone>,
                               ui::OnCommand<resources::ID_DONE, &AboutDialog::OnDone>,
                               ui::OnCommand<IDCANCEL, &AboutDialog::OnCancel>,
                               ui::OnCommand<resources::ID_DONE_CANCEL, &AboutDialog::OnCancel>>;

private:
    void paintBand(HDC dc);

    ui::CHyperLink link;
    HWND menuBar = nullptr;
    ui::CFont bandFont;
};

} // namespace app
