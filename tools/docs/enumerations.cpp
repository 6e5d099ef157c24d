// The enumerations of the reference. Names, numbers and formulas come from the
// shaders' lists (the X-lists of their headers, stringised where a formula is
// wanted as text); the sentences about each entry from shader_notes.cpp.
#include "tools/docs/enumerations.h"

#include <cstdio>
#include <regex>
#include <stdexcept>

#include "shaders/distance/measures.h"
#include "shaders/grid_multiout/lattice.h"
#include "shaders/grid_multiout/pattern_space.h"
#include "shaders/grid_multiout/patterns.h"
#include "shaders/mixer/mixer.h"

namespace vek::docs {

using json = nlohmann::ordered_json;

namespace {

// %g drops trailing zeros, so 0.5 prints as 0.5 and 1.0 as 1. Very large or very small values
// switch to exponent form.
std::string number_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Wraps text in backticks so that Markdown shows it as code.
std::string code(const std::string &text) { return "`" + text + "`"; }

// The note of a listed name; a listed name without one is a fault of the notes.
std::string listed_note(const std::vector<NamedNote> &notes, const std::string &name, const char *list) {
    // A listed name without a note throws a logic_error naming the list and the name, so a table
    // is never built with a blank description.
    const char *text = note_text(notes, name);
    if (text == nullptr) throw std::logic_error(std::string("no note for ") + list + " \"" + name + "\"");
    return text;
}

// Index of the ':' that closes the '?' at `question`, both outside parentheses.
std::size_t matching_colon(const std::string &s, std::size_t question) {
    // depth counts parentheses. nested counts each '?' met outside them, and each such '?' claims
    // the next ':' before ours can. Searching "a ? b ? c : d : e" from the first '?': the inner
    // '?' raises nested to 1, the first ':' lowers it back, and the second ':' is returned.
    int depth = 0, nested = 0;
    for (std::size_t i = question + 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '(') ++depth;
        else if (c == ')') --depth;
        else if (depth == 0 && c == '?') ++nested;
        else if (depth == 0 && c == ':') {
            if (nested == 0) return i;
            --nested;
        }
    }
    // No matching ':' outside parentheses gives npos.
    return std::string::npos;
}

// Strips spaces only, not tabs, which is enough after plain_formula collapses whitespace; an
// all-space string becomes empty.
std::string trimmed(const std::string &s) {
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Finds the first '?' outside parentheses and rewrites "cond ? a : b" as "a if cond, otherwise b".
// Each part is rewritten recursively, so a ternary in a branch is expanded too, while one inside
// parentheses is left as written.
std::string plain_expression(const std::string &s) {
    int depth = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '(') ++depth;
        else if (s[i] == ')') --depth;
        else if (depth == 0 && s[i] == '?') {
            const std::size_t colon = matching_colon(s, i);
            // A '?' without its ':' ends the search, and the text goes on to the plain rewrites
            // unchanged.
            if (colon == std::string::npos) break;
            return plain_expression(trimmed(s.substr(i + 1, colon - i - 1))) + " if " +
                   plain_expression(trimmed(s.substr(0, i))) + ", otherwise " +
                   plain_expression(trimmed(s.substr(colon + 1)));
        }
    }
    std::string out = s;
    // Compiled once: the reference and the look-dev server's catalogue turn many formulas.
    static const std::regex squared(R"(\b([a-z]) \* \1\b)"), bracketed_square(R"(\(([a-z]²)\))"), times(R"( \* )");
    // The order matters: squares first, then their brackets, then the remaining * signs. "(t * t)
    // / (1 - b)" becomes "(t²) / (1 - b)", then "t² / (1 - b)".
    out = std::regex_replace(out, squared, "$1²");
    out = std::regex_replace(out, bracketed_square, "$1");
    out = std::regex_replace(out, times, " × ");
    return out;
}

// ---- The grid ---------------------------------------------------------------

