// The prose of the shader reference, written from the shaders' maths, and the
// values each parameter's pictures sweep.
#include "tools/docs/shader_notes.h"

#include <cstring>

namespace vek::docs {

namespace {

// The grid pictures: a warm pattern over a deep background in texture space,
// the swatch's own u and v from 0 to 1.
constexpr const char *grid_network = R"({
  "nodes": { "shown": { "shader": "Vek_Grid_MultiOut",
    "params": { "pattern_color": [0.95, 0.75, 0.2, 1], "background_color": [0.1, 0.15, 0.35, 1] } } },
  "output": "shown.color"
})";

// The pattern in object space, the swatch's object placed so that its origin
// lies at the swatch's centre: what mirroring and the point sources need.
constexpr const char *centred_object = R"({ "object": { "translate": [0.5, 0.5, 0] } })";

// Four lattice cells across the swatch, so that the distortion shows.
constexpr const char *distortion_setup =
    R"({ "scale_mode": 2, "scale_vector": [0.25, 0.25, 0.25], "cell_size": [1, 1, 1], "line_width": [0.15, 0.15, 0.15],
         "distort": true })";

// Orange stripes with a see-through background over a blue and white checker.
constexpr const char *mixer_network = R"({
  "nodes": {
    "top": { "shader": "Vek_Grid_MultiOut", "params": { "pattern": 0, "cell_size": [0.2, 0.2, 0.2],
      "line_width": [0.09, 0.09, 0.09], "softness": [0.05, 0.05, 0.05],
      "pattern_color": [0.95, 0.55, 0.1, 1], "background_color": [0.2, 0.7, 0.9, 0.25] } },
    "base": { "shader": "Vek_Grid_MultiOut", "params": { "pattern": 6, "line_width": [0.125, 0.125, 0.125],
      "pattern_color": [0.15, 0.2, 0.6, 1], "background_color": [0.85, 0.85, 0.8, 0.5] } },
    "shown": { "shader": "Vek_Mixer", "params": { "color1": "=top.color", "color2": "=base.color" } }
  },
  "output": "shown"
})";

// A reference instance at the swatch's centre, turned by 30 degrees and
// stretched along its x axis, so that the three frames differ; the gradient
// runs from 0 at the centre to 1 at half the swatch's width.
constexpr const char *distance_network = R"({
  "instances": { "ref": { "translate": [0.5, 0.5, 0], "rotate": [0, 0, 30], "scale": [2, 1, 1] } },
  "object": { "scale": [0.5, 0.5, 0.5] },
  "nodes": { "shown": { "shader": "Vek_Distance",
    "params": { "references": ["ref"], "remap": true, "min_distance": 0, "max_distance": 0.5 } } },
  "output": "shown"
})";

// A grid whose background is nearly see-through, so that alpha shows.
constexpr const char *replace_alpha_network = R"({
  "nodes": {
    "colors": { "shader": "Vek_Grid_MultiOut", "params": { "pattern": 8, "cell_size": [0.25, 0.25, 0.25],
      "pattern_color": [0.95, 0.3, 0.2, 1], "background_color": [0.95, 0.9, 0.3, 0.1] } },
    "shown": { "shader": "Vek_Replace_Alpha", "params": { "input_color": "=colors.color", "alpha": 0.6 } }
  },
  "output": "shown"
})";

// Five evenly spaced values strictly inside 0 and 1, used for bias and gain sweeps. The ends are
// left out because, as the notes below say, a bias or gain of exactly 0 or 1 turns some values
// NaN. The middle picture, 0.5, changes nothing.
constexpr const char *unit_ramp = "[0.1, 0.3, 0.5, 0.7, 0.9]";
// The two-picture sweep for booleans: off first, then on.
constexpr const char *off_on = "[false, true]";

