// GetSaveFileNameEx and its full-screen chooser (savefiledialog.h).
#include "os/shell/savefiledialog.h"

#include "os/backend/screen.h"
#include "os/comctl/edit.h"
#include "os/gdi/gdi.h"
#include "os/shell/device_path.h"
#include "os/shell/file_chooser_parts.h"
#include "os/user/describe.h"
#include "os/user/keys.h"
#include "os/user/messages.h"
#include "os/user/user.h"

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

constexpr WCHAR kClassName[] = u"SaveFileChooser";
constexpr int kNameBoxId = 100;
constexpr WCHAR kReplaceQuestion[] = u"Replace the existing file?";

bool fileExists(const std::u16string& devicePath) {
    const auto host = port::shell::toHostPath(devicePath);
    std::error_code ec;
    return host && std::filesystem::exists(*host, ec);
}

// The frame with the name's label and box and the question's line between header and footer.
struct Layout : port::shell::ChooserFrame {
    RECT nameLabel{}, nameBox{}, question{};
};

class SaveChooser : public port::shell::FileChooser {
public:
    std::u16string defaultExtension;
    bool overwritePrompt = false;
    std::u16string given; // what the caller's buffer held: the name box starts with it
    HWND nameBox = nullptr;
    // The file that the question is about; empty while no question is asked.
    std::u16string asking;

protected:
    const WCHAR* className() const override { return kClassName; }
    HWND created(HWND hwnd) override;
    bool intercept(HWND hwnd, const MSG& msg) override;
    void answered(const std::u16string& path) override;
    BOOL deliver(LPOPENFILENAMEEX ofn) override;
    port::shell::ChooserFrame frameOf(HWND hwnd) const override { return layoutOf(hwnd); }
    void confirm(HWND hwnd) override;
    void decline(HWND hwnd) override;
    void nextFilter(HWND hwnd) override;
    const WCHAR* okText() const override { return asking.empty() ? u"OK" : u"Yes"; }
    const WCHAR* cancelText() const override { return asking.empty() ? u"Cancel" : u"No"; }
    void paintContent(HWND hwnd, HDC dc) override;
    LRESULT handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override;
    void dumpContent(port::user::DumpWriter& out) const override;

private:
    static Layout layoutOf(HWND hwnd);
    std::u16string resolveName(std::u16string name) const;
};

// The canonical device path of a name typed or given (relative ones from `folder`), with the default
// extension added to a name without one; empty when it is refused.
std::u16string SaveChooser::resolveName(std::u16string name) const {
    if (name.empty())
        return {};
    if (name.back() == u'\\' || name.back() == u'/')
        return {};
    const std::size_t nameAt =
        name.find_last_of(u"\\/") == std::u16string::npos ? 0 : name.find_last_of(u"\\/") + 1;
    if (!defaultExtension.empty() && name.find(u'.', nameAt) == std::u16string::npos)
        name += u"." + defaultExtension;
    const std::u16string full = name.front() == u'\\' || name.front() == u'/' ? name : folder + name;
    const auto host = port::shell::toHostPath(full);
    if (!host)
        return {};
    std::error_code ec;
    if (std::filesystem::is_directory(*host, ec))
        return {};
    const auto device = port::shell::toDevicePath(*host);
    return device ? *device : std::u16string();
}

Layout SaveChooser::layoutOf(HWND hwnd) {
    Layout l;
    static_cast<port::shell::ChooserFrame&>(l) = port::shell::chooserFrame(hwnd);
    const int right = l.client.right - l.gap;
    l.nameLabel = {l.gap, l.header.bottom + l.gap, right, l.header.bottom + l.gap + l.band};
    l.nameBox = {l.gap, l.nameLabel.bottom, right, l.nameLabel.bottom + l.band};
    l.question = {l.gap, l.nameBox.bottom + l.gap, right, l.nameBox.bottom + l.gap + l.band};
    l.placeFooter(l.question.bottom);
    return l;
}

