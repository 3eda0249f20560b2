// Rectangle helpers: SetRect, SetRectEmpty, CopyRect, IsRectEmpty, EqualRect, PtInRect, OffsetRect,
// InflateRect, IntersectRect, UnionRect and SubtractRect. Null pointers fail the call.
#include "os/gdi/gdi.h"

#include <algorithm>

namespace {
// Edges may be inverted as well as equal: {10, 0, 5, 8} is empty, and so is {0, 0, 0, 8}.
bool isEmpty(const RECT& r) {
    return r.left >= r.right || r.top >= r.bottom;
}
} // namespace

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
    if (!rect)
        return FALSE;
    *rect = {left, top, right, bottom};
    return TRUE;
}

BOOL SetRectEmpty(LPRECT rect) {
    return SetRect(rect, 0, 0, 0, 0);
}

BOOL CopyRect(LPRECT dest, const RECT* src) {
    if (!dest || !src)
        return FALSE;
    *dest = *src;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* rect) {
    return !rect || isEmpty(*rect) ? TRUE : FALSE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
    if (!a || !b)
        return FALSE;
    // Coordinates are compared as they stand, so two empty rectangles at different places are not
    // equal.
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(const RECT* rect, POINT p) {
    if (!rect)
        return FALSE;
    // The right and bottom edges lie outside: {0, 0, 10, 10} holds (9, 9) but not (10, 9).
    // Rectangles that share an edge therefore never both claim a point.
    return p.x >= rect->left && p.x < rect->right && p.y >= rect->top && p.y < rect->bottom;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
    if (!rect)
        return FALSE;
    *rect = {rect->left + dx, rect->top + dy, rect->right + dx, rect->bottom + dy};
    return TRUE;
}

// Each side moves by the full amount, so dx = 2 widens the rectangle by 4. Negative amounts shrink
// it and can leave the edges inverted, which isEmpty then reports as empty.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
    if (!rect)
        return FALSE;
    *rect = {rect->left - dx, rect->top - dy, rect->right + dx, rect->bottom + dy};
    return TRUE;
}

BOOL IntersectRect(LPRECT dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b)
        return FALSE;
    // The result is built in a local first, so `dest` may be the same rectangle as `a` or `b`.
    RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
           std::min(a->bottom, b->bottom)};
    if (isEmpty(r)) {
        *dest = {0, 0, 0, 0};
        return FALSE;
    }
    *dest = r;
    return TRUE;
}

BOOL UnionRect(LPRECT dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b)
        return FALSE;
    // An empty operand is left out of the union; otherwise its coordinates would stretch the
    // result towards a place that covers nothing.
    const bool ea = isEmpty(*a), eb = isEmpty(*b);
    if (ea && eb) {
        *dest = {0, 0, 0, 0};
        return FALSE;
    }
    if (ea)
        *dest = *b;
    else if (eb)
        *dest = *a;
    else
        *dest = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
                 std::max(a->bottom, b->bottom)};
    return TRUE;
}

BOOL SubtractRect(LPRECT dest, const RECT* a, const RECT* b) {
    if (!dest || !a || !b)
        return FALSE;
    // Working on a copy lets `dest` alias either operand. With a = {0, 0, 10, 10} and b = {6, 0,
    // 20, 10} the overlap is {6, 0, 10, 10}, full height and touching the right side, so the
    // result is {0, 0, 6, 10}.
    RECT r = *a;
    RECT i;
    // Only a hole that takes a whole side off leaves a rectangle; otherwise the source stays as it is.
    if (IntersectRect(&i, a, b)) {
        if (i.top == r.top && i.bottom == r.bottom) {
            if (i.left == r.left)
                r.left = i.right;
            else if (i.right == r.right)
                r.right = i.left;
        } else if (i.left == r.left && i.right == r.right) {
            if (i.top == r.top)
                r.top = i.bottom;
            else if (i.bottom == r.bottom)
                r.bottom = i.top;
        }
    }
    // Reached when `b` covers all of `a`: the left edge has then moved onto the right one. An `a`
    // that was empty from the start ends here too.
    if (isEmpty(r)) {
        *dest = {0, 0, 0, 0};
        return FALSE;
    }
    *dest = r;
    return TRUE;
}