// Each ShaderNotes is filled in by position: shader name, the Markdown summary, the outputs as
// name and text pairs, the parameter notes, the list of edge cases, the network the pictures start
// from, the output shown, the view, and a closing JSON text of parameters. Per pages.h,
// shader_page throws when a parameter of the declaration has no note here or a note names no
// parameter. So adding or renaming a shader parameter means changing its entry too.
std::vector<ShaderNotes> make_notes() {
    // Filled in the order the shaders appear below, and returned in that order.
    std::vector<ShaderNotes> all;

    // A parameter note gives its name, its range text and its Markdown text. Where pictures are
    // wanted, these are followed by a JSON array of the values swept, a JSON merge patch for the
    // shown node's other parameters, a scene patch for the whole document, the output and the
    // view. Vectors are written as three components (u, v, w) and colours as four. The mirror
    // entries pass centred_object, so that mirroring about 0 happens at the swatch's centre. Links
    // such as #pattern-kinds only resolve if the page has a heading whose anchor_of gives that
    // text, for example "Pattern kinds" becoming "pattern-kinds".
    all.push_back(ShaderNotes{
        "Vek_Grid_MultiOut",
        "A procedural pattern shader: fourteen kinds of pattern (stripes, crossings, grids, lattices, a weave, "
        "bricks, waves, checkers, random and jittered cells) worked out in a pattern space that can be scaled, "
        "turned, offset, mirrored and distorted by noise. The pattern gives a value, mostly between 0 and 1, which "
        "bias, gain, fold and invert shape; the value then blends the background colour (at 0) into the pattern "
        "colour (at 1). Four outputs at once, so one instance can drive a colour and, through `value`, any number "
        "of other parameters.\n\n"
        "How a point becomes the pattern: the point is taken from the coordinate source, turned by the rotate "
        "group, mirrored, divided by the scale group, moved back by the offset group (so the offset is in pattern "
        "units), displaced by the distortion, and only then measured against the cell size.",
        {{"color", "`background_color` where the value is 0, `pattern_color` where it is 1, blended linearly "
                   "between (and beyond: values outside 0..1 extrapolate), all four channels alike."},
         {"alpha", "The alpha of `color` again, as a number of its own to connect."},
         {"scaled_value", "The value times `output_scale`."},
         {"value", "The shaped pattern value."}},
        {
            {"pattern", "0 to 13", "Which pattern to draw: see [Pattern kinds](#pattern-kinds)."},
            {"cell_size", "above 0",
             "The size of one cell along u, v and w (the vector's x, y, z): the spacing of lines and threads, the "
             "size of a brick without its joint, of a checker square, of a random cell, half the period of the "
             "waves.",
             "[[0.125, 0.125, 0.125], [0.2, 0.2, 0.2], [0.25, 0.25, 0.25], [0.5, 0.5, 0.5], [0.25, 0.5, 0.25]]"},
            {"line_width", "0 to cell_size",
             "The width of the lines, per axis. Line patterns and the weave limit it to the cell size (a line as "
             "wide as its cell fills it); for bricks it is the mortar joint, added to the cell size; for checkers "
             "each period of two cells is off for twice this width, so half the cell size gives even squares. "
             "Waves and cells ignore it.",
             "[[0.01, 0.01, 0.01], [0.03, 0.03, 0.03], [0.05, 0.05, 0.05], [0.1, 0.1, 0.1], [0.03, 0.12, 0.03]]"},
            {"softness", "0 to line_width",
             "The width of the soft edge of lines, threads, joints and checker squares, per axis, never more than "
             "the line width; 0 gives hard edges. The edge is a smooth S-curve.",
             "[[0, 0, 0], [0.01, 0.01, 0.01], [0.02, 0.02, 0.02], [0.04, 0.04, 0.04], [0.06, 0.06, 0.06]]",
             R"({ "line_width": [0.12, 0.12, 0.12] })"},
            {"fold", "",
             "Folds the value about 0.5: |value - 0.5| × 2, so a ramp from 0 to 1 becomes 1, down to 0 in the "
             "middle, and back up to 1. Applied after bias and gain.",
             off_on, R"({ "pattern": 5 })"},
            {"bias", "between 0 and 1",
             "Schlick's bias of the value: value / ((1/bias - 2) × (1 - value) + 1). 0.5 changes nothing; lower "
             "pushes the values between 0 and 1 down, higher pushes them up. 0 and 1 stay where they are, so a "
             "hard-edged pattern only changes along its soft edges.",
             unit_ramp, R"({ "pattern": 5 })"},
            {"gain", "between 0 and 1",
             "Schlick's gain, after the bias: 0.5 changes nothing, lower values steepen the middle of the "
             "transition (more contrast), higher values flatten it.",
             unit_ramp, R"({ "pattern": 5 })"},
            {"invert", "", "Turns the value into 1 - value, after bias, gain and fold.", off_on},
            {"mirror_x", "",
             "Mirrors the pattern across the plane x = 0 of the turned point (the coordinate's absolute value), "
             "before the scale and the offset.",
             off_on, R"({ "coordinate_source": 0, "pattern": 8, "cell_size": [0.125, 0.125, 0.125] })", centred_object},
            {"mirror_y", "", "The same across y = 0.", off_on,
             R"({ "coordinate_source": 0, "pattern": 8, "cell_size": [0.125, 0.125, 0.125] })", centred_object},
            {"mirror_z", "", "The same across z = 0; shows on the solid kinds and on a turned pattern space.",
             off_on,
             R"({ "coordinate_source": 0, "pattern": 9, "cell_size": [0.125, 0.125, 0.125], "rotate_mode": 2,
                  "rotate_vector": [50, 30, 0] })",
             centred_object},
            {"pattern_color", "", "The colour where the value is 1 (lines, joints, the on squares).",
             "[[1, 1, 1, 1], [0.95, 0.75, 0.2, 1], [0.8, 0.2, 0.1, 1], [0.2, 0.6, 0.3, 1], [0.6, 0.6, 0.9, 1]]"},
            {"background_color", "", "The colour where the value is 0.",
             "[[0, 0, 0, 1], [0.1, 0.15, 0.35, 1], [0.35, 0.1, 0.1, 1], [0.1, 0.3, 0.15, 1], [0.8, 0.8, 0.8, 1]]"},
            {"output_scale", "", "Multiplies the value into `scaled_value`; the other outputs do not see it.",
             "[0, 0.25, 0.5, 0.75, 1]", R"({ "pattern": 5 })", "", "shown.scaled_value", View::grey, true},
            {"texture_space", "0 to the last texture space",
             "Which texture space (entry of the surface's list of texture coordinates) gives the point when "
             "`coordinate_source` is 2. An entry the surface does not have gives the origin, so the whole "
             "pattern shows a single value."},
            {"coordinate_source", "0 to 3",
             "Where the point comes from: see [Coordinate sources](#coordinate-sources). The pictures show the "
             "square from (-1, -1) to (1, 1) of the plane, whose texture coordinates run from 0 to 1, with the "
             "object's origin at (0.3, 0.3) and `input_coordinate` fixed, so source 1 shows one value.",
             "[0, 1, 2, 3]", R"({ "input_coordinate": [0.1, 0.1, 0] })",
             R"({ "object": { "translate": [0.3, 0.3, 0] }, "swatch": { "rect": [-1, -1, 1, 1] } })"},
            {"input_coordinate", "",
             "The point itself, when `coordinate_source` is 1: connect a shader here to feed the pattern any "
             "coordinates you make."},
            {"reserved", "", "Kept for the layout of the parameter block; the shader never reads it."},
            {"scale_vector", "",
             "The scale group's vector: the pattern space is divided by the group's result, so 2 makes the pattern "
             "twice as large along that axis. How the vector and `scale_x`, `scale_y`, `scale_z` combine is "
             "`scale_mode`'s choice; the pictures use mode 2 (the vector alone).",
             "[[0.5, 0.5, 1], [1, 1, 1], [2, 2, 1], [2, 1, 1], [1, 2, 1]]", R"({ "scale_mode": 2 })"},
            {"scale_x", "", "The scale group's x component (the pictures use mode 1, the components alone).",
             "[0.5, 1, 1.5, 2, 3]", R"({ "scale_mode": 1 })"},
            {"scale_y", "", "The scale group's y component.", "[0.5, 1, 1.5, 2, 3]", R"({ "scale_mode": 1 })"},
            {"scale_z", "", "The scale group's z component; shows on the solid kinds on a turned pattern space."},
            {"scale_mode", "0 to 6",
             "How the scale group combines its vector V and its components s: see "
             "[Component modes](#component-modes). 0, the default, scales by 1 whatever the inputs say. The "
             "pictures set V = (2, 1, 1) and s = (1, 2, 1) on random cells, which show a mirrored "
             "space.",
             "[0, 1, 2, 3, 4, 5, 6]",
             R"({ "pattern": 8, "scale_vector": [2, 1, 1], "scale_x": 1, "scale_y": 2, "scale_z": 1 })"},
            {"rotate_vector", "degrees",
             "The rotate group's vector: angles in degrees about x, then y, then z, turning the point about the "
             "origin of its source before anything else. The pictures use mode 2 (the vector alone).",
             "[[0, 0, 0], [0, 0, 15], [0, 0, 30], [0, 0, 45], [30, 40, 0]]", R"({ "rotate_mode": 2 })"},
            {"rotate_x", "degrees", "The rotate group's angle about x (the pictures use mode 1).",
             "[0, 30, 45, 60, 75]", R"({ "rotate_mode": 1 })"},
            {"rotate_y", "degrees", "The rotate group's angle about y.", "[0, 30, 45, 60, 75]",
             R"({ "rotate_mode": 1 })"},
            {"rotate_z", "degrees", "The rotate group's angle about z.", "[0, 15, 30, 45, 60]",
             R"({ "rotate_mode": 1 })"},
            {"rotate_mode", "0 to 6",
             "How the rotate group combines its vector and its components: see "
             "[Component modes](#component-modes). 0 turns nothing. The pictures set V = (0, 0, 30) and "
             "s = (0, 0, 15).",
             "[0, 1, 2, 3, 4, 5, 6]",
             R"({ "rotate_vector": [0, 0, 30], "rotate_x": 0, "rotate_y": 0, "rotate_z": 15 })"},
            {"offset_vector", "",
             "The offset group's vector, subtracted from the pattern coordinates after the scale, so it is "
             "measured in pattern units (an offset of one cell size moves the pattern by one cell whatever the "
             "scale). The pictures use mode 2.",
             "[[0, 0, 0], [0.05, 0, 0], [0.1, 0, 0], [0.1, 0.1, 0], [0.125, 0.125, 0]]", R"({ "offset_mode": 2 })"},
            {"offset_x", "", "The offset group's x component (the pictures use mode 1).",
             "[0, 0.03, 0.06, 0.09, 0.125]", R"({ "offset_mode": 1 })"},
            {"offset_y", "", "The offset group's y component.", "[0, 0.03, 0.06, 0.09, 0.125]",
             R"({ "offset_mode": 1 })"},
            {"offset_z", "", "The offset group's z component; shows on the solid kinds on a turned pattern space."},
            {"offset_mode", "0 to 6",
             "How the offset group combines its vector and its components: see "
             "[Component modes](#component-modes). 0 moves nothing. The pictures set V = (0.1, 0, 0) and "
             "s = (0, 0.1, 0).",
             "[0, 1, 2, 3, 4, 5, 6]",
             R"({ "offset_vector": [0.1, 0, 0], "offset_x": 0, "offset_y": 0.1, "offset_z": 0 })"},
            {"distort", "",
             "Displaces the pattern coordinates by lattice value noise before the pattern is drawn: u and v for "
             "the flat kinds, u, v and w for the solid ones. The noise has one lattice point per unit of pattern "
             "space, whatever the cell size; the pictures scale the space so that four lattice cells lie across.",
             off_on, distortion_setup},
            {"distort_amount", "0 and up",
             "How far the noise moves a coordinate: between -amount/2 and +amount/2. 0 moves nothing.",
             "[0, 0.25, 0.5, 1, 2]", distortion_setup},
            {"distort_fade", "1, 2 or any other",
             "The curve between lattice points: see [Distortion fades](#distortion-fades). Linear shows the "
             "lattice's creases.",
             "[0, 1, 2]",
             R"({ "scale_mode": 2, "scale_vector": [0.25, 0.25, 0.25], "cell_size": [1, 1, 1],
                  "line_width": [0.15, 0.15, 0.15], "distort": true, "distort_amount": 1.5 })"},
        },
        {
            "A pattern number outside 0 to 13 gives the value 0 everywhere: the background colour, with none of "
            "the distortion settings read.",
            "Nothing is clamped: bias, gain and an `output_scale` may push values below 0 or above 1, and the "
            "colour then extrapolates beyond the two colours.",
            "A cell size of 0 along an axis: stripes, grids and lattices see the whole axis as line (value 1) and "
            "bricks become all mortar; crossings, the weave and the checkers lose that axis and follow the others "
            "alone; random and jittered cells see one cell along it; waves give NaN (not a number).",
            "NaN in any setting that enters the arithmetic (a size, a colour, bias or gain, a scale) comes out in "
            "the outputs as NaN or as whatever the comparison with it gives; the shader never stops on it. A "
            "bias or gain of exactly 0 or 1 turns some values NaN: bias 0 at the value 1, bias 1 at 0, gain 0 at "
            "0.5, gain 1 at 0 and 1.",
            "A scale component of 0 divides by zero: the pattern coordinates along that axis become infinite, and "
            "the pattern no longer varies along it (waves give NaN).",
            "A mode outside 0 to 6 in a component group counts as 0 (scale 1, no turn, no offset); a coordinate "
            "source outside 0 to 2 takes the point as the host gives it; a `texture_space` the surface has not "
            "got gives the origin.",
            "Inputs a group's mode does not read are not evaluated, so shaders connected to them do not run.",
        },
        grid_network,
        "shown.color",
        View::color,
        "{}",
    });

    // The mixer's pictures start from mixer_network, whose shown node takes both colours from the
    // two grid nodes through the "=top.color" and "=base.color" values. The sweeps therefore only
    // patch the mixer's own settings. The alpha_mode sweep lists all ten values 0 to 9, one per
    // entry of alpha_mode_notes, and shows them in the alpha view as grey. The colour divisor
    // bounds named here (0.001 and 0.999) differ from the alpha bounds in alpha_mode_notes (0.0001
    // and 0.9999); the two texts describe different settings and should be changed separately.
    all.push_back(ShaderNotes{
        "Vek_Mixer",
        "Lays a top colour over a base colour. The mixing mode decides how the two combine (31 modes: the plain "
        "`normal` and its two alpha weightings, and 28 formulas such as multiply, screen, overlay or the dodges "
        "and burns), `amount` weights the mix against the base, and the alpha mode decides the result's alpha. "
        "The formulas can work on red, green and blue or on hue, saturation and value.\n\n"
        "In the formulas below, t is a channel of the top colour and b the same channel of the base; every "
        "channel is mixed on its own, in double precision. The result is (mix - base) × weight + base, with the "
        "weight `amount` for the formulas.",
        {{"result", "The mixed colour with the alpha of `alpha_mode`."}},
        {
            {"color1", "", "The top colour, laid over the base; with `swap_colors` on, the base."},
            {"mix_mode", "0 to 28, 40, 41", "How the top combines with the base: see [Mixing modes](#mixing-modes)."},
            {"amount", "0 to 1",
             "The weight of the mix against the base: 0 gives the base, 1 the full mix, values between a linear "
             "blend and values beyond it an extrapolation. The pictures use mode 4, multiply.",
             "[0, 0.25, 0.5, 0.75, 1]", R"({ "mix_mode": 4 })"},
            {"color2", "", "The base colour; with `swap_colors` on, the top."},
            {"swap_colors", "", "Exchanges the two roles: `color2` becomes the top and `color1` the base. The "
                                "pictures use mode 2, subtract.",
             off_on, R"({ "mix_mode": 2 })"},
            {"reserved", "",
             "Kept for the layout of the parameter block; evaluated on every call (so a shader connected to it "
             "runs) but never read."},
            {"use_hsv", "",
             "Mixes in hue, saturation and value: both colours are turned into HSV, the formula is applied to "
             "hue, saturation and value as to three channels, the mix is turned back into RGB and weighted "
             "against the base's own RGB. Only the formula modes (1 to 28) mix in HSV. The pictures use mode 1, "
             "add.",
             off_on, R"({ "mix_mode": 1 })"},
            {"alpha_mode", "0 to 9",
             "Which alpha the result takes: see [Alpha modes](#alpha-modes). The pictures show the alpha as "
             "grey, for mode 4, multiply, at amount 0.75.",
             "[0, 1, 2, 3, 4, 5, 6, 7, 8, 9]", R"({ "mix_mode": 4, "amount": 0.75 })", "", "", View::alpha, true},
        },
        {
            "A mixing mode without a name of its own mixes as `normal`.",
            "An alpha mode outside 0 to 9 gives the alpha 0 for the formula modes and for 40 and 41, and blends "
            "the two alphas by `amount` for `normal`.",
            "When `amount` is 0 or below (or NaN) and the alpha mode is 0 to 5, nothing is mixed: the result is "
            "the base colour exactly as it came, with the alpha mode's alpha, and a shader connected to the top "
            "colour does not even run unless its alpha is wanted.",
            "The formulas that divide limit their divisor first (to 0.001 at least, or 1 - divisor to 0.999 at "
            "most, in the table's bounds), so finite colours never give an infinite mix; beyond that nothing is "
            "clamped, and colours outside 0..1 mix as they are (add and subtract readily leave that range).",
            "In HSV the hue wraps around and saturation and value are limited to 0..1 on the way back to RGB, "
            "except for an exact grey, which keeps its value as it is.",
            "NaN in a channel passes the bounds unchanged and comes out as NaN in that channel; NaN in `amount` "
            "gives NaN channels when the mix is computed.",
        },
        mixer_network,
        "shown",
        View::color,
        "{}",
    });

    // The pictures use distance_network and its instance "ref", shown as grey since the result is
    // one number. The closing parameters instead name "target", the locator instance that
    // shader_ball places beside the sphere; that name and the one in shader_ball must stay the
    // same. The remap entry sweeps off and on because every other picture relies on the network's
    // remap being on. mode and references carry no sweep, so they get no pictures.
    all.push_back(ShaderNotes{
        "Vek_Distance",
        "Measures where the shaded point lies relative to a reference instance: its distance from the "
        "reference's origin, its distance from one of the reference's axes, or one coordinate of the offset, "
        "absolute or signed. The measurement is taken in world space, in the reference's own space (so the "
        "reference's rotation and scale apply) or in the shaded object's space, and can be remapped into a "
        "0-to-1 gradient: use it to fade a look in near an object, to draw rings, or to blend two materials by "
        "height.",
        {{"result", "The measurement in scene units, or with `remap` on the gradient from 0 to 1."}},
        {
            {"mode", "1 to 30",
             "What is measured, and in which space: see [Distance modes](#distance-modes)."},
            {"references", "one instance",
             "The reference instance: element 0 of the array is the one measured from (from its origin, along "
             "its axes); further elements are not read."},
            {"remap", "",
             "Off: the measurement as it is. On: 0 at `min_distance` or nearer, 1 at `max_distance` or farther, "
             "linear between; then `invert`, `bias` and `gain`, in that order. The other pictures have it on.",
             off_on},
            {"min_distance", "", "Where the gradient starts (0).", "[0, 0.1, 0.2, 0.3, 0.4]",
             R"({ "max_distance": 0.5 })"},
            {"max_distance", "", "Where the gradient ends (1).", "[0.1, 0.2, 0.3, 0.5, 0.7]"},
            {"bias", "between 0 and 1",
             "Schlick's bias of the gradient, as in the grid shader: 0.5 changes nothing, lower darkens the middle, "
             "higher lightens it.",
             unit_ramp},
            {"gain", "between 0 and 1",
             "Schlick's gain of the gradient: 0.5 changes nothing, lower steepens the middle, higher flattens it.",
             unit_ramp},
            {"invert", "", "Turns the gradient into 1 - gradient, before bias and gain.", off_on},
            {"reserved", "",
             "Kept for the layout of the parameter block; evaluated with the remapping settings but never read."},
        },
        {
            "A mode outside 1 to 30 gives 0, and nothing else is read.",
            "Without a reference (an empty array), or with one the host cannot place, the measurement is 0; with "
            "`remap` on that 0 is remapped like any other.",
            "A range of zero width, or a reversed one (`min_distance` above `max_distance`), makes a hard step: 0 "
            "at `min_distance` or nearer, 1 beyond.",
            "Nothing is clamped outside the remapping: signed modes give negative numbers, and the raw "
            "measurement grows without bound.",
            "NaN in `min_distance` gives NaN wherever the measurement is below `max_distance`, NaN in "
            "`max_distance` wherever it is above `min_distance`. A `bias` or `gain` of exactly 0 or 1 turns some "
            "values of the gradient NaN: bias 0 at 1, bias 1 at 0, gain 0 at 0.5, gain 1 at 0 and 1.",
            "The remapping settings are evaluated only when `remap` is on, so shaders connected to them run only "
            "then.",
        },
        distance_network,
        "shown",
        View::grey,
        R"({ "references": ["target"], "max_distance": 0.6 })",
    });

    // The default view, color_on_checker, shades by the A channel. The set_opacity and opacity
    // entries switch to opacity_on_checker, which shades by the "opacity" channel, because they
    // act on the opacity handed to the host and not on alpha. The closing parameters set opacity
    // to "=colors.alpha", the grid node of replace_alpha_network. Its background alpha is 0.1, so
    // with set_opacity on the background lets nearly everything behind it through.
    all.push_back(ShaderNotes{
        "Vek_Replace_Alpha",
        "Gives a colour back with a new alpha: a fixed one, or the average of its red, green and blue. It can show "
        "the incoming alpha as grey (to see a matte), pass the colour through untouched, and hand the host an "
        "opacity for the sample, which makes the surface see-through: the way to cut holes into a surface with a "
        "pattern.\n\n"
        "The pictures show the result over a checkerboard by its alpha, or by the opacity it sets.",
        {{"result", "The colour with its new alpha; its alpha as grey with `alpha_as_rgb` on."}},
        {
            {"input_color", "", "The colour whose alpha is replaced."},
            {"alpha", "0 to 1", "The new alpha, unless `average_alpha` is on.", "[0, 0.25, 0.5, 0.75, 1]"},
            {"pass_through", "",
             "On: the input colour comes back exactly as it came, its alpha included, and no opacity is set, "
             "whatever the other settings say.",
             off_on, R"({ "alpha": 0.25 })"},
            {"alpha_as_rgb", "",
             "On: red, green and blue become the input's alpha, so the alpha shows as grey; the result's alpha is "
             "still the new one.",
             off_on, R"({ "alpha": 1 })"},
            {"average_alpha", "",
             "On: the new alpha is the average of the input's red, green and blue, (r + g + b) / 3, instead of "
             "`alpha`.",
             off_on},
            {"set_opacity", "",
             "On: also hands `opacity` to the host as the sample's opacity, in all four channels, so the surface "
             "lets that much of what lies behind it through. The pictures show the colour by that opacity.",
             off_on, R"({ "alpha": 1, "opacity": 0.25 })", "", "", View::opacity_on_checker, true},
            {"opacity", "0 to 1", "The opacity handed to the host when `set_opacity` is on: 0 is a hole, 1 solid.",
             "[0, 0.25, 0.5, 0.75, 1]", R"({ "alpha": 1, "set_opacity": true })", "", "", View::opacity_on_checker,
             true},
        },
        {
            "Every parameter is evaluated on every call, so shaders connected to any of them always run.",
            "`pass_through` wins over everything, `set_opacity` included.",
            "With `alpha_as_rgb` and `average_alpha` both on, the alpha is the average of the input's own red, "
            "green and blue, not of the grey.",
            "Nothing is clamped: an alpha or opacity outside 0..1 is handed on as it is, and NaN in a channel "
            "comes out as NaN (in the average, too).",
        },
        replace_alpha_network,
        "shown",
        View::color_on_checker,
        R"({ "alpha": 1, "set_opacity": true, "opacity": "=colors.alpha" })",
    });
    // Returned by value; shader_notes holds the one copy that lives on.
    return all;
}

}  // namespace

