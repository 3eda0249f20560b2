// Linked only into app_tests_192dpi: the process's screen is a 480 x 640 one at 192 dpi, made before main so
// that every density helper reads this density first.
#include "os/backend/screen.h"

namespace {
const bool doubleDensity = (port::Screen::create(480, 640, 192), true);
} // namespace
