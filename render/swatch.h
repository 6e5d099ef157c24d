// Rendering a shader network of the stand-in host over a swatch: what the
// swatch command, the gallery, the reference, the page and the image tests share.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "image/image.h"
#include "render/tiles.h"
#include "stand_in_host/network.h"

namespace vek::render {

// The swatch settings a network file may carry under "swatch":
//   "swatch": { "size": [w, h], "rect": [x0, y0, x1, y1], "samples": n }
// Anything left out keeps the value of `base`; a bad value throws NetworkError.
Swatch swatch_from_document(const host::Network &network, Swatch base);

// One render thread's view of the network: its own shading context, made
// once; the opacity goes to the channel after the network's own.
struct NetworkSampler {
    std::unique_ptr<host::ShadingContext> context;
    int opacity_channel = 0;
    bool opacity_not_one = false;  // some sample of this thread set an opacity other than 1

    void shade(const SamplePoint &p, float *out) {
        const bool set = context->shade(p.point, p.uvw.x, p.uvw.y, out);
        const float opacity = set ? context->opacity().a : 1.0f;
        out[opacity_channel] = opacity;
        opacity_not_one |= opacity != 1.0f;
    }
};

// Renders the network's chosen output, one float channel per component, plus
// an "opacity" channel when some shader handed the host an opacity other
// than 1 (1 where none was set).
image::Image render_network(const host::Network &network, const Swatch &swatch, int threads, bool progress = false);

}  // namespace vek::render
