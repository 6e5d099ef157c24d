// The standard surface's lobes, their weights and their sampling (see
// standard_surface.h).
#include "light/standard_surface.h"

#include <cmath>

#include "light/albedo_tables.h"
#include "light/fresnel.h"
#include "light/microfacet.h"
#include "light/sampling.h"

namespace vek::light {
namespace {

// Both the coat's albedo and its Fresnel term use this fixed index.
constexpr float coat_ior = 1.5f;
// clamped holds specular_ior within [1, max_ior].
constexpr float max_ior = 3;
// Below this, 1 - E_avg of a white GGX lobe is table noise: the lobe is a
// mirror that loses nothing, and its multiple-scattering term is 0.
constexpr float min_lost_energy = 1e-5f;

// A NaN fails v > 0 and becomes 0.
float clamp_unit(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }
Colour clamp_unit(Colour c) { return {clamp_unit(c.x), clamp_unit(c.y), clamp_unit(c.z)}; }
float clamp_non_negative(float v) { return v > 0 ? v : 0; }

// What the lobes' weights need of the inputs and wo, worked out once per call.
struct Layers {
    // These are the clamped inputs. Every weight and lobe below reads these, not the caller's
    // values.
    SurfaceInputs in;
    float mu_o = 0;
    float alpha = 0, coat_alpha = 0;

    float coat_albedo = 0;  // coat * Ec(wo)
    float base = 0;         // 1 - coat * Ec(wo): what reaches the base
    float metal = 0, dielectric = 0;

    GgxAlbedo white_o, white_avg;  // white GGX at wo and its mean
    Colour multiple_scattering;    // F_ms, 0 where the lobe loses nothing
    float lost_avg = 0;            // 1 - E_avg

    float specular_o = 0, specular_avg = 0;  // Es(wo), Es_avg

