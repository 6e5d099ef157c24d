// The material at a hit, and its colour under the lights.
#include "render/surface_shading.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vek::render {

namespace {

// How far a shadow ray starts off the surface, relative to the point's size,
// so it does not meet the surface it leaves.
constexpr float shadow_offset = 1e-4f;

// This dot product does not normalise, so it serves both squared lengths and unnormalised cosines.
float dot(const miVector &a, const miVector &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

// An image map's channels, as a colour network's.
const char *const texture_channels[4] = {"R", "G", "B", "A"};

// A texture map counts four channels (R, G, B, A); a network counts its own.
std::size_t material_channel_count(const scene::Material &m) {
    return m.texture ? std::size(texture_channels) : m.network->channels().size();
}

// Builds one layout per material, in scene.materials order. raw_names must be non-null and is
// shared across materials: each channel becomes "shader.<name>" and is added only once, so
// materials with the same channel name share a film slot. A material with R, G, B, A followed by
// one with "out" gives slots 0 to 3 and 4, and the second's film_channel is {4}.
std::vector<MaterialLayout> material_layouts(const scene::Scene &scene, std::vector<std::string> *raw_names) {
    std::vector<MaterialLayout> layouts;
    for (const scene::Material &m : scene.materials) {
        MaterialLayout layout;
        std::vector<std::string> channels;
        if (m.texture) channels.assign(std::begin(texture_channels), std::end(texture_channels));
        else for (const host::Channel &c : m.network->channels()) channels.push_back(c.name);
        for (std::size_t i = 0; i < channels.size(); ++i) {
            const std::string name = "shader." + channels[i];
            auto found = std::find(raw_names->begin(), raw_names->end(), name);
            if (found == raw_names->end()) found = raw_names->insert(raw_names->end(), name);
            layout.film_channel.push_back(static_cast<int>(found - raw_names->begin()));
        }
        // Returns a channel's position by name, or -1 when the material has no such channel.
        const auto index = [&](const char *n) {
            for (std::size_t i = 0; i < channels.size(); ++i)
                if (channels[i] == n) return static_cast<int>(i);
            return -1;
        };
        // Colour outputs are picked by name. A missing channel is -1, which shade turns into 0 for
        // a colour and 1 for alpha.
        if (m.texture || m.network->output_type() == host::ValueType::color) {
            layout.r = index("R"), layout.g = index("G"), layout.b = index("B"), layout.a = index("A");
        } else if (channels.size() == 1) {
            layout.r = layout.g = layout.b = 0;  // one number: grey
        } else {
            // A vector or a struct: its first three channels as red, green and blue.
            layout.r = 0;
            layout.g = channels.size() > 1 ? 1 : -1;
            layout.b = channels.size() > 2 ? 2 : -1;
        }
        layouts.push_back(std::move(layout));
    }
    return layouts;
}

// contexts_ is index-aligned with scene.materials and holds null for texture materials. output_ is
// sized to the widest material, so a texture's four values and any network's channels fit.
// raw_count_ is the highest film slot plus one, the number of floats shade clears in raw.
SurfaceShader::SurfaceShader(const scene::Scene &scene, const scene::RayCaster &caster,
                             const std::vector<MaterialLayout> &layouts, bool unlit)
    : scene_(scene), caster_(caster), layouts_(layouts), unlit_(unlit) {
    std::size_t most = 0;
    for (const scene::Material &m : scene.materials) {
        contexts_.push_back(m.texture ? nullptr : std::make_unique<host::ShadingContext>(*m.network));
        most = std::max(most, material_channel_count(m));
    }
    for (const MaterialLayout &l : layouts)
        for (int c : l.film_channel) raw_count_ = std::max(raw_count_, static_cast<std::size_t>(c) + 1);
    output_.assign(most, 0.0f);
}

// Finds the material through the hit's instance and writes rgba and raw. *opacity is written only
// when the network reports an opacity, and the return value says whether it did. output_ and the
// contexts are scratch space, so one SurfaceShader serves one call at a time.
bool SurfaceShader::shade(const scene::Hit &hit, float *rgba, float *raw, miColor *opacity) {
    const int material = scene_.instances[hit.instance].material;
    const MaterialLayout &layout = layouts_[material];
    bool opacity_set = false;
    if (const scene::TextureMap *texture = scene_.materials[material].texture.get()) {
        const miColor c = texture->lookup(hit.u, hit.v);
        output_[0] = c.r, output_[1] = c.g, output_[2] = c.b, output_[3] = c.a;
    } else {
        host::ShadingContext &context = *contexts_[material];
        opacity_set = context.shade(scene::surface_hit(hit), output_.data());
        if (opacity_set) *opacity = context.opacity();
    }

    // raw is cleared first, so film slots belonging to other materials read 0 at this hit.
    std::fill(raw, raw + raw_count_, 0.0f);
    for (std::size_t i = 0; i < layout.film_channel.size(); ++i) raw[layout.film_channel[i]] = output_[i];
    const auto pick = [&](int i, float fallback) { return i < 0 ? fallback : output_[i]; };
    const float colour[4] = {pick(layout.r, 0), pick(layout.g, 0), pick(layout.b, 0), pick(layout.a, 1)};
    // Unlit shading returns the material colour with the material's own alpha.
    if (unlit_) {
        std::copy(colour, colour + 4, rgba);
        return opacity_set;
    }

    float light[3] = {scene_.ambient.r, scene_.ambient.g, scene_.ambient.b};
    const miVector &p = hit.point, &n = hit.normal;
    // The offset grows with the point's size: a point at x = 250 is pushed 0.025 along the normal,
    // while points nearer the origin use 1e-4.
    const float scale = std::max({1.0f, std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)}) * shadow_offset;
    const miVector start{p.x + n.x * scale, p.y + n.y * scale, p.z + n.z * scale};
    for (const scene::Light &l : scene_.lights) {
        scene::Ray shadow;
        shadow.origin = start;
        float strength = l.intensity;
        if (l.kind == scene::Light::Kind::distant) {
            // A distant light shines along its direction, so the shadow ray points the opposite
            // way and has no distance falloff.
            shadow.direction = {-l.direction.x, -l.direction.y, -l.direction.z};
        } else {
            // The direction is the unnormalised vector to the light. t_far = 1 then ends the ray
            // at the light, and strength falls with the squared distance: intensity 8 at distance
            // 2 gives 2.
            shadow.direction = {l.position.x - start.x, l.position.y - start.y, l.position.z - start.z};
            const float d2 = dot(shadow.direction, shadow.direction);
            // A zero or NaN distance fails the comparison and the light is skipped.
            if (!(d2 > 0)) continue;
            strength /= d2;
            shadow.t_far = 1;  // the light itself
        }
        const float length = std::sqrt(dot(shadow.direction, shadow.direction));
        // A cosine of zero or less, meaning the light is behind the surface, and a blocked shadow
        // ray both add nothing. With strength 2 and cosine 0.5, the colour gains 1 times the
        // light's colour.
        const float cosine = dot(n, shadow.direction) / length;
        if (!(cosine > 0) || caster_.occluded(shadow)) continue;
        light[0] += l.color.r * strength * cosine;
        light[1] += l.color.g * strength * cosine;
        light[2] += l.color.b * strength * cosine;
    }
    rgba[0] = colour[0] * light[0];
    rgba[1] = colour[1] * light[1];
    rgba[2] = colour[2] * light[2];
    // Lit output is always opaque in rgba; any opacity reaches the caller only through *opacity.
    rgba[3] = 1;
    return opacity_set;
}

}  // namespace vek::render