// Built on the first call and kept for the program's life. The initialisation of a function-local
// static is thread-safe in C++, so concurrent first calls still build it once. Pointers from
// notes_of and parameter_note point into this vector and stay valid because nothing changes it
// afterwards.
const std::vector<ShaderNotes> &shader_notes() {
    static const std::vector<ShaderNotes> notes = make_notes();
    return notes;
}

// Linear search by exact, case-sensitive name across the four entries; the first match is
// returned.
const ShaderNotes *notes_of(const std::string &shader) {
    for (const ShaderNotes &n : shader_notes())
        if (shader == n.shader) return &n;
    // A shader without notes gives nullptr, which a caller must check before dereferencing.
    return nullptr;
}

// The same search within one shader's parameter notes. If a name were listed twice, only the first
// entry would ever be found.
const ParameterNote *parameter_note(const ShaderNotes &notes, const std::string &parameter) {
    for (const ParameterNote &p : notes.parameters)
        if (parameter == p.name) return &p;
    // nullptr when the notes have no entry for the parameter, the case that pages.h says makes
    // shader_page throw.
    return nullptr;
}

// Fourteen entries, as many as the grid's pattern range "0 to 13" promises. note_text matches on
// these names, so a name changed here must also change wherever it is looked up.
const std::vector<NamedNote> &pattern_kind_notes() {
    // Static and built once on first use, like shader_notes, so pointers to its texts stay valid
    // for the program's life.
    static const std::vector<NamedNote> notes = {
        {"stripes", "Lines across u, repeating every cell along u."},
        {"crossings", "Only where a u line and a v line cross (the smaller of the two)."},
        {"grid", "Lines along both u and v (the larger of the two)."},
        {"lattice", "Lines along u, v and w: a solid grid of walls."},
        {"weave", "Threads along u and v passing over and under each other; the value is the thread's height."},
        {"waves", "Three cosines summed: 1 where every coordinate is an even multiple of its cell size, 0 where "
                  "every one is odd, smooth between."},
        {"checker", "Squares alternating along u and v."},
        {"checker_3d", "Cubes alternating along u, v and w."},
        {"random_cells", "One random value per cell of u and v, in steps of 1/256."},
        {"random_cells_3d", "One random value per cube of u, v and w."},
        {"bricks", "Rows of bricks with mortar joints (value 1), every other row shifted by half a brick."},
        {"bricks_3d", "Bricks with joints along w too; a shifted row moves along u and w."},
        {"jittered_cells", "One random value per cell, the columns and rows of irregular widths; the borders stay "
                           "straight."},
        {"jittered_cells_3d", "The same with irregular layers along w."},
    };
    return notes;
}

