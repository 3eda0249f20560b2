// Region arithmetic on disjoint rectangle lists: union, difference, intersection, bounds.
#include "os/user/region.h"

#include <algorithm>

namespace port::user {

// Right and bottom edges are exclusive, so equal edges already mean no pixels; inverted edges
// count as empty too.
bool isEmpty(const RECT& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

RECT intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    // Disjoint inputs leave inverted edges: spans 0..10 and 20..30 give left 20, right 10. Such
    // results become all zeros.
    if (isEmpty(r))
        return RECT{0, 0, 0, 0};
    return r;
}

RECT offsetRect(RECT r, int dx, int dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

namespace {
// The parts of `a` outside `b`, at most four bands.
void subtractInto(const RECT& a, const RECT& b, std::vector<RECT>& out) {
    RECT i = intersect(a, b);
    if (isEmpty(i)) {
        out.push_back(a);
        return;
    }
    // The top and bottom bands take the full width of `a`, the side bands only the height of `i`,
    // so the pieces never overlap. Cutting {2,3,5,6} from {0,0,10,10} gives {0,0,10,3},
    // {0,6,10,10}, {0,3,2,6} and {5,3,10,6}.
    if (a.top < i.top)
        out.push_back(RECT{a.left, a.top, a.right, i.top});
    if (i.bottom < a.bottom)
        out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
    if (a.left < i.left)
        out.push_back(RECT{a.left, i.top, i.left, i.bottom});
    if (i.right < a.right)
        out.push_back(RECT{i.right, i.top, a.right, i.bottom});
}
} // namespace

RECT Region::bounds() const {
    if (rects_.empty())
        return RECT{0, 0, 0, 0};
    // Starting from a real rectangle, not zeros, keeps the origin from stretching the bounds.
    RECT b = rects_.front();
    for (const RECT& r : rects_) {
        b.left = std::min(b.left, r.left);
        b.top = std::min(b.top, r.top);
        b.right = std::max(b.right, r.right);
        b.bottom = std::max(b.bottom, r.bottom);
    }
    return b;
}

void Region::add(const RECT& r) {
    if (isEmpty(r))
        return;
    // Keep the rectangles disjoint: only the parts of `r` that no rectangle covers yet are added.
    std::vector<RECT> pieces{r};
    // `rects_` stays untouched until the final insert, so returning early on full coverage leaves
    // the region as it was.
    for (const RECT& existing : rects_) {
        std::vector<RECT> next;
        for (const RECT& p : pieces)
            subtractInto(p, existing, next);
        pieces.swap(next);
        if (pieces.empty())
            return;
    }
    rects_.insert(rects_.end(), pieces.begin(), pieces.end());
}

// Adding a region to itself is harmless: every piece is already covered, so nothing is inserted
// into the list being walked.
void Region::add(const Region& other) {
    for (const RECT& r : other.rects_)
        add(r);
}

void Region::subtract(const RECT& r) {
    if (isEmpty(r))
        return;
    std::vector<RECT> out;
    for (const RECT& a : rects_)
        subtractInto(a, r, out);
    rects_.swap(out);
}

void Region::intersect(const RECT& r) {
    std::vector<RECT> out;
    for (const RECT& a : rects_) {
        RECT i = user::intersect(a, r);
        if (!isEmpty(i))
            out.push_back(i);
    }
    rects_.swap(out);
}

// Both lists are disjoint, so the pairwise overlaps are too and need no further cutting.
void Region::intersect(const Region& other) {
    std::vector<RECT> out;
    for (const RECT& a : rects_)
        for (const RECT& b : other.rects_) {
            RECT i = user::intersect(a, b);
            if (!isEmpty(i))
                out.push_back(i);
        }
    rects_.swap(out);
}

void Region::offset(int dx, int dy) {
    for (RECT& r : rects_)
        r = offsetRect(r, dx, dy);
}

// Rectangles that merely share an edge don't intersect, and an empty `r` gives false.
bool Region::intersects(const RECT& r) const {
    return std::any_of(rects_.begin(), rects_.end(),
                       [&](const RECT& a) { return !isEmpty(user::intersect(a, r)); });
}

} // namespace port::user
