// The pixel buffers' allocator: where an image's pixels live. A large buffer
// takes huge pages and is kept for reuse when given back.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace vek::image {

// A resized buffer is left unwritten, so that
// a renderer clears and fills its pixels on its own threads instead of first
// zero-filling the whole image on one. A large buffer asks for huge pages
// where the system offers them and, given back, is kept for the next large
// image: faulting in a 2048 x 2048 image page by page costs more than shading
// a simple network over it.
void *allocate_pixels(std::size_t bytes);
void free_pixels(void *p, std::size_t bytes) noexcept;

template <typename T>
struct PixelAllocator {
    using value_type = T;
    PixelAllocator() = default;
    template <typename U>
    PixelAllocator(const PixelAllocator<U> &) noexcept {}
    T *allocate(std::size_t n) { return static_cast<T *>(allocate_pixels(n * sizeof(T))); }
    void deallocate(T *p, std::size_t n) noexcept { free_pixels(p, n * sizeof(T)); }
    template <typename U>
    void construct(U *p) noexcept {
        ::new (static_cast<void *>(p)) U;
    }
    template <typename U, typename... Args>
    void construct(U *p, Args &&...args) {
        ::new (static_cast<void *>(p)) U(std::forward<Args>(args)...);
    }
    template <typename U>
    bool operator==(const PixelAllocator<U> &) const noexcept { return true; }
    template <typename U>
    bool operator!=(const PixelAllocator<U> &) const noexcept { return false; }
};

}  // namespace vek::image