struct Kind {
    int number;
    const char *name;
    bool solid;
};
// One entry per pattern kind from the grid's X-list: its number, its name as text, and whether its
// distortion form is solid.
constexpr Kind kinds[] = {
#define VEK_DOCS_KIND(number, name, form, function) {number, #name, grid::Distortion::form == grid::Distortion::solid},
    VEK_GRID_PATTERN_KINDS(VEK_DOCS_KIND)
#undef VEK_DOCS_KIND
};

namespace kind {
// The kind names as constants with their list numbers, so that single kinds can be picked out, as
// in kind::checker.
enum : int {
#define VEK_DOCS_KIND_NUMBER(number, name, form, function) name = number,
    VEK_GRID_PATTERN_KINDS(VEK_DOCS_KIND_NUMBER)
#undef VEK_DOCS_KIND_NUMBER
};
}  // namespace kind

// The enumerators' underlying numbers, which are the values a network gives these parameters.
int number_of(grid::ComponentMode m) { return static_cast<int>(m); }
int number_of(grid::CoordinateSource s) { return static_cast<int>(s); }
int number_of(grid::Fade f) { return static_cast<int>(f); }

// Builds the grid's four tables in page order: pattern kinds, component modes, coordinate sources
// and distortion fades.
std::vector<Enumeration> grid_enumerations() {
    std::vector<Enumeration> all;
    {
        Enumeration e;
        e.title = "Pattern kinds";
        e.parameter = "pattern";
        e.intro = "The distortion moves the coordinates of the flat kinds along u and v, and those of the solid "
                  "kinds, which read w too, along all three; the solid kinds are shown on a slice turned by "
                  "(30, 40, 0) degrees. The checkers are shown with a line width of half the cell size, even "
                  "squares. Any other number draws nothing: the value is 0 everywhere.";
        e.columns = {"distortion moves", "what it draws"};
        e.picture_columns = {"picture"};
        // Every kind gets one colour picture. Its setup JSON holds the parameter values the
        // picture is rendered with.
        for (const Kind &k : kinds) {
            json setup = {{"pattern", k.number}};
            // Solid kinds are turned by (30, 40, 0) through the rotation vector alone, so their
            // picture shows a tilted slice.
            if (k.solid) {
                setup["rotate_mode"] = number_of(grid::ComponentMode::vector_only);
                setup["rotate_vector"] = {30, 40, 0};
            }
            // Both checkers get a line width of 0.125 on each axis, the setting the intro
            // describes as half the cell size.
            if (k.number == kind::checker || k.number == kind::checker_3d)
                setup["line_width"] = {0.125, 0.125, 0.125};
            // Row layout: number, then name, then the text cells in the order of e.columns, then
            // one picture setup per picture column.
            e.rows.push_back({k.number, k.name,
                              {k.solid ? "u, v, w" : "u, v", listed_note(pattern_kind_notes(), k.name, "pattern kind")},
                              {{setup, View::color}}});
        }
        all.push_back(std::move(e));
    }
    {
        Enumeration e;
        e.title = "Component modes";
        e.parameter = "scale_mode, rotate_mode, offset_mode";
        e.intro = "Scale, rotation and offset are each a group of a vector input V (`scale_vector`, ...), three "
                  "scalar inputs s (`scale_x`, `scale_y`, `scale_z`, ...) and a mode that says how they make the "
                  "group's value, component by component. A group's inputs that its mode does not read are not "
                  "evaluated. Any number outside the table counts as 0.";
        e.columns = {"each component"};
        using M = grid::ComponentMode;
        // Pairs each mode with its table name and what each component becomes. The numbers come
        // from the enum, so this order need not follow them.
        const struct {
            M mode;
            const char *name, *value;
        } modes[] = {
            {M::neutral, "neutral", "1 for scale, 0 for rotation and offset: the inputs are not read"},
            {M::components_only, "components", "s"},
            {M::vector_only, "vector", "V"},
            {M::sum, "sum", "V + s"},
            {M::components_minus_vector, "components minus vector", "s - V"},
            {M::vector_minus_components, "vector minus components", "V - s"},
            {M::product, "product", "V × s"},
        };
        // There is no picture column, so each row's picture list is empty.
        for (const auto &m : modes) e.rows.push_back({number_of(m.mode), m.name, {m.value}, {}});
        all.push_back(std::move(e));
    }
    {
        Enumeration e;
        e.title = "Coordinate sources";
        e.parameter = "coordinate_source";
        e.intro = "Any number outside the table takes the point as the host gives it, like 3.";
        e.columns = {"the point"};
        using S = grid::CoordinateSource;
        const struct {
            S source;
            const char *name, *text;
        } sources[] = {
            {S::object, "object", "The shaded point in the space of the object being shaded: the pattern sticks to "
                                  "the object as it moves."},
            {S::input, "input_coordinate", "`input_coordinate`, or whatever is connected to it."},
            {S::texture, "texture", "Texture space number `texture_space` of the surface (u, v, w)."},
            {S::internal, "internal", "The shaded point as the host gives it, in its internal (world) space."},
        };
        for (const auto &s : sources) e.rows.push_back({number_of(s.source), s.name, {s.text}, {}});
        all.push_back(std::move(e));
    }
    {
        Enumeration e;
        e.title = "Distortion fades";
        e.parameter = "distort_fade";
        e.intro = "The curve between two lattice points, of the fraction f of the way from one to the next. Any "
                  "number outside the table is linear, like 0.";
        e.columns = {"curve"};
        // Each curve's number comes from the Fade enum; only three curves are listed.
        e.rows = {{number_of(grid::Fade::linear), "linear", {"`f`"}, {}},
                  {number_of(grid::Fade::cubic), "cubic", {"`(3 - 2f) f²`"}, {}},
                  {number_of(grid::Fade::quintic), "quintic", {"`((6f - 15) f + 10) f³`"}, {}}};
        all.push_back(std::move(e));
    }
    return all;
}

