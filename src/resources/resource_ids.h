// The program's resource, command and control identifiers, in one place so that the resource tables and the
// code that uses them cannot drift apart.
#pragma once

#include "os/kernel/types.h"

namespace resources {

// ---- resources

// String 128 is the program's name: the single-instance name, the frame's class and title. Icon 128 and
// accelerator table 128 share the number.
constexpr WORD IDR_MAINFRAME = 128;
constexpr WORD IDD_ABOUTBOX = 100;
constexpr WORD IDD_PLUGINVIEW = 130;
constexpr WORD IDD_DEVICEINFO = 131;
constexpr WORD IDD_PROVISIONING = 133;
constexpr WORD IDR_MENU_EDIT = 204;
constexpr WORD IDR_MENU = 205;
// The standard menu bar shares its number with the Full screen command.
constexpr WORD IDR_MENUBAR = 59394;
constexpr WORD IDR_MENUBAR_EXPLORER = 42000;
constexpr WORD IDB_DEVICEINFO = 202;
constexpr WORD IDB_EDITIMAGES = 204;
constexpr WORD IDB_CONTACTS = 205;
constexpr WORD IDR_PNG_FILEEXPLORER = 207;
constexpr WORD IDR_PNG_PROVISIONING = 208;
constexpr WORD IDI_ARROW = 209;

// Bitmap 204 is a strip of this many 16 x 16 images.
constexpr int editImageSize = 16;
constexpr int editImageCount = 21;
// The strip positions of the text box's menu images.
constexpr int editImageCut = 3;
constexpr int editImageCopy = 4;
constexpr int editImagePaste = 5;
constexpr int editImageUndo = 17;
constexpr int editImageErase = 20;

// ---- strings

constexpr UINT IDS_OPTIONS = 42018;
constexpr UINT IDS_MENU = 59282;

// ---- commands

constexpr UINT ID_SOFT_RESET = 1013;
constexpr UINT ID_HARD_RESET = 1014;
constexpr UINT ID_UP = 42009;
constexpr UINT ID_MAP_NETWORKS = 42010;
constexpr UINT ID_VIEW_TREE = 42011;
constexpr UINT ID_VIEW_LIST = 42012;
constexpr UINT ID_VIEW_HTML = 42013;
constexpr UINT ID_EXPORT = 42014;
constexpr UINT ID_OPTION_1 = 42019;
constexpr UINT ID_FILE_NEW = 57600;
constexpr UINT ID_FILE_OPEN = 57601;
constexpr UINT ID_FILE_SAVE = 57603;
constexpr UINT ID_EDIT_CLEAR = 57632;
constexpr UINT ID_EDIT_COPY = 57634;
constexpr UINT ID_EDIT_CUT = 57635;
constexpr UINT ID_EDIT_PASTE = 57637;
constexpr UINT ID_EDIT_SELECT_ALL = 57642;
constexpr UINT ID_EDIT_UNDO = 57643;
constexpr UINT ID_APP_ABOUT = 57664;
constexpr UINT ID_APP_EXIT = 57665;
constexpr UINT ID_DONE = 59280;
constexpr UINT ID_DONE_CANCEL = 59281;
// The menu bar's buttons: "Menu" and "Options" (the left soft key's own command).
constexpr UINT ID_MENU = 59282;
constexpr UINT ID_OPTIONS = 59283;
constexpr UINT ID_VIEW_FULLSCREEN = 59394;

// ---- controls

constexpr int IDC_PLUGIN_LIST = 1000;
constexpr int IDC_PROPERTY_EDIT = 1001;
constexpr int IDC_QUERY_LABEL = 1008;
constexpr int IDC_QUERY_BOX = 1009;
constexpr int IDC_RESULT_TEXT = 1010;
constexpr int IDC_RESULT_TREE = 1011;
constexpr int IDC_RESULT_HTML = 1012;
constexpr int IDC_PROPERTY_LIST = 1015;
constexpr int IDC_WEB_LINK = 1016;
// The frame's client pane.
constexpr int ID_PANE_FIRST = 59648;

} // namespace resources