// Ten entries, as many as the mixer's alpha_mode range "0 to 9" and its ten-value sweep.
const std::vector<NamedNote> &alpha_mode_notes() {
    // Built once on first use; the texts are string literals, which note_text hands out as they
    // are.
    static const std::vector<NamedNote> notes = {
        {"alpha_zero", "0."},
        {"alpha_one", "1."},
        {"alpha_top", "The top colour's alpha."},
        {"alpha_base", "The base colour's alpha."},
        {"alpha_amount", "`amount` itself."},
        {"alpha_blend", "(top alpha - base alpha) × amount + base alpha."},
        {"alpha_by_mode", "The two alphas mixed like the colours: a formula mode's formula applied to them (its "
                          "divisors limited to 0.0001 and 0.9999), then blended with the base alpha by `amount`; "
                          "for `normal`, 40 and 41 blended by the mode's weight."},
        {"alpha_min", "The smaller of the two alphas."},
        {"alpha_max", "The larger of the two alphas."},
        {"alpha_sum", "top alpha + base alpha, which may exceed 1."},
    };
    return notes;
}

// Returns the text of the first note with that name, or nullptr when none matches. The pointer is
// to a string literal, so it stays valid independently of the vector it came from.
const char *note_text(const std::vector<NamedNote> &notes, const std::string &name) {
    for (const NamedNote &n : notes)
        if (name == n.name) return n.text;
    // nullptr for an unknown name; a caller must check it before use.
    return nullptr;
}

}  // namespace vek::docs
