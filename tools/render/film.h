// The scene renderer's film: N x N samples per pixel on a fixed regular
// pattern, rendered in tiles over oneTBB, one set of shading contexts per
// thread made once, so a sample allocates nothing and takes no lock, and every
// pixel is a function of its own samples alone: the same bits for any thread
// count.
//
// Channels: the lit image R, G, B, A (with Settings::lit_only, nothing else); the raw output of each material,
// "shader.<channel>" (the union over the scene's materials, 0 where a hit's
// material lacks one); then Z (the ray's distance, infinite on a miss), N.X,
// N.Y, N.Z (world normal), P.X, P.Y, P.Z (world position) and id (the hit
// instance's tag, 0 on a miss). R, G, B, A and the raw outputs average the
// samples; Z, N, P and id are those of the sample nearest the pixel's centre,
// since an average of two surfaces' depths or ids is neither.
//
// Opacity: where a shader sets the sample's opacity (mi_opacity_set), the ray
// goes on behind the surface and the surfaces it meets are composited front
// to back, each colour channel by the opacity's channel, up to max_layers
// surfaces (what the last lets through is dropped), the background behind the
// last. A surface whose shader sets none is opaque. The raw outputs and Z, N,
// P, id are the first surface's; shadow rays treat every surface as opaque.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

#include "scene/scene.h"
#include "tools/render/region_file.h"
#include "tools/swatch/image.h"

namespace vek::render {

// Bounds checked before the film is allocated.
constexpr int max_image_side = 16384;
constexpr int max_samples = 64;                      // per axis
constexpr std::size_t max_film_bytes = 4ull << 30;  // the float image held in memory
constexpr int max_layers = 16;                       // surfaces composited along one camera ray

struct RenderError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Settings {
    int width = 640;
    int height = 480;
    int samples = 1;   // per axis
    int frame = 0;     // the frame's number: always 0 until scenes move
    int threads = 0;   // 0: as many as the machine has
    bool unlit = false;  // the material's colour exactly as computed, no lights
    Region region;       // the part of the frame to render; empty: all of it
    bool progress = false;  // a progress bar on standard error once the render runs past a second
    bool lit_only = false;  // a film of R, G, B, A alone (what a PNG shows): a quarter of the memory
};

// The part of the frame a render covers: the settings' region, or the frame.
Region covered_region(const Settings &settings);

// Throws RenderError for settings out of bounds (before anything is allocated).
void check_settings(const scene::Scene &scene, const Settings &settings);

// The film of the covered region (its pixel (0, 0) the region's top left).
swatch::Image render_scene(const scene::Scene &scene, const Settings &settings);

}  // namespace vek::render
