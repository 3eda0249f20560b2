// The registry of live images (live_images.h).
#include "os/services/imaging/live_images.h"

#include <mutex>
#include <unordered_map>

namespace port::imaging {

namespace {

struct LiveImages {
    std::mutex mutex;
    std::unordered_map<const IImage*, ImageSource*> images;
};

LiveImages& live() {
    static LiveImages images;
    return images;
}

} // namespace

void addLiveImage(const IImage* image, ImageSource* source) {
    std::lock_guard lock(live().mutex);
    live().images[image] = source;
}

void removeLiveImage(const IImage* image) {
    std::lock_guard lock(live().mutex);
    live().images.erase(image);
}

HRESULT snapshotOfLiveImage(const IImage* image, std::shared_ptr<const Canvas>* out) {
    // The lock is held while the source copies its pixels: an image is removed (under the same lock) before
    // it is destroyed, so the source cannot go away in the middle.
    std::lock_guard lock(live().mutex);
    auto it = live().images.find(image);
    if (it == live().images.end())
        return E_INVALIDARG;
    return it->second->snapshot(out);
}

std::size_t liveImageCount() {
    std::lock_guard lock(live().mutex);
    return live().images.size();
}

} // namespace port::imaging
