// Renders for the page: a network's swatch exactly as the swatch command
// renders it (the same channels and bits), given up between two tiles as soon
// as a newer change has been asked for, so that an edit never waits behind the
// render of the edit before it.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "stand_in_host/network.h"
#include "tools/swatch/image.h"
#include "tools/swatch/render.h"

namespace vek::serve {

// Thrown when a render was overtaken by a newer one.
struct Overtaken {};

// Renders every channel of the network's output plus "opacity" (1 where no
// shader set one). Between tiles it compares `latest` with `generation` and
// throws Overtaken once they differ.
swatch::Image render_live(const host::Network &network, const swatch::Swatch &swatch, int threads,
                          const std::atomic<std::uint64_t> &latest, std::uint64_t generation);

// The picture the swatch command writes to its PNG: the first layer of the
// image (the output itself; a struct's first member).
std::vector<unsigned char> swatch_png(const swatch::Image &image);

}  // namespace vek::serve
