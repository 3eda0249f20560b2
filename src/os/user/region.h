// A set of pixels as non-overlapping rectangles: the window system's update regions and visible regions.
#pragma once

#include "os/kernel/types.h"

#include <vector>

namespace port::user {

bool isEmpty(const RECT& r);
RECT intersect(const RECT& a, const RECT& b);
RECT offsetRect(RECT r, int dx, int dy);

class Region {
public:
    Region() = default;
    explicit Region(const RECT& r) { add(r); }

    bool empty() const { return rects_.empty(); }
    const std::vector<RECT>& rects() const { return rects_; }
    // The smallest rectangle holding the region (empty when the region is).
    RECT bounds() const;

    void clear() { rects_.clear(); }
    void add(const RECT& r);
    void add(const Region& other);
    void subtract(const RECT& r);
    void intersect(const RECT& r);
    void intersect(const Region& other);
    void offset(int dx, int dy);
    bool intersects(const RECT& r) const;

private:
    std::vector<RECT> rects_;
};

} // namespace port::user
