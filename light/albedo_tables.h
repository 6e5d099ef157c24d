// Directional albedo of GGX reflection, tabulated: how much of the light from
// a direction (cosine mu to the normal) a single-scattering microfacet lobe
// reflects, for the standard surface's energy bookkeeping (the weight of the
// diffuse lobe under a dielectric specular, the multiple-scattering term of a
// metal, the base under a coat, the albedo AOV, the choice of a lobe).
//
// The tables are constants in albedo_tables.inc, written once by the
// vek_light_tables tool (make_albedo_tables.cpp): each node a quasi-Monte
// Carlo estimate over visible-normal samples. Lookups interpolate linearly in
// sqrt(mu) (the albedos change fastest near grazing, where the nodes are
// densest), in roughness and (for the dielectric) in the Fresnel amplitude
// (eta - 1) / (eta + 1), the axis along which they are most nearly linear.
// Each average is the exact cosine-weighted integral over mu of the
// interpolated table, so a lobe weighted by (1 - E(mu)) / (1 - E_avg)
// integrates to exactly what E leaves.
//
// Interpolation strays from the true albedos by about 1e-3 for mu above 0.3,
// a few 1e-3 down to mu = 0.03 and up to a few 1e-2 below (a thousandth of
// the cosine-weighted hemisphere); vek_light_tables reports the figures.
#pragma once

namespace vek::light {

// The nodes: sqrt(mu) and roughness even over [0, 1]; the dielectric's
// amplitude (eta - 1) / (eta + 1) even from min_table_eta to max_table_eta.
constexpr int albedo_mu_nodes = 32;
constexpr int albedo_roughness_nodes = 32;
constexpr int albedo_eta_nodes = 16;
constexpr float min_table_eta = 1.1f;
constexpr float max_table_eta = 3.0f;

// A GGX lobe of Fresnel 1 (white), and the part of it that Schlick's weight
// (1 - wo . h)^5 takes: a lobe with Schlick's Fresnel of reflectance f0
// reflects f0 white + (1 - f0) schlick.
struct GgxAlbedo {
    float white = 0, schlick = 0;
};

GgxAlbedo ggx_albedo(float mu, float roughness);
GgxAlbedo ggx_average_albedo(float roughness);  // 2 * integral of E(mu) mu dmu

// The dielectric specular the tables describe: the exact Fresnel of index
// eta for eta in [min_table_eta, max_table_eta] (clamped above); below
// min_table_eta the Fresnel of min_table_eta scaled by
// f0(eta) / f0(min_table_eta), which fades to nothing at eta = 1. (Between
// 1 and 1.1 the albedo jumps from nothing to a grazing reflection no table
// of this size follows; the lobe there is faint but for grazing light.)
float tabulated_fresnel(float cos_d, float eta);

// A GGX lobe with that Fresnel term.
float dielectric_albedo(float mu, float roughness, float eta);
float dielectric_average_albedo(float roughness, float eta);

// The raw tables, for the tool and the tests: node (mu i, roughness j) of the
// GGX table at [j][i]; node (mu i, roughness j, f0 k) of the dielectric one at
// [k][j][i].
struct AlbedoTables {
    float white[albedo_roughness_nodes][albedo_mu_nodes];
    float schlick[albedo_roughness_nodes][albedo_mu_nodes];
    float white_average[albedo_roughness_nodes];
    float schlick_average[albedo_roughness_nodes];
    float dielectric[albedo_eta_nodes][albedo_roughness_nodes][albedo_mu_nodes];
    float dielectric_average[albedo_eta_nodes][albedo_roughness_nodes];
};
const AlbedoTables &albedo_tables();

// Node i of the mu axis: (i / (albedo_mu_nodes - 1))^2; node k of the eta
// axis (k may fall between nodes).
double albedo_node_mu(int i);
float albedo_node_eta(double k);

// The cosine-weighted average 2 * integral over [0, 1] of E(mu) mu dmu of the
// function E linear in sqrt(mu) between the nodes' values
// values[0 .. albedo_mu_nodes - 1].
double average_of_nodes(const float *values);

}  // namespace vek::light