// ---- The mixer --------------------------------------------------------------

struct FormulaMode {
    int number;
    const char *name;
    const char *value;
    mixer::Bounds bounds;  // the colour form's
};

// The list's own expressions; their names (top_max, both, ...) are the mixer's.
using namespace vek::mixer;
// The mixer's formula modes from its X-list, each value stringised as written so the table shows
// the expression itself. Only the colour bounds are kept.
constexpr FormulaMode formula_modes[] = {
#define VEK_DOCS_MIX_MODE(number, name, value, color_bounds, scalar_bounds) {number, #name, #value, color_bounds},
    VEK_MIX_MODES(VEK_DOCS_MIX_MODE)
#undef VEK_DOCS_MIX_MODE
};

// Lists each bound that is set, skipping the ±no_bound sentinels, and joins them with commas; an
// unbounded mode gets an empty cell. For example, top_max 1 and base_min 0 read "t at most 1, b at
// least 0".
std::string bounds_text(const mixer::Bounds &b) {
    std::vector<std::string> parts;
    if (b.top_min != -mixer::no_bound) parts.push_back("t at least " + number_text(b.top_min));
    if (b.top_max != mixer::no_bound) parts.push_back("t at most " + number_text(b.top_max));
    if (b.base_min != -mixer::no_bound) parts.push_back("b at least " + number_text(b.base_min));
    if (b.base_max != mixer::no_bound) parts.push_back("b at most " + number_text(b.base_max));
    std::string out;
    for (const std::string &p : parts) out += (out.empty() ? "" : ", ") + p;
    return out;
}

struct AlphaMode {
    int number;
    const char *name;
};
// The number and name of each alpha mode, from the mixer's X-list.
constexpr AlphaMode alpha_modes[] = {
#define VEK_DOCS_ALPHA_MODE(number, name) {number, #name},
    VEK_ALPHA_MODES(VEK_DOCS_ALPHA_MODE)
#undef VEK_DOCS_ALPHA_MODE
};

