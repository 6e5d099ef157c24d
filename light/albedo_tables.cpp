// Lookups into the albedo tables (see albedo_tables.h); the numbers are in
// albedo_tables.inc.
#include "light/albedo_tables.h"

#include <algorithm>
#include <cmath>

#include "light/fresnel.h"

namespace vek::light {
namespace {

constexpr AlbedoTables tables = {
#include "light/albedo_tables.inc"
};

// Where x in [0, 1] falls between nodes: the lower node and the weight of the upper one.
struct Cell {
    int i;
    float t;
};

Cell cell(float x, int nodes) {
    x = x > 0 ? (x < 1 ? x : 1) : 0;
    const float f = x * (nodes - 1);
    const int i = std::min(static_cast<int>(f), nodes - 2);
    return {i, f - i};
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

float bilinear(const float (*t)[albedo_mu_nodes], Cell r, Cell m) {
    return lerp(lerp(t[r.i][m.i], t[r.i][m.i + 1], m.t), lerp(t[r.i + 1][m.i], t[r.i + 1][m.i + 1], m.t), r.t);
}

float linear(const float *t, Cell r) { return lerp(t[r.i], t[r.i + 1], r.t); }

float amplitude(float eta) { return (eta - 1) / (eta + 1); }

// Below min_table_eta the table's first node, scaled (see tabulated_fresnel).
struct EtaCell {
    Cell cell;
    float scale;
};

EtaCell eta_cell(float eta) {
    const float lo = amplitude(min_table_eta), hi = amplitude(max_table_eta);
    if (!(eta > min_table_eta)) {
        const float scale = eta > 1 ? dielectric_f0(eta) / dielectric_f0(min_table_eta) : 0;
        return {{0, 0}, scale};
    }
    return {cell((amplitude(std::fmin(eta, max_table_eta)) - lo) / (hi - lo), albedo_eta_nodes), 1};
}

Cell mu_cell(float mu) { return cell(std::sqrt(mu > 0 ? mu : 0), albedo_mu_nodes); }

}  // namespace

const AlbedoTables &albedo_tables() { return tables; }

GgxAlbedo ggx_albedo(float mu, float roughness) {
    const Cell m = mu_cell(mu), r = cell(roughness, albedo_roughness_nodes);
    return {bilinear(tables.white, r, m), bilinear(tables.schlick, r, m)};
}

GgxAlbedo ggx_average_albedo(float roughness) {
    const Cell r = cell(roughness, albedo_roughness_nodes);
    return {linear(tables.white_average, r), linear(tables.schlick_average, r)};
}

float tabulated_fresnel(float cos_d, float eta) {
    if (eta > min_table_eta) return fresnel_dielectric(cos_d, std::fmin(eta, max_table_eta));
    return fresnel_dielectric(cos_d, min_table_eta) * eta_cell(eta).scale;
}

float dielectric_albedo(float mu, float roughness, float eta) {
    const Cell m = mu_cell(mu), r = cell(roughness, albedo_roughness_nodes);
    const EtaCell e = eta_cell(eta);
    const int k = e.cell.i;
    return e.scale * lerp(bilinear(tables.dielectric[k], r, m), bilinear(tables.dielectric[k + 1], r, m), e.cell.t);
}

float dielectric_average_albedo(float roughness, float eta) {
    const Cell r = cell(roughness, albedo_roughness_nodes);
    const EtaCell e = eta_cell(eta);
    const int k = e.cell.i;
    return e.scale * lerp(linear(tables.dielectric_average[k], r), linear(tables.dielectric_average[k + 1], r), e.cell.t);
}

double albedo_node_mu(int i) {
    const double s = double(i) / (albedo_mu_nodes - 1);
    return s * s;
}

// With mu = s^2, 2 * integral of E mu dmu = 4 * integral of E(s) s^3 ds; on a
// piece [a, b] of s (width h) E is ea (b - s) / h + eb (s - a) / h, and
// integral of (b - s) s^3 = b (b^4 - a^4) / 4 - (b^5 - a^5) / 5,
// integral of (s - a) s^3 = (b^5 - a^5) / 5 - a (b^4 - a^4) / 4.
double average_of_nodes(const float *values) {
    const double h = 1.0 / (albedo_mu_nodes - 1);
    double sum = 0;
    for (int i = 0; i + 1 < albedo_mu_nodes; ++i) {
        const double a = i * h, b = (i + 1) * h;
        const double d4 = (b * b * b * b - a * a * a * a) / 4, d5 = (b * b * b * b * b - a * a * a * a * a) / 5;
        sum += (values[i] * (b * d4 - d5) + values[i + 1] * (d5 - a * d4)) / h;
    }
    return 4 * sum;
}

float albedo_node_eta(double k) {
    const double lo = amplitude(min_table_eta), hi = amplitude(max_table_eta);
    const double a = lo + (hi - lo) * k / (albedo_eta_nodes - 1);
    return float((1 + a) / (1 - a));
}

}  // namespace vek::light
