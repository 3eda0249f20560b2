// A module's resources as typed C++ tables: the names that resources go by, dialog templates in dialog units,
// menus, the shell's menu-bar resources, string-table entries, accelerator entries, and raw resources (BMP
// and ICO bytes, "GIF", "PNG" and any other kind by name). A program fills one ResourceTable and registers it
// for its module (os/res/res.h); the platform calls then find everything in it by kind and identifier.
//
// Implemented: ResourceName (integer identifier or name, "#123" meaning 123, names without case),
// DialogTemplate with DialogItemTemplate, MenuTemplate with MenuItemTemplate, MenuBarTemplate with
// MenuBarButton, StringEntry, ACCEL with FVIRTKEY/FNOINVERT/FSHIFT/FCONTROL/FALT, RawResource, ResourceTable.
#pragma once

#include "os/kernel/types.h"

#include <concepts>
#include <string>
#include <vector>

namespace port::res {

// A resource's kind or name, or a dialog control's class or text: an integer identifier (what
// MAKEINTRESOURCEW carries) or a string. The platform's "#123" string form stands for the identifier 123.
class ResourceName {
public:
    ResourceName() = default;
    template <std::integral T> ResourceName(T id) : isId_(true), id_(static_cast<WORD>(id)) {}
    ResourceName(const char16_t* name) { assign(name); }
    ResourceName(std::u16string name) : text_(std::move(name)) { normalise(); }

    // A name pointer as the platform calls receive it: MAKEINTRESOURCEW(id), a string, or null (id 0).
    static ResourceName fromPointer(LPCWSTR p) {
        ResourceName n;
        n.assign(p);
        return n;
    }

    bool isId() const { return isId_; }
    WORD id() const { return isId_ ? id_ : 0; }
    const std::u16string& text() const { return text_; }
    // True for the default (empty) value: no text, no identifier.
    bool empty() const { return !isId_ && text_.empty(); }

    // Identifiers compare by value, strings without case, an identifier never equals a string.
    bool operator==(const ResourceName& other) const;

private:
    void assign(const char16_t* p);
    void normalise();

    bool isId_ = false;
    WORD id_ = 0;
    std::u16string text_;
};

// ---- dialog templates

// The platform's predefined control classes, as a template names them by ordinal.
constexpr WORD buttonClass = 0x0080;
constexpr WORD editClass = 0x0081;
constexpr WORD staticClass = 0x0082;
constexpr WORD listBoxClass = 0x0083;
constexpr WORD scrollBarClass = 0x0084;
constexpr WORD comboBoxClass = 0x0085;

// One control of a dialog template. Positions and sizes are in dialog units.
struct DialogItemTemplate {
    // A predefined class ordinal (buttonClass ...) or a registered class name ("SysListView32").
    ResourceName className;
    // The control's text, or an identifier (a static icon's icon resource).
    ResourceName text;
    // -1 for a control that nothing addresses.
    int id = -1;
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
};

struct DialogTemplate {
    DWORD style = 0;
    DWORD exStyle = 0;
    short x = 0;
    short y = 0;
    short cx = 0;
    short cy = 0;
    std::u16string title;
    // The dialog font; dialog units derive from it. An empty face means the system font.
    WORD pointSize = 0;
    std::u16string faceName;
    // In template order, which is the dialog's tab and creation order.
    std::vector<DialogItemTemplate> items;
};

// ---- menus

enum class MenuItemKind { command, separator, popup };

struct MenuItemTemplate {
    MenuItemKind kind = MenuItemKind::command;
    // "&" marks the mnemonic.
    std::u16string text;
    UINT command = 0;
    bool checked = false;
    bool grayed = false;
    // The popup's items.
    std::vector<MenuItemTemplate> items;

    static MenuItemTemplate item(std::u16string text, UINT command, bool checked = false,
                                 bool grayed = false) {
        MenuItemTemplate m;
        m.text = std::move(text);
        m.command = command;
        m.checked = checked;
        m.grayed = grayed;
        return m;
    }
    static MenuItemTemplate separator() {
        MenuItemTemplate m;
        m.kind = MenuItemKind::separator;
        return m;
    }
    static MenuItemTemplate popup(std::u16string text, std::vector<MenuItemTemplate> items) {
        MenuItemTemplate m;
        m.kind = MenuItemKind::popup;
        m.text = std::move(text);
        m.items = std::move(items);
        return m;
    }
};

// The top level of a menu resource. A menu bar's menu holds one popup per drop-down button.
struct MenuTemplate {
    std::vector<MenuItemTemplate> items;
};

// ---- the shell's menu-bar resources

// The platform's "no popup" index of a menu-bar button.
constexpr int noPopup = -1;

struct MenuBarButton {
    UINT command = 0;
    // The string-table identifier of the button's label.
    UINT labelString = 0;
    // The index of the popup (among the bar menu's top-level items) that the button opens, or noPopup.
    int popupIndex = noPopup;
    // A drop-down button opens its popup; a plain button sends its command.
    bool dropDown = false;
};

struct MenuBarTemplate {
    // The menu resource whose popups the buttons open.
    UINT menu = 0;
    std::vector<MenuBarButton> buttons;
};

// ---- strings and accelerators

struct StringEntry {
    UINT id = 0;
    std::u16string text;
};

} // namespace port::res

// The platform's accelerator entry: `key` is a virtual key with FVIRTKEY, otherwise a character code.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
using LPACCEL = ACCEL*;

namespace port::res {

using AcceleratorTable = std::vector<ACCEL>;

// ---- raw resources

// Bytes kept as they are: bitmaps (RT_BITMAP, a BMP file or a DIB without the file header), icons (RT_ICON,
// an ICO file, also found as RT_GROUP_ICON), or any named kind such as "GIF" and "PNG".
struct RawResource {
    ResourceName kind;
    ResourceName name;
    std::vector<BYTE> bytes;
};

template <class T> struct Named {
    ResourceName name;
    T value;
};

// Everything that one module holds. Within a kind the first entry of a name is the one that is found.
struct ResourceTable {
    std::vector<Named<DialogTemplate>> dialogs;
    std::vector<Named<MenuTemplate>> menus;
    std::vector<Named<MenuBarTemplate>> menuBars;
    std::vector<StringEntry> strings;
    std::vector<Named<AcceleratorTable>> accelerators;
    std::vector<RawResource> raw;
};

} // namespace port::res