// The mixer's two tables: mixing modes with RGB and HSV pictures, then alpha modes.
std::vector<Enumeration> mixer_enumerations() {
    std::vector<Enumeration> all;
    {
        Enumeration e;
        e.title = "Mixing modes";
        e.parameter = "mix_mode";
        e.intro = "t is a channel of the top, b the same channel of the base. The bounds are applied to every "
                  "channel before the formula (and the mix is weighted against the bounded base). The pictures lay "
                  "orange stripes with a see-through background (top) over a blue and white checker (base) at "
                  "amount 1, mixed in RGB and in HSV; `normal`, 40 and 41 always weight in RGB. Every number not "
                  "in the table mixes as `normal`.";
        e.columns = {"mix", "bounds"};
        e.picture_columns = {"RGB", "HSV"};
        // Builds a mixing row with two pictures of the same mode, one with use_hsv off and one
        // with it on, matching the RGB and HSV picture columns.
        auto row = [](int number, const std::string &mix, const std::string &bounds) {
            const char *name = mixer::mix_mode_name(number);
            return Enumeration::Row{number,
                                    name,
                                    {mix, bounds},
                                    {{json{{"mix_mode", number}, {"use_hsv", false}}, View::color},
                                     {json{{"mix_mode", number}, {"use_hsv", true}}, View::color}}};
        };
        // normal comes first and the two alpha-weighted normal modes come last, with the formula
        // modes between them in list order.
        e.rows.push_back(row(mixer::mode::normal, "`t`, weight `amount`", ""));
        for (const FormulaMode &m : formula_modes)
            e.rows.push_back(row(m.number, code(plain_formula(m.value)), bounds_text(m.bounds)));
        e.rows.push_back(row(mixer::mode::normal_by_top_alpha, "`t`, weight `amount × top alpha`", ""));
        e.rows.push_back(row(mixer::mode::normal_by_top_transparency, "`t`, weight `(1 - top alpha) × amount`", ""));
        all.push_back(std::move(e));
    }
    {
        Enumeration e;
        e.title = "Alpha modes";
        e.parameter = "alpha_mode";
        e.intro = "The result's alpha; it is never mixed in HSV. The pictures show it as grey, for multiply at "
                  "amount 0.75: the top's alpha is 1 on its stripes and 0.25 between them, the base's 1 and 0.5.";
        e.columns = {"alpha"};
        e.picture_columns = {"picture"};
        // Each alpha mode is pictured as its alpha in grey. Multiply at amount 0.75 is held fixed,
        // so only the alpha mode varies between pictures.
        for (const AlphaMode &m : alpha_modes)
            e.rows.push_back({m.number,
                              m.name,
                              {listed_note(alpha_mode_notes(), m.name, "alpha mode")},
                              {{json{{"alpha_mode", m.number}, {"mix_mode", mixer::mode::multiply}, {"amount", 0.75}},
                                View::alpha}}});
        all.push_back(std::move(e));
    }
    return all;
}

// ---- The distance shader ----------------------------------------------------

struct MeasureEntry {
    distance::Measure measure;
    const char *name;
    const char *value;
};
// Each measure from the distance X-list, with its expression stringised.
constexpr MeasureEntry measures[] = {
#define VEK_DOCS_MEASURE(name, value) {distance::Measure::name, #name, #value},
    VEK_DISTANCE_MEASURES(VEK_DOCS_MEASURE)
#undef VEK_DOCS_MEASURE
};

struct FrameEntry {
    distance::Frame frame;
    const char *name;
    const char *text;
};
// The frames in enum order. The static_assert below stops the build when the frame count differs
// from the number of sentences here.
const FrameEntry frames[] = {
    {distance::Frame::world, "world",
     "The offset from the reference's origin to the point, in world space."},
    {distance::Frame::reference, "reference",
     "The point in the reference's own space: its rotation turns the axes and its scale divides the distances."},
    {distance::Frame::object, "object",
     "The offset in the space of the object being shaded, from the reference's origin carried into that space."},
};
static_assert(sizeof frames / sizeof frames[0] == distance::frame_count, "a sentence for every frame");

