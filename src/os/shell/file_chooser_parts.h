// What the open-file and save-file choosers share: the call's checks and last error, the filter list, the
// frame of their window (the header band, and the footer with the filter, "OK" and "Cancel"), their window
// class with the messages that they handle alike, a script's answer, the modal run over a disabled owner, and
// the copy of the chosen path into the caller's OPENFILENAMEEX. Each chooser derives from FileChooser and
// gives what is its own: its class name, its content, what OK and Cancel do, and how a choice is delivered.
#pragma once

#include "os/shell/filedialog.h"
#include "os/user/messages.h"

#include <string>
#include <vector>

namespace port::user {
class DumpWriter;
}

namespace port::shell {

void drawChooserButton(HDC dc, const RECT& r, const WCHAR* text);

// The calling thread's last chooser failure, which CommDlgExtendedError reports for both choosers.
DWORD& chooserLastError();
// Sets the last failure; returns FALSE for the caller to return.
BOOL failChooser(DWORD error);
// The start of either call: clears the last failure and checks the structure and the buffer. FALSE (with
// CDERR_STRUCTSIZE or CDERR_INITIALIZATION as the failure) when the call cannot go on.
BOOL startChooserCall(LPOPENFILENAMEEX ofn);

// One pair of the platform's filter list: its title and its patterns ("*.xml").
struct ChooserFilter {
    std::u16string title;
    std::vector<std::u16string> patterns;
};
// The platform's list of NUL-separated (title, patterns) pairs, ended by an empty string; patterns are
// separated by ";". Without a list every file is shown.
std::vector<ChooserFilter> parseChooserFilters(LPCWSTR list);

// The bands that every chooser has, in client coordinates.
struct ChooserFrame {
    RECT client{}, header{}, footer{}, filter{}, ok{}, cancel{};
    int band = 0;   // the height of the header, of the footer and of a line of content
    int button = 0; // the width of a button
    int gap = 0;
    // Puts the footer at the bottom of the client area, but not above `top`, with its filter and buttons.
    void placeFooter(int top);
};
// The header at the top and the footer at the bottom of `hwnd`'s client area.
ChooserFrame chooserFrame(HWND hwnd);

// Copies a chosen device path into the caller's buffers with the platform's rules: FNERR_BUFFERTOOSMALL
// (the length needed in the first unit of lpstrFile) when it does not fit, the title cut to nMaxFileTitle - 1
// units. Returns TRUE, or FALSE with the failure in `error`.
BOOL deliverChosenPath(LPOPENFILENAMEEX ofn, const std::u16string& path, std::size_t filter, DWORD& error);

class FileChooser {
public:
    virtual ~FileChooser() = default;

    // Takes the title (`defaultTitle` when the call gives none), the filters and the chosen filter of the
    // call.
    void takeCall(LPOPENFILENAMEEX ofn, const WCHAR* defaultTitle);

    // Shows the chooser over the work area, unless a script's answer is waiting, and runs it until it ends:
    // an empty menu bar of its own in front and the owner disabled meanwhile, so that the owner's soft keys
    // do not reach it; a script's answer that comes meanwhile ends it too, and a WM_QUIT ends it as a cancel
    // and is posted again for the caller's loop. TRUE with the choice delivered into `ofn`; FALSE for a
    // cancel (last failure 0) or a failure.
    BOOL run(LPOPENFILENAMEEX ofn);

    void finish(bool chosen, std::u16string answer = {});

    std::u16string title;
    std::u16string folder; // device path ending in "\"
    std::vector<ChooserFilter> filters;
    std::size_t filter = 0;
    bool done = false;
    bool chosen = false;
    std::u16string answer; // the choice, a device path

protected:
    // The window class, registered once with the shared procedure and dump.
    virtual const WCHAR* className() const = 0;
    // Before the window is made, and once it is (children made there; the result gets the focus, null for
    // the window itself).
    virtual void opening() {}
    virtual HWND created(HWND hwnd);
    // A message before it is dispatched; true when the chooser took it.
    virtual bool intercept(HWND hwnd, const MSG& msg);
    // A script's answer that names a path.
    virtual void answered(const std::u16string& path);
    // Copies the choice into `ofn`; TRUE, or FALSE with the last failure set.
    virtual BOOL deliver(LPOPENFILENAMEEX ofn) = 0;

    // The chooser's frame in its current layout.
    virtual ChooserFrame frameOf(HWND hwnd) const = 0;
    // OK (also WM_COMMAND IDOK) and Cancel (also WM_COMMAND IDCANCEL; by default it ends the chooser).
    virtual void confirm(HWND hwnd) = 0;
    virtual void decline(HWND hwnd);
    // A tap on the filter.
    virtual void nextFilter(HWND hwnd) = 0;
    virtual const WCHAR* okText() const { return u"OK"; }
    virtual const WCHAR* cancelText() const { return u"Cancel"; }
    // What the chooser draws beyond its frame, with the frame's font and the window text colour selected.
    virtual void paintContent(HWND hwnd, HDC dc) = 0;
    // The messages that the shared procedure leaves to the chooser.
    virtual LRESULT handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    // The dump's members after the folder and the filter.
    virtual void dumpContent(port::user::DumpWriter& out) const;

    // A tap on OK, Cancel or the filter; false when the point is in none of them.
    bool tapFrame(HWND hwnd, POINT p);

private:
    static LRESULT procedure(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static void writeDump(HWND hwnd, port::user::DumpWriter& out);
    static FileChooser* of(HWND hwnd);
    void paint(HWND hwnd);
    // Applies a script's answer; true when it ends the chooser.
    bool takeAnswer();
};

} // namespace port::shell
