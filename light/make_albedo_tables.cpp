// vek_light_tables: computes the albedo tables of albedo_tables.h and writes
// them as the initialiser that albedo_tables.inc holds:
//
//     build/bin/vek_light_tables light/albedo_tables.inc
//
// Each node is the mean of f cos / pdf over 2^14 points of the scrambled
// Sobol sequence carried to reflected directions through the visible normals
// (the weight G2 / G1 times the Fresnel term, smooth enough that the mean is
// good to about 1e-5). It also reports, on standard error, how far linear
// interpolation between the nodes strays from a direct estimate half-way
// between them: the tables' error where the surface reads them.
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "light/albedo_tables.h"
#include "light/fresnel.h"
#include "light/microfacet.h"
#include "light/sequence.h"

namespace vek::light {
namespace {

constexpr std::uint32_t points_per_node = 1u << 14;
// The node at mu = 0 is taken just above it, where the limit is reached to
// far better than the tables' precision.
constexpr float grazing_mu = 1e-4f;

struct NodeAlbedo {
    double white = 0, schlick = 0;
    double dielectric[albedo_eta_nodes] = {};
};

// The albedos at (mu, roughness) for the given eta node positions; `stream`
// picks the scramble, so that neighbouring nodes' errors are independent.
NodeAlbedo estimate(float mu, float roughness, const double *eta_positions, std::uint32_t stream) {
    mu = std::fmax(mu, grazing_mu);
    const Vec3 wo{std::sqrt(1 - mu * mu), 0, mu};
    const float alpha = roughness_to_alpha(roughness);
    float eta[albedo_eta_nodes];
    for (int k = 0; k < albedo_eta_nodes; ++k) eta[k] = albedo_node_eta(eta_positions[k]);
    NodeAlbedo a;
    const float g1 = ggx_g1(wo, alpha);
    for (std::uint32_t n = 0; n < points_per_node; ++n) {
        const Vec3 m = sample_ggx_visible_normal(wo, alpha, sequence_2d(stream, 0, n, 0));
        const Vec3 wi = reflect(wo, m);
        if (wi.z <= 0) continue;
        const double w = ggx_g2(wo, wi, alpha) / g1;
        const float c = dot(wo, m);
        a.white += w;
        a.schlick += w * schlick_weight(c);
        for (int k = 0; k < albedo_eta_nodes; ++k) a.dielectric[k] += w * tabulated_fresnel(c, eta[k]);
    }
    a.white /= points_per_node;
    a.schlick /= points_per_node;
    for (double &d : a.dielectric) d /= points_per_node;
    return a;
}

float clamp01(double v) { return float(v < 0 ? 0 : v > 1 ? 1 : v); }

// Node i of the mu axis, i possibly between nodes (see albedo_node_mu).
double node_mu(double i) {
    const double s = i / (albedo_mu_nodes - 1);
    return s * s;
}
double node_roughness(double j) { return j / (albedo_roughness_nodes - 1); }

int run(const char *path) {
    auto t = std::make_unique<AlbedoTables>();
    double at_nodes[albedo_eta_nodes], between_nodes[albedo_eta_nodes];
    for (int k = 0; k < albedo_eta_nodes; ++k) {
        at_nodes[k] = k;
        between_nodes[k] = std::fmin(k + 0.5, albedo_eta_nodes - 1);
    }
    std::uint32_t stream = 0;
    for (int j = 0; j < albedo_roughness_nodes; ++j)
        for (int i = 0; i < albedo_mu_nodes; ++i) {
            const NodeAlbedo a = estimate(float(node_mu(i)), float(node_roughness(j)), at_nodes, stream++);
            t->white[j][i] = clamp01(a.white);
            t->schlick[j][i] = clamp01(a.schlick);
            for (int k = 0; k < albedo_eta_nodes; ++k) t->dielectric[k][j][i] = clamp01(a.dielectric[k]);
        }
    for (int j = 0; j < albedo_roughness_nodes; ++j) {
        t->white_average[j] = float(average_of_nodes(t->white[j]));
        t->schlick_average[j] = float(average_of_nodes(t->schlick[j]));
        for (int k = 0; k < albedo_eta_nodes; ++k)
            t->dielectric_average[k][j] = float(average_of_nodes(t->dielectric[k][j]));
    }

    // Interpolation error half-way between nodes in sqrt(mu) and roughness
    // (at the eta nodes) and half-way between eta nodes (at the mu and
    // roughness nodes), apart for three bands of mu (by a cell's lower end):
    // next to grazing the albedos change fastest, but that band holds little
    // of the cosine-weighted hemisphere.
    constexpr double band_ends[] = {0.03, 0.3};
    struct Errors {
        double white = 0, dielectric = 0, eta = 0;
    } bands[3];
    for (int j = 0; j + 1 < albedo_roughness_nodes; ++j)
        for (int i = 0; i + 1 < albedo_mu_nodes; ++i) {
            Errors &e = bands[node_mu(i) < band_ends[0] ? 0 : node_mu(i) < band_ends[1] ? 1 : 2];
            const NodeAlbedo mid = estimate(float(node_mu(i + 0.5)), float(node_roughness(j + 0.5)), at_nodes, stream++);
            const auto middle = [&](const float (*v)[albedo_mu_nodes]) {
                return (v[j][i] + v[j][i + 1] + v[j + 1][i] + v[j + 1][i + 1]) / 4.0;
            };
            e.white = std::fmax(e.white, std::fabs(middle(t->white) - mid.white));
            for (int k = 0; k < albedo_eta_nodes; ++k)
                e.dielectric = std::fmax(e.dielectric, std::fabs(middle(t->dielectric[k]) - mid.dielectric[k]));
            const NodeAlbedo eta_mid = estimate(float(node_mu(i)), float(node_roughness(j)), between_nodes, stream++);
            for (int k = 0; k + 1 < albedo_eta_nodes; ++k)
                e.eta = std::fmax(e.eta, std::fabs((t->dielectric[k][j][i] + t->dielectric[k + 1][j][i]) / 2.0 -
                                                   eta_mid.dielectric[k]));
        }
    std::fprintf(stderr, "vek_light_tables: largest interpolation error (GGX, dielectric, between eta nodes)\n");
    const char *band_names[] = {"mu < 0.03", "0.03 <= mu < 0.3", "0.3 <= mu"};
    for (int b = 0; b < 3; ++b)
        std::fprintf(stderr, "  %-17s %.1e %.1e %.1e\n", band_names[b], bands[b].white, bands[b].dielectric,
                     bands[b].eta);

    // Written beside the target and renamed over it: never a half-written table.
    const std::string partial = std::string(path) + ".partial";
    std::FILE *out = std::fopen(partial.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "vek_light_tables: cannot write %s\n", path);
        return 1;
    }
    const auto row = [&](const float *v, int n) {
        std::fputs("{", out);
        for (int i = 0; i < n; ++i) std::fprintf(out, "%s%.6g", i ? (i % 8 ? ", " : ",\n ") : "", v[i]);
        std::fputs("}", out);
    };
    std::fputs("// Written by vek_light_tables (light/make_albedo_tables.cpp); do not edit.\n", out);
    const auto grid = [&](const float (*v)[albedo_mu_nodes]) {
        std::fputs("{\n", out);
        for (int j = 0; j < albedo_roughness_nodes; ++j) {
            row(v[j], albedo_mu_nodes);
            std::fputs(",\n", out);
        }
        std::fputs("}", out);
    };
    std::fputs("// white\n", out);
    grid(t->white);
    std::fputs(",\n// schlick\n", out);
    grid(t->schlick);
    std::fputs(",\n// white_average\n", out);
    row(t->white_average, albedo_roughness_nodes);
    std::fputs(",\n// schlick_average\n", out);
    row(t->schlick_average, albedo_roughness_nodes);
    std::fputs(",\n// dielectric\n{\n", out);
    for (int k = 0; k < albedo_eta_nodes; ++k) {
        std::fprintf(out, "// eta = %.7g\n", albedo_node_eta(k));
        grid(t->dielectric[k]);
        std::fputs(",\n", out);
    }
    std::fputs("},\n// dielectric_average\n{\n", out);
    for (int k = 0; k < albedo_eta_nodes; ++k) {
        row(t->dielectric_average[k], albedo_roughness_nodes);
        std::fputs(",\n", out);
    }
    std::fputs("}\n", out);
    const bool write_failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0 || write_failed || std::rename(partial.c_str(), path) != 0) {
        std::remove(partial.c_str());
        std::fprintf(stderr, "vek_light_tables: cannot write %s\n", path);
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace vek::light

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vek_light_tables OUTPUT (light/albedo_tables.inc)\n");
        return 2;
    }
    return vek::light::run(argv[1]);
}
