// A progress bar with the time left, on standard error, for renders that run
// longer than a second. Counted per tile, never per sample; printing is
// throttled and takes a lock only then.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace vek::render {

class ProgressBar {
public:
    // `label` names the work ("rendering", "baking") and must outlive the bar.
    ProgressBar(bool enabled, int total, const char *label = "rendering")
        : enabled_(enabled), total_(total), label_(label) {}

    void tile_done() {
        const int done = ++done_;
        if (!enabled_ || done >= total_) return;  // the last is finish()'s
        const auto now = clock::now();
        if (now - start_ < std::chrono::seconds(1)) return;
        std::lock_guard<std::mutex> lock(print_);
        if (now - last_ < std::chrono::milliseconds(250)) return;
        last_ = now;
        printed_ = true;
        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const double left = elapsed * (total_ - done) / done;
        constexpr int bar_width = 30;
        char bar[bar_width + 1];
        const int filled = done * bar_width / total_;
        for (int i = 0; i < bar_width; ++i) bar[i] = i < filled ? '#' : '.';
        bar[bar_width] = 0;
        std::fprintf(stderr, "\r%s [%s] %3d%%  %.0f s left ", label_, bar, done * 100 / total_, left);
        std::fflush(stderr);
    }

    void finish() {
        if (!printed_) return;
        const double elapsed = std::chrono::duration<double>(clock::now() - start_).count();
        std::fprintf(stderr, "\r%s [##############################] 100%%  %.1f s          \n", label_, elapsed);
    }

private:
    using clock = std::chrono::steady_clock;
    bool enabled_;
    int total_;
    const char *label_;
    std::atomic<int> done_{0};
    std::mutex print_;
    bool printed_ = false;
    clock::time_point start_ = clock::now();
    clock::time_point last_{};
};

}  // namespace vek::render