    // The chances of the three strategies.
    float p_coat = 0, p_specular = 0, p_cosine = 0;
};

// The result depends only on the inputs and wo. evaluate, pdf, sample and albedo each rebuild it
// for every call.
Layers layers(const SurfaceInputs &inputs, Vec3 wo) {
    Layers l;
    l.in = clamped(inputs);
    l.mu_o = wo.z;
    l.alpha = roughness_to_alpha(l.in.specular_roughness);
    l.coat_alpha = roughness_to_alpha(l.in.coat_roughness);

    l.coat_albedo = l.in.coat * dielectric_albedo(l.mu_o, l.in.coat_roughness, coat_ior);
    // Everything beneath the coat is scaled by this share.
    l.base = 1 - l.coat_albedo;
    l.metal = l.in.metalness;
    l.dielectric = 1 - l.in.metalness;

    l.white_o = ggx_albedo(l.mu_o, l.in.specular_roughness);
    l.white_avg = ggx_average_albedo(l.in.specular_roughness);
    l.lost_avg = 1 - l.white_avg.white;
    // Computes F_ms = F_avg^2 E_avg / (1 - F_avg (1 - E_avg)). Example: F_avg = 0.5 and E_avg =
    // 0.8 give lost 0.2, denominator 0.9 and f2 = 0.2, so F_ms is about 0.222.
    if (l.lost_avg > min_lost_energy) {
        const Colour f_avg = schlick_average(l.in.base_color);
        const Colour denominator = splat(1) - f_avg * l.lost_avg;
        const Colour f2 = f_avg * f_avg * l.white_avg.white;
        l.multiple_scattering = {f2.x / denominator.x, f2.y / denominator.y, f2.z / denominator.z};
    }

    l.specular_o = l.in.specular * dielectric_albedo(l.mu_o, l.in.specular_roughness, l.in.specular_ior);
    l.specular_avg = l.in.specular * dielectric_average_albedo(l.in.specular_roughness, l.in.specular_ior);

    // Each strategy's chance is the share of the albedo it serves.
    const Colour metal_single =
        l.in.base_color * l.white_o.white + (splat(1) - l.in.base_color) * l.white_o.schlick;
    const float w_coat = l.coat_albedo;
    const float w_specular = l.base * (l.metal * average(metal_single) + l.dielectric * l.specular_o);
    // The cosine strategy serves both the metal's multiple-scattering term and the dielectric's
    // diffuse term.
    const float w_cosine = l.base * (l.metal * average(l.multiple_scattering) * (1 - l.white_o.white) +
                                     l.dielectric * average(l.in.base_color) * (1 - l.specular_o));
    const float sum = w_coat + w_specular + w_cosine;
    // When every weight is 0, all three chances stay 0. mixture_pdf then returns 0, and sample
    // returns an empty sample.
    if (sum > 0) {
        l.p_coat = w_coat / sum;
        l.p_specular = w_specular / sum;
        l.p_cosine = w_cosine / sum;
    }
    return l;
}

// Computes the density of the one-sample mixture that sample draws from: each strategy's pdf
// weighted by its chance. Strategies with no chance are skipped.
float mixture_pdf(const Layers &l, Vec3 wo, Vec3 wi) {
    float p = 0;
    if (l.p_coat > 0) p += l.p_coat * ggx_reflection_pdf(wo, wi, l.coat_alpha);
    if (l.p_specular > 0) p += l.p_specular * ggx_reflection_pdf(wo, wi, l.alpha);
    if (l.p_cosine > 0) p += l.p_cosine * cosine_hemisphere_pdf(wi);
    return p;
}

BsdfValue evaluate_layers(const Layers &l, Vec3 wo, Vec3 wi) {
    BsdfValue v;
    if (wo.z <= 0 || wi.z <= 0) return v;
    const float mu_i = wi.z;
    // The half vector gives the same cos_d whichever direction is wo, which keeps the Fresnel
    // factors reciprocal.
    const float cos_d = dot(wo, normalize(wo + wi));  // the same from both sides: reciprocal

    if (l.in.coat > 0)
        v.specular += splat(l.in.coat * tabulated_fresnel(cos_d, coat_ior) * ggx_reflectance(wo, wi, l.coat_alpha));

    const float single = ggx_reflectance(wo, wi, l.alpha);
    if (l.metal > 0) {
        Colour metal = fresnel_schlick(l.in.base_color, cos_d) * single;
        if (l.lost_avg > min_lost_energy) {
            const float lost_i = 1 - ggx_albedo(mu_i, l.in.specular_roughness).white;
            // The energy lost at wo and at wi enters symmetrically, so the term stays reciprocal.
            metal += l.multiple_scattering * ((1 - l.white_o.white) * lost_i / (pi * l.lost_avg));
        }
        v.specular += metal * (l.base * l.metal);
    }
    if (l.dielectric > 0) {
        if (l.in.specular > 0)
            v.specular += splat(l.base * l.dielectric * l.in.specular *
                                tabulated_fresnel(cos_d, l.in.specular_ior) * single);
        const float specular_i =
            l.in.specular * dielectric_albedo(mu_i, l.in.specular_roughness, l.in.specular_ior);
        // The factors (1 - Es(wo)) and (1 - Es(wi)) are likewise symmetric. Dividing by pi (1 -
        // Es_avg) renormalises what the specular layer lets through.
        v.diffuse = l.in.base_color *
                    (l.base * l.dielectric * (1 - l.specular_o) * (1 - specular_i) / (pi * (1 - l.specular_avg)));
    }
    // The pdf is the mixture's, not one lobe's, so evaluate, pdf and sample agree.
    v.pdf = mixture_pdf(l, wo, wi);
    return v;
}

}  // namespace

SurfaceInputs clamped(const SurfaceInputs &in) {
    SurfaceInputs c;
    c.base_color = clamp_unit(in.base_color);
    c.metalness = clamp_unit(in.metalness);
    c.specular = clamp_unit(in.specular);
    c.specular_roughness = clamp_unit(in.specular_roughness);
    // Values at or below 1, and NaN, become 1.
    c.specular_ior = in.specular_ior > 1 ? (in.specular_ior < max_ior ? in.specular_ior : max_ior) : 1;
    c.coat = clamp_unit(in.coat);
    c.coat_roughness = clamp_unit(in.coat_roughness);
    c.emission = {clamp_non_negative(in.emission.x), clamp_non_negative(in.emission.y),
                  clamp_non_negative(in.emission.z)};
    c.opacity = clamp_unit(in.opacity);
    return c;
}

BsdfValue evaluate(const SurfaceInputs &inputs, Vec3 wo, Vec3 wi) {
    // Rejects directions below the surface before building the layers.
    if (wo.z <= 0 || wi.z <= 0) return {};
    return evaluate_layers(layers(inputs, wo), wo, wi);
}

float pdf(const SurfaceInputs &inputs, Vec3 wo, Vec3 wi) {
    if (wo.z <= 0 || wi.z <= 0) return 0;
    return mixture_pdf(layers(inputs, wo), wo, wi);
}

BsdfSample sample(const SurfaceInputs &inputs, Vec3 wo, Vec2 u) {
    BsdfSample s;
    if (wo.z <= 0) return s;
    const Layers l = layers(inputs, wo);
    // u.x picks the strategy, then is stretched over the strategy's share
    // (kept below 1) to draw the direction with u.y. The last strategy with a
    // chance takes what rounding leaves of [0, 1).
    const float chances[] = {l.p_coat, l.p_specular, l.p_cosine};
    int last = -1;
    for (int k = 0; k < 3; ++k)
        if (chances[k] > 0) last = k;
    if (last < 0) return s;  // reflects nothing
    float lo = 0;
    int k = 0;
    while (k < last && !(chances[k] > 0 && u.x < lo + chances[k])) lo += chances[k++];
    // The fmin caps v.x at the largest float below 1, in case rounding reaches 1.
    const Vec2 v{std::fmin((u.x - lo) / chances[k], 0x1.fffffep-1f), u.y};
    if (k == 0)
        s.wi = reflect(wo, sample_ggx_visible_normal(wo, l.coat_alpha, v));
    else if (k == 1)
        s.wi = reflect(wo, sample_ggx_visible_normal(wo, l.alpha, v));
    else
        s.wi = sample_cosine_hemisphere(v);
    // A reflection below the horizon leaves value as default-constructed.
    if (s.wi.z <= 0) return s;
    s.value = evaluate_layers(l, wo, s.wi);
    return s;
}

Colour albedo(const SurfaceInputs &inputs, Vec3 wo) {
    if (wo.z <= 0) return {};
    const Layers l = layers(inputs, wo);
    // This mirrors the sampling weights in layers: single-scattering metal plus the
    // multiple-scattering term over the energy lost at wo.
    const Colour metal = l.in.base_color * l.white_o.white + (splat(1) - l.in.base_color) * l.white_o.schlick +
                         l.multiple_scattering * (1 - l.white_o.white);
    const Colour dielectric = splat(l.specular_o) + l.in.base_color * (1 - l.specular_o);
    // The coat reflects its own share, and metal and dielectric split what passes beneath it.
    return splat(l.coat_albedo) + (metal * l.metal + dielectric * l.dielectric) * l.base;
}

}  // namespace vek::light
