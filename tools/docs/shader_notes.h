// The prose of the shader reference: what each shader is for, what each
// parameter does, what happens at the edges, and which values each
// parameter's pictures sweep. Everything else on the pages (parameter names, types,
// defaults, the kinds and modes and their numbers) comes from the
// declarations and the shaders' own lists; a note whose key names nothing
// there is a fault the reference's tests report.
#pragma once

#include <string>
#include <vector>

namespace vek::docs {

// How a picture shows the shown node's output.
enum class View {
    color,           // red, green and blue; the alpha is left out
    color_on_checker,  // the colour over a checkerboard by its alpha
    opacity_on_checker,  // the colour over a checkerboard by the opacity the shader set
    alpha,           // the alpha as grey
    grey,            // a single number as grey
};

struct ParameterNote {
    const char *name;
    const char *range;  // the values that have a meaning; "" when any value does
    const char *text;   // what it does, a sentence or two of Markdown
    // The sweep: a JSON array of the values shown side by side, a picture
    // each ("" for none),
    // shown over the page's network with `setup` (a JSON object of other
    // parameters of the shown node, or "") and, when not "", a JSON merge patch
    // `scene` applied to the whole network (its object, its instances).
    const char *sweep = "";
    const char *setup = "";
    const char *scene = "";
    const char *output = "";  // the output shown, when not the page's
    View view = View::color;
    bool own_view = false;    // `view` replaces the page's
};

// A sentence about one named thing of a shader's list (a pattern kind, an alpha mode).
struct NamedNote {
    const char *name;
    const char *text;
};

struct ShaderNotes {
    const char *shader;
    const char *summary;                  // what it is for, Markdown paragraphs
    std::vector<NamedNote> outputs;       // the result, or each member of a struct result
    std::vector<ParameterNote> parameters;
    std::vector<const char *> edges;      // what happens at the edges, one point each
    const char *network;                  // the pictures' network (JSON); the documented node is "shown"
    const char *output;                   // the output the pictures show
    View view;
    // The shader on the shader ball: a JSON object merged into the shown
    // node's parameters there ("" for no ball). The ball's scene has a locator
    // instance "target" beside the ball for references.
    const char *ball = "";
};

// One entry per shader of the pack, in the order the reference lists them.
const std::vector<ShaderNotes> &shader_notes();
const ShaderNotes *notes_of(const std::string &shader);
const ParameterNote *parameter_note(const ShaderNotes &notes, const std::string &parameter);

// Keyed by the names of the grid's pattern kinds and of the mixer's alpha modes.
const std::vector<NamedNote> &pattern_kind_notes();
const std::vector<NamedNote> &alpha_mode_notes();
const char *note_text(const std::vector<NamedNote> &notes, const std::string &name);  // nullptr when none

}  // namespace vek::docs
