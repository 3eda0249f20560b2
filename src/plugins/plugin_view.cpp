// The names of a plug-in view: fixed fields that callers may point into for the view's whole life.
#include "plugins/plugin_view.h"

namespace plugins {

void copyViewText(WCHAR (&field)[kViewTextSize], LPCWSTR text) {
    if (!text)
        return;
    int n = 0;
    while (n < kViewTextSize - 1 && text[n] != u'\0') {
        field[n] = text[n];
        ++n;
    }
    field[n] = u'\0';
}

} // namespace plugins
