// Pixel comparison for tests of how screens look: a per-channel tolerance, and an image of the differences
// written beside the test's output when they do not match, so that a failure can be looked at.
#pragma once

#include "os/automation/png_file.h"

#include <string>

namespace port::automation {

struct ImageComparison {
    bool sameSize = false;
    // Pixels with a channel that differs by more than the tolerance.
    long long differing = 0;
    // The largest channel difference seen.
    int maxDelta = 0;
    bool matches() const { return sameSize && differing == 0; }
};

// Compares `actual` with `expected`. When they do not match and `diffPath` is not empty, writes a PNG there:
// matching pixels as a faded grey copy of `expected`, differing ones in pure red (sizes that differ give the
// larger size, the area outside either image red).
ImageComparison compareImages(const Image& actual, const Image& expected, int tolerance,
                              const std::string& diffPath = {});

} // namespace port::automation
