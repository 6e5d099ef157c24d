#include "shaders/grid_multiout/grid_multiout.h"

#include <cstring>

#include "host/eval.h"
#include "host/export.h"
#include "host/state.h"
#include "shaders/grid_multiout/pattern_space.h"
#include "shaders/grid_multiout/patterns.h"

using namespace vek;
using namespace vek::grid;

namespace {

// The unconditional evaluations, then the groups' inputs, in their order, into
// the call's own copy of the block. Only run when the shader record says a
// parameter may be connected; the point is copied once cell_size is known,
// before any other shader can run.
void evaluate_connected(miState *state, const Params *params, Params &own, miVector &point) {
    own.cell_size = eval(state, &params->cell_size);
    point = state_point(state);
    own.line_width = eval(state, &params->line_width);
    own.softness = eval(state, &params->softness);
    own.input_coordinate = eval(state, &params->input_coordinate);
    own.pattern_color = eval(state, &params->pattern_color);
    own.background_color = eval(state, &params->background_color);
    own.bias = eval(state, &params->bias);
    own.gain = eval(state, &params->gain);
    own.output_scale = eval(state, &params->output_scale);
    own.pattern = eval(state, &params->pattern);
    own.texture_space = eval(state, &params->texture_space);
    own.scale_mode = eval(state, &params->scale_mode);
    own.rotate_mode = eval(state, &params->rotate_mode);
    own.offset_mode = eval(state, &params->offset_mode);
    own.coordinate_source = eval(state, &params->coordinate_source);
    own.fold = eval(state, &params->fold);
    own.invert = eval(state, &params->invert);
    own.mirror_x = eval(state, &params->mirror_x);
    own.mirror_y = eval(state, &params->mirror_y);
    own.mirror_z = eval(state, &params->mirror_z);
    own.distort = eval(state, &params->distort);
    // The groups' inputs, scale then rotate then offset, as far as each mode reads them.
    evaluate_group(state, own.scale_mode, &params->scale_vector, &params->scale_x, &params->scale_y,
                   &params->scale_z, own.scale_vector, own.scale_x, own.scale_y, own.scale_z);
    evaluate_group(state, own.rotate_mode, &params->rotate_vector, &params->rotate_x, &params->rotate_y,
                   &params->rotate_z, own.rotate_vector, own.rotate_x, own.rotate_y, own.rotate_z);
    evaluate_group(state, own.offset_mode, &params->offset_vector, &params->offset_x, &params->offset_y,
                   &params->offset_z, own.offset_vector, own.offset_x, own.offset_y, own.offset_z);
}

// From the turned point to the pattern value for one kind: mirror, scale and
// offset, the kind's distortion, its pattern. Written out once per kind, so each
// kind's maths is one straight run of code and an axis it never reads is not
// worked out.
template <Distortion Form, double (*Pattern)(const Coords &, const PatternSizes &)>
[[gnu::flatten]] inline double kind_value(miState *state, const Params *params, const Params &own,
                                          const miVector &p) {
    const Mirrors mirror = {own.mirror_x != 0, own.mirror_y != 0, own.mirror_z != 0};
    Coords c;
    if (!mirror.x && !mirror.y && !mirror.z && component_mode(own.scale_mode) == ComponentMode::neutral &&
        component_mode(own.offset_mode) == ComponentMode::neutral) {
        // Nothing mirrored, scaled or offset: the coordinates are the point's
        // own (a scale of 1 and an offset of +0 leave every value as it is).
        c = {p.x, p.y, p.z};
    } else {
        c = pattern_coordinates(p, mirror,
                                group_value(own.scale_mode, own.scale_vector, own.scale_x, own.scale_y, own.scale_z,
                                            scale_neutral),
                                group_value(own.offset_mode, own.offset_vector, own.offset_x, own.offset_y,
                                            own.offset_z, offset_neutral));
    }
    if (own.distort != 0) {
        // After the host's calls: the shader record is read afresh.
        const miScalar amount = eval(state, &params->distort_amount);
        const miInteger fade = eval(state, &params->distort_fade);
        distort(Form, c, fade, static_cast<double>(amount));
    }
    return Pattern(c, {own.cell_size, own.line_width, own.softness});
}

}  // namespace

extern "C" VEK_EXPORT miBoolean Vek_Grid_MultiOut(Result *result, miState *state, Params *params) {
    // The call works on its own copy of the block, taken before any host call.
    // When the shader record says nothing is evaluated through the host, every
    // value before the distortion's is the stored one and the copy is all there
    // is to it; otherwise the parameters are evaluated in their order into it,
    // so that connected shaders run on every call whatever the pattern kind or
    // the point source reads.
    Params own;
    std::memcpy(&own, params, sizeof own);
    miVector point;
    if (state_shader(state)->eval_flag == 1) evaluate_connected(state, params, own, point);
    else point = state_point(state);

    // The point in pattern space: the host's point and matrix functions run
    // only now, after every evaluation of the groups.
    const miVector from_source =
        source_point(state, coordinate_source(own.coordinate_source), point, own.input_coordinate, own.texture_space);
    const miVector p = rotated(from_source, group_value(own.rotate_mode, own.rotate_vector, own.rotate_x, own.rotate_y,
                                                        own.rotate_z, rotate_neutral));

    // Pattern value; an unknown kind is 0 and reads no distortion setting.
    double v = 0.0;
    switch (own.pattern) {
#define VEK_GRID_KIND_CASE(number, name, form, function)                         \
    case number:                                                                 \
        v = kind_value<Distortion::form, &grid::function>(state, params, own, p); \
        break;
        VEK_GRID_PATTERN_KINDS(VEK_GRID_KIND_CASE)
#undef VEK_GRID_KIND_CASE
        default: break;
    }

    *result = outputs(shaped(v, own.bias, own.gain, own.fold != 0, own.invert != 0), own.pattern_color,
                      own.background_color, own.output_scale);
    return miTRUE;
}
