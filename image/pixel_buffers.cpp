// The pixel buffers' allocator: a large buffer asks for huge pages and, given
// back, is kept for the next image of about its size.
#include "image/pixel_buffers.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace vek::image {

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t large_buffer = 4 * huge_page;  // from here on: huge pages, and kept for reuse

// Large buffers given back are kept for the next image of about their size:
// a render after a render, or the gallery's swatches, then find their memory
// already mapped instead of faulting it in again.
class KeptBuffers {
public:
    void *take(std::size_t bytes) {
        std::lock_guard<std::mutex> lock(mutex_);
        int best = -1;
        for (int i = 0; i < count_; ++i)
            if (kept_[i].bytes >= bytes && kept_[i].bytes / 2 <= bytes &&
                (best < 0 || kept_[i].bytes < kept_[best].bytes))
                best = i;
        if (best < 0) return nullptr;
        void *p = kept_[best].p;
        drop(best);
        return p;
    }
    // Keeps the buffer, freeing the oldest kept ones while too much is kept.
    void give(void *p, std::size_t bytes) noexcept {
        if (bytes > max_bytes) {
            std::free(p);
            return;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        while (count_ > 0 && (count_ == max_buffers || held_ + bytes > max_bytes)) {
            std::free(kept_[0].p);
            drop(0);
        }
        kept_[count_++] = {p, bytes};
        held_ += bytes;
    }

private:
    struct Buffer {
        void *p;
        std::size_t bytes;
    };
    static constexpr int max_buffers = 4;
    static constexpr std::size_t max_bytes = std::size_t{512} << 20;

    void drop(int i) {
        held_ -= kept_[i].bytes;
        for (int j = i + 1; j < count_; ++j) kept_[j - 1] = kept_[j];
        --count_;
    }

    std::mutex mutex_;
    Buffer kept_[max_buffers] = {};
    int count_ = 0;
    std::size_t held_ = 0;
};

// Never destroyed: an image may outlive every other static object.
KeptBuffers &kept_buffers() {
    static KeptBuffers *kept = new KeptBuffers;
    return *kept;
}

std::size_t large_size(std::size_t bytes) {
    if (bytes > SIZE_MAX - huge_page) throw std::bad_alloc();
    return (bytes + huge_page - 1) / huge_page * huge_page;
}

}  // namespace

void *allocate_pixels(std::size_t bytes) {
    if (bytes >= large_buffer) {
        const std::size_t rounded = large_size(bytes);
        if (void *p = kept_buffers().take(rounded)) return p;
        void *p = std::aligned_alloc(huge_page, rounded);
        if (!p) throw std::bad_alloc();
#ifdef __linux__
        // Only advice: without huge pages the buffer works as it is.
        (void)madvise(p, rounded, MADV_HUGEPAGE);
#endif
        return p;
    }
    void *p = std::malloc(bytes > 0 ? bytes : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

void free_pixels(void *p, std::size_t bytes) noexcept {
    if (p && bytes >= large_buffer) kept_buffers().give(p, (bytes + huge_page - 1) / huge_page * huge_page);
    else std::free(p);
}

}  // namespace vek::image
