// What one camera sample sees: the hit's material run through the stand-in
// host, its colour lit by the scene's lights (diffuse with shadow rays, plus
// the ambient term), or the background where the ray meets nothing.
#pragma once

#include <memory>
#include <vector>

#include "scene/ray_caster.h"
#include "scene/scene.h"

namespace vek::render {

// How a material's output becomes a surface colour, and where its channels go
// in the film's raw outputs.
struct MaterialLayout {
    int r = -1, g = -1, b = -1, a = -1;  // indices into the material's channels; -1: 0 (alpha: 1)
    std::vector<int> film_channel;       // per material channel: its index among the film's raw outputs
};

// One thread's shading: a context per material and room for one output.
class SurfaceShader {
public:
    SurfaceShader(const scene::Scene &scene, const scene::RayCaster &caster, const std::vector<MaterialLayout> &layouts,
                  bool unlit);
    // Shades one hit: rgba the lit (or unlit) colour, raw the film's raw
    // outputs (every one written). Returns true, with the colour in
    // `opacity`, when a shader set the sample's opacity.
    bool shade(const scene::Hit &hit, float *rgba, float *raw, miColor *opacity);

private:
    const scene::Scene &scene_;
    const scene::RayCaster &caster_;
    const std::vector<MaterialLayout> &layouts_;
    bool unlit_;
    std::vector<std::unique_ptr<host::ShadingContext>> contexts_;
    std::vector<float> output_;
    std::size_t raw_count_ = 0;
};

// How many channels a material outputs: its network's, or an image map's R, G, B, A.
std::size_t material_channel_count(const scene::Material &material);

// The layouts of the scene's materials, and the raw output channels' names.
std::vector<MaterialLayout> material_layouts(const scene::Scene &scene, std::vector<std::string> *raw_names);

}  // namespace vek::render
