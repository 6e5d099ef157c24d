// Edge padding ring by ring: each ring is the empty texels next to the ring
// before, so the work follows the padded texels alone, however many rings.
#include "tools/bake/edge_padding.h"

#include <cstdint>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace vek::bake {

namespace {

enum State : std::uint8_t { empty, in_ring, filled };

// Edge neighbours before corners.
constexpr int step[8][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}};

}  // namespace

void pad_edges(swatch::Image &image, int coverage, int texels) {
    const int w = image.width, h = image.height;
    const std::size_t n = image.channel_count();
    std::vector<std::uint8_t> state(std::size_t(w) * h);
    for (std::size_t i = 0; i < state.size(); ++i) state[i] = image.pixels[i * n + coverage] != 0 ? filled : empty;

    // Calls `f(neighbour index)` for each neighbour of texel (x, y) on the map, in step order, until f says stop.
    const auto neighbours = [&](std::uint32_t at, auto &&f) {
        const int x = int(at % std::uint32_t(w)), y = int(at / std::uint32_t(w));
        for (const auto &d : step) {
            const int nx = x + d[0], ny = y + d[1];
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            if (!f(std::uint32_t(ny) * std::uint32_t(w) + std::uint32_t(nx))) return;
        }
    };

    // The first ring: the empty texels next to a covered one.
    std::vector<std::uint32_t> ring, next;
    for (std::uint32_t at = 0; at < state.size(); ++at) {
        if (state[at] != empty) continue;
        bool touches = false;
        neighbours(at, [&](std::uint32_t nb) { return !(touches = state[nb] == filled); });
        if (touches) ring.push_back(at);
    }
    for (std::uint32_t at : ring) state[at] = in_ring;

    for (int r = 0; r < texels && !ring.empty(); ++r) {
        tbb::parallel_for(tbb::blocked_range<std::size_t>(0, ring.size(), 4096), [&](const auto &range) {
            for (std::size_t i = range.begin(); i != range.end(); ++i) {
                const std::uint32_t at = ring[i];
                neighbours(at, [&](std::uint32_t nb) {
                    if (state[nb] != filled) return true;
                    const float *from = &image.pixels[std::size_t(nb) * n];
                    float *to = &image.pixels[std::size_t(at) * n];
                    for (std::size_t c = 0; c < n; ++c)
                        if (int(c) != coverage) to[c] = from[c];
                    return false;
                });
            }
        });
        for (std::uint32_t at : ring) state[at] = filled;
        next.clear();
        for (std::uint32_t at : ring)
            neighbours(at, [&](std::uint32_t nb) {
                if (state[nb] == empty) state[nb] = in_ring, next.push_back(nb);
                return true;
            });
        ring.swap(next);
    }
}

}  // namespace vek::bake
