// The images that the factory has made and that are still alive. CreateBitmapFromImage is given an IImage
// pointer from outside: it reads pixels only from a pointer found here, so that a released image, a foreign
// implementation of IImage or a stray pointer fails the call instead of being followed.
#pragma once

#include "os/services/imaging/image_decoder.h"

#include <atomic>
#include <memory>

namespace port::imaging {

// Implemented by each of the factory's image objects: a copy of its pixels in the canonical form.
class ImageSource {
public:
    [[nodiscard]] virtual HRESULT snapshot(std::shared_ptr<const Canvas>* out) = 0;

protected:
    ~ImageSource() = default;
};

void addLiveImage(const IImage* image, ImageSource* source);
void removeLiveImage(const IImage* image);
// The pixels of a live image; E_INVALIDARG when `image` is not one.
[[nodiscard]] HRESULT snapshotOfLiveImage(const IImage* image, std::shared_ptr<const Canvas>* out);
std::size_t liveImageCount();

// The reference count that the factory's objects share; they start with the one reference of their maker.
class RefCount {
public:
    ULONG add() { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Returns the count left; the object deletes itself when it is 0.
    ULONG release() { return count_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

private:
    std::atomic<ULONG> count_{1};
};

} // namespace port::imaging
