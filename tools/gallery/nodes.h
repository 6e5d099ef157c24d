// The gallery's building blocks: shader nodes and networks as the files hold
// them, drawn from the shaders' own lists of kinds, modes and measures, shared
// by the pictures on the swatch and those on geometry.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "shaders/distance/measures.h"
#include "shaders/grid_multiout/lattice.h"
#include "shaders/grid_multiout/pattern_space.h"
#include "shaders/grid_multiout/patterns.h"
#include "shaders/mixer/mixer.h"

namespace vek::gallery {

using json = nlohmann::ordered_json;

constexpr const char *grid_shader = "Vek_Grid_MultiOut";
constexpr const char *mixer_shader = "Vek_Mixer";
constexpr const char *distance_shader = "Vek_Distance";
constexpr const char *replace_alpha_shader = "Vek_Replace_Alpha";

// The grid's pattern kinds, from the shader's own list.
struct PatternKind {
    int value;
    const char *name;
    bool solid;  // reads w: shown on a tilted slice so the third axis shows
};
constexpr PatternKind pattern_kinds[] = {
#define VEK_GALLERY_KIND(number, name, form, function) \
    {number, #name, grid::Distortion::form == grid::Distortion::solid},
    VEK_GRID_PATTERN_KINDS(VEK_GALLERY_KIND)
#undef VEK_GALLERY_KIND
};
static_assert(sizeof pattern_kinds / sizeof pattern_kinds[0] == grid::pattern_kind_count, "every grid kind shown");

// Kind numbers by name, for the networks that use one kind.
namespace kind {
enum : int {
#define VEK_GALLERY_KIND_NUMBER(number, name, form, function) name = number,
    VEK_GRID_PATTERN_KINDS(VEK_GALLERY_KIND_NUMBER)
#undef VEK_GALLERY_KIND_NUMBER
};
}  // namespace kind

// A distance mode: a measure of the offset in a frame.
inline int distance_mode(distance::Frame frame, distance::Measure measure) {
    return distance::first_mode + static_cast<int>(frame) * distance::measure_count + static_cast<int>(measure);
}

inline json vec3(double x, double y, double z) { return json::array({x, y, z}); }
inline json rgba(double r, double g, double b, double a = 1.0) { return json::array({r, g, b, a}); }

// A grid node in object space; `solid` tilts the pattern by the rotate group
// so a slice of a solid kind shows its third axis.
json grid_node(int pattern, bool solid, bool distort, json pattern_color, json background_color, double cell = 0.25,
               double line = 0.2, double soft = 0.06);

// A network document; `instances` for the distance shader's references.
json network(json nodes, const std::string &output, json instances = json::object());

// The two patterns the mixer pictures lay over each other.
json top_stripes();
json base_checker();

// Stripes over the checker, `amount` a number or a connection ("=dist").
json mixer_node(int mode, bool hsv, json amount = 1.0);

// The distance to the instance `reference`, remapped from [min_d, max_d] to 0..1.
json distance_node(int mode, double min_d, double max_d, bool invert = false, const std::string &reference = "ref");

// Replace-alpha over the node "mix".
json replace_alpha_node(json params);

// The replace-alpha pictures' input: a red grid over the checker, overlaid.
json alpha_input_nodes();

}  // namespace vek::gallery
