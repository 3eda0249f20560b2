// GetSystemMetrics and GetDoubleClickTime. Lengths are the handheld's at 96 dpi, scaled with the screen's
// density helpers; the screen size and work area come from the screen.
#include "os/backend/screen.h"
#include "os/user/user.h"

// Answers each index from one of three sources: the screen's size, its work area, or a fixed
// length put through dpX for horizontal measures and dpY for vertical ones. Nothing is cached
// here, so a later call sees a changed screen or work area.
int GetSystemMetrics(int index) {
    using port::dpX;
    using port::dpY;
    port::Screen& s = port::Screen::get();
    RECT work = s.workArea();
    switch (index) {
    case SM_CXSCREEN:
        return s.width();
    case SM_CYSCREEN:
        return s.height();
    // The full-screen sizes are those of the work area, so they can be smaller than SM_CXSCREEN
    // and SM_CYSCREEN.
    case SM_CXFULLSCREEN:
        return work.right - work.left;
    case SM_CYFULLSCREEN:
        return work.bottom - work.top;
    case SM_CXVSCROLL:
    case SM_CXHSCROLL:
    case SM_CXHTHUMB:
        return dpX(13);
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CYVTHUMB:
        return dpY(13);
    case SM_CYCAPTION:
    case SM_CYMENU:
        return dpY(26);
    case SM_CXBORDER:
    case SM_CXDLGFRAME:
        return dpX(1);
    case SM_CYBORDER:
    case SM_CYDLGFRAME:
        return dpY(1);
    case SM_CXEDGE:
        return dpX(2);
    case SM_CYEDGE:
        return dpY(2);
    case SM_CXICON:
    case SM_CXCURSOR:
        return dpX(32);
    case SM_CYICON:
    case SM_CYCURSOR:
        return dpY(32);
    case SM_CXSMICON:
        return dpX(16);
    case SM_CYSMICON:
        return dpY(16);
    case SM_CXDOUBLECLK:
        return dpX(4);
    case SM_CYDOUBLECLK:
        return dpY(4);
    // An unlisted index gives 0 without setting a last error.
    default:
        return 0;
    }
}

// In milliseconds, and not adjustable.
UINT GetDoubleClickTime() {
    return 500;
}
