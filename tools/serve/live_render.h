// Renders for the page: a network's swatch exactly as the swatch command
// renders it (the same channels and bits), given up between two tiles as soon
// as a newer change has been asked for, so that an edit never waits behind the
// render of the edit before it.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "image/image.h"
#include "render/tiles.h"
#include "stand_in_host/network.h"

namespace vek::serve {

// Thrown when a render was overtaken by a newer one.
struct Overtaken {};

// Renders every channel of the network's output plus "opacity" (1 where no
// shader set one). Between tiles it compares `latest` with `generation` and
// throws Overtaken once they differ.
image::Image render_live(const host::Network &network, const render::Swatch &swatch, int threads,
                          const std::atomic<std::uint64_t> &latest, std::uint64_t generation);

// The picture the swatch command writes to its PNG: the first layer of the
// image (the output itself; a struct's first member).
std::vector<unsigned char> swatch_png(const image::Image &image);

}  // namespace vek::serve
