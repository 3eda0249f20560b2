// What the dump shows of an item list: its rows (index, kind, text, height, state flags and what each row
// kind adds), the focus, selection and active row, the scroll offset and content size, the vertical
// indicator and whether a flick runs.
#pragma once

#include <string_view>

namespace controls {

// Registers the writer for a window class whose windows are item lists (or specialisations of one).
void registerItemListDump(std::u16string_view className);

} // namespace controls
