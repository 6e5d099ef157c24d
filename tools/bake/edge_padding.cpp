// Edge padding ring by ring over the rows in parallel.
#include "tools/bake/edge_padding.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <vector>

#include <tbb/parallel_for.h>

namespace vek::bake {

void pad_edges(swatch::Image &image, int coverage, int texels) {
    const int w = image.width, h = image.height;
    const std::size_t n = image.channel_count();
    std::vector<std::uint8_t> filled(std::size_t(w) * h), next;
    for (std::size_t i = 0; i < filled.size(); ++i) filled[i] = image.pixels[i * n + coverage] != 0;
    // Edge neighbours before corners.
    static constexpr int step[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (int ring = 0; ring < texels; ++ring) {
        next = filled;
        std::atomic<bool> grew{false};
        tbb::parallel_for(0, h, [&](int y) {
            bool any = false;
            for (int x = 0; x < w; ++x) {
                const std::size_t at = std::size_t(y) * w + x;
                if (filled[at]) continue;
                for (const auto &d : step) {
                    const int nx = x + d[0], ny = y + d[1];
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h || !filled[std::size_t(ny) * w + nx]) continue;
                    const float *from = image.at(nx, ny);
                    float *to = image.at(x, y);
                    for (std::size_t c = 0; c < n; ++c)
                        if (int(c) != coverage) to[c] = from[c];
                    next[at] = 1;
                    any = true;
                    break;
                }
            }
            if (any) grew = true;
        });
        if (!grew) break;
        filled.swap(next);
    }
}

}  // namespace vek::bake
