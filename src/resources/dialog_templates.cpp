// The program's dialog templates, in dialog units of 8-point "MS Shell Dlg".
#include "os/comctl/combobox.h"
#include "os/comctl/edit.h"
#include "os/comctl/listview.h"
#include "os/comctl/static.h"
#include "os/comctl/treeview.h"
#include "os/user/dialog.h"
#include "os/user/user.h"
#include "resources/resource_ids.h"
#include "resources/resource_parts.h"

#ifndef TESSARINE_WEB_ADDRESS
#error "TESSARINE_WEB_ADDRESS comes from the build (src/resources/CMakeLists.txt)"
#endif

namespace resources::parts {

using port::res::DialogItemTemplate;
using port::res::DialogTemplate;
using port::res::Named;

namespace {

// Dialog units scale with the font, so a change to this size or to the face resizes and moves the
// controls of every template here.
constexpr WORD fontSize = 8;
constexpr const char16_t* fontFace = u"MS Shell Dlg";
constexpr DWORD control = WS_CHILD | WS_VISIBLE;
// For items that no code looks up by number. Several items of one dialog share it, so an item that
// needs to be found later must get an identifier of its own.
constexpr int unaddressed = -1;

// The size and face count only when DS_SETFONT is in the style, so it is added here and callers
// pass just their own bits. The child views leave the title empty.
DialogTemplate withFont(DWORD style, short cx, short cy, std::u16string title = {}) {
    DialogTemplate t;
    t.style = style | DS_SETFONT;
    t.cx = cx;
    t.cy = cy;
    t.title = std::move(title);
    t.pointSize = fontSize;
    t.faceName = fontFace;
    return t;
}

DialogTemplate aboutBox() {
    // DS_CENTER places the box on the screen, so no position is given.
    DialogTemplate t = withFont(WS_POPUP | WS_CAPTION | DS_CENTER, 126, 122, u"About tessarine");
    t.items = {
        {port::res::staticClass, IDR_MAINFRAME, unaddressed, control | SS_ICON, 0, 11, 17, 20, 20},
        // The version is the build's, the same one that --version prints.
        {port::res::staticClass, u"tessarine v" TESSARINE_VERSION, unaddressed,
         control | SS_LEFT | SS_NOPREFIX, 0, 38, 10, 70, 8},
        {port::res::staticClass, u"Device explorer", unaddressed, control | SS_LEFT, 0, 38, 25, 70, 8},
        // The link takes the control over; SS_NOTIFY lets the static see the taps that it reacts to.
        {port::res::staticClass, TESSARINE_WEB_ADDRESS, IDC_WEB_LINK,
         control | WS_TABSTOP | SS_LEFT | SS_NOTIFY, 0, 4, 104, 117, 13},
    };
    return t;
}

DialogTemplate pluginView() {
    // The list spans 7 to 147 of the 156 units across and 7 to 120 of the 129 down. A change to
    // the view's size needs the list's numbers changed as well.
    DialogTemplate t = withFont(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 156, 129);
    t.items = {
        {u"SysListView32", u"", IDC_PLUGIN_LIST,
         control | WS_BORDER | WS_TABSTOP | LVS_ICON | LVS_ALIGNLEFT | LVS_SHOWSELALWAYS | LVS_SINGLESEL, 0,
         7, 7, 140, 113},
    };
    return t;
}

DialogTemplate deviceInfo() {
    // The view shows everything in its property list; these fields are kept hidden and disabled.
    DialogTemplate t = withFont(WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 156, 129);
    constexpr DWORD unused = WS_CHILD | WS_DISABLED;
    t.items = {
        {port::res::staticClass, u"Device Name:", unaddressed, unused | SS_LEFT, 0, 7, 7, 50, 8},
        {port::res::editClass, u"", unaddressed, unused | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL, 0, 60, 5, 89,
         12},
        {port::res::staticClass, u"Platform:", unaddressed, unused | SS_LEFT, 0, 7, 23, 50, 8},
        {port::res::editClass, u"", unaddressed, unused | WS_BORDER | ES_LEFT | ES_AUTOHSCROLL, 0, 60, 21, 89,
         12},
    };
    return t;
}

// The text box (7 to 79 across) and the tree (79 to 145) stand side by side below the query box.
// The tree's style lacks WS_VISIBLE, so it stays hidden until code shows it. The query box's
// height of 65 includes its dropped list, which is why it may reach past the text box's top at 39.
DialogTemplate provisioning() {
    // Without WS_VISIBLE, unlike the other two child views, so the new view has to be shown
    // explicitly.
    DialogTemplate t = withFont(WS_CHILD, 156, 130);
    t.items = {
        {port::res::editClass, u"", IDC_RESULT_TEXT,
         control | WS_BORDER | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP | ES_MULTILINE | ES_READONLY |
             ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_WANTRETURN,
         0, 7, 39, 72, 84},
        {port::res::staticClass, u"Predefined queries:", IDC_QUERY_LABEL, control | WS_GROUP | SS_LEFT, 0, 7,
         4, 142, 8},
        {port::res::comboBoxClass, u"", IDC_QUERY_BOX, control | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST,
         0, 7, 15, 142, 65},
        {u"SysTreeView32", u"", IDC_RESULT_TREE,
         WS_CHILD | WS_BORDER | WS_HSCROLL | WS_TABSTOP | TVS_HASBUTTONS | TVS_LINESATROOT, 0, 79, 39, 66,
         83},
    };
    return t;
}

} // namespace

std::vector<Named<DialogTemplate>> dialogs() {
    return {
        {IDD_ABOUTBOX, aboutBox()},
        {IDD_PLUGINVIEW, pluginView()},
        {IDD_DEVICEINFO, deviceInfo()},
        {IDD_PROVISIONING, provisioning()},
    };
}

} // namespace resources::parts