// Modes run frame by frame: each frame takes measure_count consecutive numbers starting at
// first_mode, measure by measure. The first measure of frame number 1 is therefore first_mode +
// measure_count.
int mode_of(distance::Frame f, distance::Measure m) {
    return distance::first_mode + static_cast<int>(f) * distance::measure_count + static_cast<int>(m);
}

// Two tables: the frames with their mode ranges, then every frame-and-measure pair as a mode of
// its own with a grey picture.
std::vector<Enumeration> distance_enumerations() {
    std::vector<Enumeration> all;
    {
        Enumeration e;
        e.title = "Frames";
        e.parameter = "mode";
        e.intro = "A mode names a frame, the space in which the offset from the reference is formed, and a "
                  "measure of that offset.";
        // The row numbers here are frame indexes rather than values a network sets, so the table
        // is marked unnumbered.
        e.numbered = false;
        e.columns = {"modes", "the offset"};
        // The modes cell gives each frame's range, from its first measure's mode to its last.
        for (const FrameEntry &f : frames)
            e.rows.push_back({static_cast<int>(f.frame), f.name,
                              {std::to_string(mode_of(f.frame, measures[0].measure)) + " to " +
                                   std::to_string(mode_of(f.frame, measures[distance::measure_count - 1].measure)),
                               f.text},
                              {}});
        all.push_back(std::move(e));
    }
    {
        Enumeration e;
        e.title = "Distance modes";
        e.parameter = "mode";
        e.intro = "x, y and z are the offset's components in the mode's frame. The pictures put the reference at "
                  "the swatch's centre, turned by 30 degrees and stretched twice along its x axis, and the shaded "
                  "object at half scale; they remap 0 to 0.5 (signed measures -0.5 to 0.5) onto black to white.";
        e.columns = {"frame", "value"};
        e.picture_columns = {"picture"};
        for (const FrameEntry &f : frames)
            for (const MeasureEntry &m : measures) {
                // Measures listed from signed_x onward count as signed, and their pictures start
                // the remap at -0.5 instead of 0.
                const bool is_signed = static_cast<int>(m.measure) >= static_cast<int>(distance::Measure::signed_x);
                const int mode = mode_of(f.frame, m.measure);
                // Named as a network names it: the frame, then the measure.
                e.rows.push_back({mode,
                                  std::string(f.name) + "_" + m.name,
                                  {f.name, code(plain_formula(m.value))},
                                  {{json{{"mode", mode}, {"min_distance", is_signed ? -0.5 : 0.0}}, View::grey}}});
            }
        all.push_back(std::move(e));
    }
    return all;
}

}  // namespace

// Turns a stringised C++ expression into reader notation. Whitespace runs collapse to one space,
// std:: is dropped, sqrtf and fabs become sqrt and abs, pi becomes π, and d.x, d.y, d.z become x,
// y, z. plain_expression then rewrites ternaries, squares and products. The regexes are built
// once.
std::string plain_formula(const std::string &code_text) {
    static const std::regex blanks(R"(\s+)"), std_prefix(R"(std::)"), sqrt_call(R"(\bsqrtf?\b)"),
        fabs_call(R"(\bfabsf?\b)"), pi(R"(\bpi\b)"), offset_member(R"(\bd\.([xyz])\b)");
    std::string s = std::regex_replace(code_text, blanks, " ");
    s = std::regex_replace(s, std_prefix, "");
    s = std::regex_replace(s, sqrt_call, "sqrt");
    s = std::regex_replace(s, fabs_call, "abs");
    s = std::regex_replace(s, pi, "π");
    s = std::regex_replace(s, offset_member, "$1");
    return plain_expression(trimmed(s));
}

// Only these three shaders have tables; any other name gets an empty list.
std::vector<Enumeration> enumerations_of(const std::string &shader) {
    if (shader == "Vek_Grid_MultiOut") return grid_enumerations();
    if (shader == "Vek_Mixer") return mixer_enumerations();
    if (shader == "Vek_Distance") return distance_enumerations();
    return {};
}

}  // namespace vek::docs