void SaveChooser::paintContent(HWND hwnd, HDC dc) {
    const Layout l = layoutOf(hwnd);
    RECT r = l.header;
    r.left += port::dpX(2);
    DrawTextW(dc, folder.c_str(), -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    r = l.nameLabel;
    DrawTextW(dc, u"Name:", -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (!asking.empty()) {
        r = l.question;
        DrawTextW(dc, kReplaceQuestion, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    }
}

// OK: the name typed is the choice, after the question when it names a file that is there. Yes answers the
// question; a name that is refused leaves the chooser as it is.
void SaveChooser::confirm(HWND hwnd) {
    if (!asking.empty()) {
        finish(true, asking);
        return;
    }
    std::u16string typed(static_cast<std::size_t>(GetWindowTextLengthW(nameBox)), u'\0');
    GetWindowTextW(nameBox, typed.data(), static_cast<int>(typed.size() + 1));
    const std::u16string path = resolveName(typed);
    if (path.empty())
        return;
    if (overwritePrompt && fileExists(path)) {
        asking = path;
        InvalidateRect(hwnd, nullptr, TRUE);
        return;
    }
    finish(true, path);
}

// Cancel ends the dialog; No goes back to the name.
void SaveChooser::decline(HWND hwnd) {
    if (asking.empty()) {
        finish(false);
        return;
    }
    asking.clear();
    InvalidateRect(hwnd, nullptr, TRUE);
    SetFocus(nameBox);
}

// The filter stays while the question is asked.
void SaveChooser::nextFilter(HWND hwnd) {
    if (!asking.empty())
        return;
    filter = (filter + 1) % filters.size();
    const Layout l = layoutOf(hwnd);
    InvalidateRect(hwnd, &l.filter, TRUE);
}

LRESULT SaveChooser::handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_LBUTTONUP) {
        tapFrame(hwnd, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        return 0;
    }
    return FileChooser::handle(hwnd, msg, wParam, lParam);
}

void SaveChooser::dumpContent(port::user::DumpWriter& out) const {
    if (!asking.empty()) {
        out.member("question", std::u16string_view(kReplaceQuestion));
        out.member("file", asking);
    }
}

HWND SaveChooser::created(HWND hwnd) {
    const Layout l = layoutOf(hwnd);
    nameBox = CreateWindowExW(0, WC_EDIT, given.c_str(), WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL,
                              l.nameBox.left, l.nameBox.top, l.nameBox.right - l.nameBox.left,
                              l.nameBox.bottom - l.nameBox.top, hwnd,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kNameBoxId)), nullptr, nullptr);
    return nameBox;
}

// Return and Escape in the name box are the chooser's OK and Cancel.
bool SaveChooser::intercept(HWND hwnd, const MSG& msg) {
    if (msg.message != WM_KEYDOWN || (msg.wParam != VK_RETURN && msg.wParam != VK_ESCAPE) ||
        (msg.hwnd != hwnd && msg.hwnd != nameBox))
        return false;
    if (msg.wParam == VK_RETURN)
        confirm(hwnd);
    else
        decline(hwnd);
    return true;
}

// A script's name counts as confirmed; one that is refused ends the dialog with FNERR_INVALIDFILENAME.
void SaveChooser::answered(const std::u16string& path) {
    finish(true, resolveName(path));
}

// Copies the choice into the caller's buffers with the rules of the open-file dialog.
BOOL SaveChooser::deliver(LPOPENFILENAMEEX ofn) {
    if (answer.empty())
        return port::shell::failChooser(FNERR_INVALIDFILENAME);
    return port::shell::deliverChosenPath(ofn, answer, filter, port::shell::chooserLastError());
}

} // namespace

BOOL GetSaveFileNameEx(LPOPENFILENAMEEX ofn) {
    if (!port::shell::startChooserCall(ofn))
        return FALSE;

    SaveChooser c;
    c.takeCall(ofn, u"Save As");
    c.defaultExtension = ofn->lpstrDefExt ? ofn->lpstrDefExt : u"";
    c.overwritePrompt = (ofn->Flags & OFN_OVERWRITEPROMPT) != 0;
    c.folder = u"\\";
    if (ofn->lpstrInitialDir) {
        const auto host = port::shell::toHostPath(ofn->lpstrInitialDir);
        std::error_code ec;
        if (host && std::filesystem::is_directory(*host, ec))
            if (const auto device = port::shell::toDevicePath(*host))
                c.folder = *device;
    }
    if (c.folder.back() != u'\\')
        c.folder += u'\\';
    c.given.assign(ofn->lpstrFile, std::find(ofn->lpstrFile, ofn->lpstrFile + ofn->nMaxFile, u'\0'));
    return c.run(ofn);
}
