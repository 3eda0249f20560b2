// The rows of a property list: PropertyRow (a caption with a colon, the base of the others), PropertyGroupRow
// (a collapsible header holding member rows) and TextPropertyRow (a caption and a value that an in-place
// editor shows while the row is active). Every property row is dpY(20) high, starts enabled, and belongs to
// the object that embeds it, never to the list.
#pragma once

#include "controls/list_item.h"
#include "os/kernel/types.h"

#include <string>
#include <vector>

namespace controls {

class PropertyListCtrl;
class TextPropertyRow;

// Row state flag of property rows, beside the list's selected and focused flags.
constexpr UINT kRowEnabled = 0x4;
// The edit style of read-only rows (the edit control's read-only bit).
constexpr DWORD kReadOnlyEditStyle = 0x800;
// The in-place editor's control identifier.
constexpr int kEditorId = 1001;

class PropertyRow : public ListItem {
public:
    PropertyRow();

    void draw(HDC dc, int index, const RECT& rect) override;
    int hitTest(int index, const RECT& rect, POINT point) override;
    // The list's notifications, routed to the row concerned (state true: gained).
    virtual bool onSelect(bool state, int index);
    virtual bool onActivate(bool state, int index);
    virtual bool onFocus(bool state, int index);
    // The row as a text row, or null.
    virtual TextPropertyRow* asTextRow() { return nullptr; }

    const char* kind() const override { return "property"; }
    std::u16string text() const override { return caption; }
    void describe(port::user::DumpWriter& out) const override;

    bool enabled() const { return (state & kRowEnabled) != 0; }
    void setEnabled(bool on) { state = on ? (state | kRowEnabled) : (state & ~kRowEnabled); }
    // The list that the row was added to, directly or through its group; null before.
    PropertyListCtrl* list() const;

    std::u16string caption;
    // Always the caption followed by ":".
    std::u16string captionWithColon = u":";
    DWORD editStyle = 0;

protected:
    void drawCaption(HDC dc, const RECT& rect);
};

class PropertyGroupRow : public PropertyRow {
public:
    void draw(HDC dc, int index, const RECT& rect) override;
    // A completed tap (activation) toggles the group.
    bool onActivate(bool state, int index) override;
    bool onSelect(bool state, int index) override;

    const char* kind() const override { return "group"; }
    void describe(port::user::DumpWriter& out) const override;

    bool expanded = false;
    // In insertion order; not owned.
    std::vector<PropertyRow*> members;
};

class TextPropertyRow : public PropertyRow {
public:
    ~TextPropertyRow() override;

    void draw(HDC dc, int index, const RECT& rect) override;
    bool onSelect(bool state, int index) override;
    // Opens (true) or closes (false) the editor.
    bool onActivate(bool state, int index) override;
    // Gaining the focus activates the row, so its editor opens; losing it closes the editor.
    bool onFocus(bool state, int index) override;
    TextPropertyRow* asTextRow() override { return this; }

    const char* kind() const override { return "text"; }
    std::u16string text() const override { return value; }
    void describe(port::user::DumpWriter& out) const override;

    HWND editorWindow() const { return editor; }

    std::u16string value;
    HWND editor = nullptr;

private:
    bool openEditor(int index);
    void closeEditor();
};

} // namespace controls
