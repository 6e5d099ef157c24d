// Edge padding: the texels around a layout's charts take their nearest
// covered neighbour's value, so that a renderer filtering the map across a
// seam blends in the chart's own colour, never the empty background.
//
// Ring by ring, up to `texels` rings (every texel with fill_padding): an
// empty texel next to one filled before this ring takes that texel's values,
// its edge neighbours looked at first (left, right, above, below), then the
// corners (above left, above right, below left, below right). A texel so
// reaches the covered texel the fewest steps away (a step to any of the eight
// neighbours). Coverage stays 0 on padded texels; texels farther than
// `texels` steps from every covered texel keep 0 in every channel (transparent
// black). Each ring reads only texels filled before it, so the result does
// not depend on the order or the threads the texels are visited in.
#pragma once

#include <limits>

#include "tools/swatch/image.h"

namespace vek::bake {

// Rings enough to reach every texel of any map: the map is filled.
constexpr int fill_padding = std::numeric_limits<int>::max();

// Pads `image` in place; its channel `coverage` says which texels are covered
// (non-zero) and is left as it is.
void pad_edges(swatch::Image &image, int coverage, int texels);

}  // namespace vek::bake
