// libpng's error and warning handlers, shared by the PNG decoder and encoder of this folder. Both are silent:
// a failure is the caller's result, not a line on standard error. The error handler jumps back to the setjmp
// of the call in progress.
#pragma once

#include <png.h>

namespace port::imaging {

[[noreturn]] inline void pngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
inline void pngWarning(png_structp, png_const_charp) {}

} // namespace port::imaging
