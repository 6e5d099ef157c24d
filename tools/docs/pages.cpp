// Writing the reference's pages as Markdown.
#include "tools/docs/pages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "tools/docs/enumerations.h"
#include "tools/docs/shader_notes.h"

namespace vek::docs {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// The swatch side of the using page's examples.
constexpr int example_size = 128;
// The side of the shader ball's picture.
constexpr int ball_size = 160;

// `%g` keeps six significant digits and drops trailing zeros, so 0.5 gives "0.5", 1.0 gives "1"
// and 1234567 gives "1.23457e+06"; 32 bytes hold any such text.
std::string number_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// A pipe would end the cell early and split the row, so it is escaped; a newline would end the
// row, so it becomes a space.
std::string cell(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += "\\|";
        else if (c == '\n') out += ' ';
        else out += c;
    }
    return out;
}

// Renders one Markdown table row, each cell escaped: {"a", "b|c"} gives "| a | b\|c |" and a
// newline.
std::string table_row(const std::vector<std::string> &cells) {
    std::string out = "|";
    for (const std::string &c : cells) out += " " + cell(c) + " |";
    return out + "\n";
}

// The rule under a table's head that centres every column.
std::string centred_rule(std::size_t columns) {
    std::string out = "|";
    for (std::size_t i = 0; i < columns; ++i) out += ":-:|";
    return out + "\n";
}

// The rule under a table's head with default alignment; its column count has to match the head row
// for the Markdown to read as a table.
std::string table_rule(std::size_t columns) {
    std::string out = "|";
    for (std::size_t i = 0; i < columns; ++i) out += "---|";
    return out + "\n";
}

// A value of a sweep or a setting as a page shows it: numbers as they are,
// lists with blanks between, booleans as off and on.
std::string value_text(const json &v) {
    // Booleans are tested first so that they never reach the number branch.
    if (v.is_boolean()) return v.get<bool>() ? "on" : "off";
    // Every number goes through double and `%g`, so the integer 3 prints as "3" and 0.25 as
    // "0.25".
    if (v.is_number()) return number_text(v.get<double>());
    // Lists are flattened recursively with single blanks, so [0.5, 1, true] gives "0.5 1 on".
    if (v.is_array()) {
        std::string out;
        for (const json &e : v) out += (out.empty() ? "" : " ") + value_text(e);
        return out;
    }
    if (v.is_string()) return v.get<std::string>();
    // Anything else, such as null or an object, falls back to its JSON text.
    return v.dump();
}

// "`name` value" for every leaf of a settings object, dotted below the top.
void settings_text(const json &settings, const std::string &prefix, std::vector<std::string> &out) {
    // Recurses into objects and joins keys with dots, so {"a": {"b": 1}, "c": true} gives "`a.b`
    // 1" and "`c` on"; ordered_json keeps the order the notes wrote the keys in.
    for (auto it = settings.begin(); it != settings.end(); ++it) {
        const std::string name = prefix.empty() ? it.key() : prefix + "." + it.key();
        if (it.value().is_object()) settings_text(it.value(), name, out);
        else out.push_back("`" + name + "` " + value_text(it.value()));
    }
}

// Null or empty text means the note gives nothing, and the JSON null returned here is what callers
// test with is_null; malformed text throws a logic_error whose message starts with `what`, so a
// bad note stops the run.
json parsed(const char *text, const std::string &what) {
    if (text == nullptr || *text == '\0') return nullptr;
    try {
        return json::parse(text);
    } catch (const json::exception &e) {
        throw std::logic_error(what + ": " + e.what());
    }
}

// Cuts after the first ". " (keeping the period) or at the first blank line, whichever comes
// first: "A grid. It tiles." gives "A grid."; with neither, min against npos keeps the whole text.
std::string first_sentence(const std::string &text) {
    const auto end = text.find(". ");
    const auto para = text.find("\n\n");
    return text.substr(0, std::min(end == std::string::npos ? text.size() : end + 1, para));
}

// Indented JSON with every list of plain values on one line.
std::string readable_json(const json &doc) {
    // dump(2) puts every list element on its own line; the regex matches only lists with no
    // brackets or braces inside, i.e. lists of plain values.
    const std::string text = doc.dump(2);
    const std::regex flat_list(R"(\[[^\[\]{}]*\])");
    std::string out;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), flat_list), end; it != end; ++it) {
        // Text between matches is copied unchanged, keeping the indentation of objects and nested
        // lists.
        out.append(last, (*it)[0].first);
        // Collapsing whitespace and then trimming inside the brackets turns "[\n    0.5,\n
        // 0.5,\n    0\n  ]" into "[0.5, 0.5, 0]".
        std::string list = std::regex_replace((*it)[0].str(), std::regex(R"(\s+)"), " ");
        list = std::regex_replace(list, std::regex(R"(\[ )"), "[");
        out += std::regex_replace(list, std::regex(R"( \])"), "]");
        last = (*it)[0].second;
    }
    // The tail after the last match, or the whole text when no list matched.
    out.append(last, text.cend());
    return out;
}

// The index is README.md in a repository browser and index.html in a folder of HTML.
std::string page_link(const std::string &stem, const LinkStyle &links) {
    // Only the HTML style renames the index; any other extension keeps "README", so Markdown links
    // go to README.md.
    if (stem == "README" && links.extension == "html") return "index.html";
    return stem + "." + links.extension;
}

std::string image(const std::string &alt, const std::string &file) { return "![" + alt + "](" + file + ")"; }

// Struct results are shown as "struct" and not by their type name; their members get rows of their
// own on the shader's page.
std::string result_type_text(const host::Declaration &d) {
    return d.result_type == host::ValueType::structure ? "struct" : host::type_name(d.result_type);
}

// Checks both directions: every declared parameter needs a note, and every note must name a
// declared parameter, so a renamed or removed parameter stops generation instead of leaving a page
// with a gap or a stale entry.
void check_notes(const host::Declaration &d, const ShaderNotes &notes) {
    for (const host::ParameterDecl &p : d.parameters)
        if (parameter_note(notes, p.name) == nullptr)
            throw std::logic_error(d.shader + ": parameter \"" + p.name + "\" (" + d.file +
                                   ") has no description in the reference's notes");
    for (const ParameterNote &n : notes.parameters)
        if (d.parameter(n.name) == nullptr)
            throw std::logic_error(d.shader + ": the reference's notes describe \"" + n.name +
                                   "\", which the declaration (" + d.file + ") does not have");
}

}  // namespace

// Letters and digits are lowercased, spaces and hyphens become hyphens, underscores stay and
// everything else is dropped: "The pictures' network" gives "the-pictures-network", the target the
// ball's caption links to.
std::string anchor_of(const std::string &heading) {
    std::string out;
    for (unsigned char c : heading) {
        if (std::isalnum(c)) out += static_cast<char>(std::tolower(c));
        else if (c == ' ' || c == '-') out += '-';
        else if (c == '_') out += '_';
    }
    return out;
}

// Arrays are named by their element type with "array of " in front.
std::string type_text(const host::ParameterDecl &p) {
    return p.is_array ? std::string("array of ") + host::type_name(p.type) : host::type_name(p.type);
}

// Arrays always show "empty" and tags "none"; a boolean is on when its first value is nonzero.
// Other defaults are padded with zeros or cut to the type's count (four for colours, three for
// vectors, one otherwise), so a colour default {1, 0.5} shows "1 0.5 0 0".
std::string default_text(const host::ParameterDecl &p) {
    if (p.is_array) return "empty";
    std::vector<double> v = p.default_value;
    switch (p.type) {
    case host::ValueType::boolean: return !v.empty() && v[0] != 0 ? "on" : "off";
    case host::ValueType::tag: return "none";
    case host::ValueType::color: v.resize(4, 0.0); break;
    case host::ValueType::vector: v.resize(3, 0.0); break;
    default: v.resize(1, 0.0); break;
    }
    std::string out;
    for (double x : v) out += (out.empty() ? "" : " ") + number_text(x);
    return out;
}

// Builds one shader's page and appends each picture it refers to onto `pictures`, named under
// img/<shader>/; the notes must exist and match the declaration before anything is written, and
// the pictures' network is parsed once and reused for every picture.
Page shader_page(const host::Declaration &d, const LinkStyle &links, std::vector<Picture> &pictures) {
    const ShaderNotes *notes = notes_of(d.shader);
    if (notes == nullptr) throw std::logic_error(d.shader + ": the reference has no notes for this shader");
    check_notes(d, *notes);
    const json network = parsed(notes->network, d.shader + ": the pictures' network");
    const std::string img = "img/" + d.shader + "/";
    std::ostringstream md;

    md << "# " << d.shader << "\n\n" << notes->summary << "\n\n";
    md << "[All shaders](" << page_link("README", links) << ") · [Using the pack in a host]("
       << page_link("using", links) << ")\n\n";

    // The ball is optional: a shader whose notes give none gets neither the picture nor its
    // caption.
    const json ball = parsed(notes->ball, d.shader + ": the shader ball");
    if (!ball.is_null()) {
        Picture pic;
        pic.file = img + "shader_ball.png";
        pic.scene = shader_ball(shown_with(network, ball));
        // Only the ball and the examples set a size; the other pictures keep Picture's default.
        pic.size = ball_size;
        pictures.push_back(pic);
        std::vector<std::string> with;
        settings_text(ball, "", with);
        std::string settings;
        // The ball's settings are joined with commas, e.g. "`scale` 4, `pattern` 6", and appended
        // to the caption after "with".
        for (const std::string &w : with) settings += (settings.empty() ? "" : ", ") + w;
        md << image(d.shader + " on the shader ball", pic.file)
           << "\n\n*On the shader ball, rendered by the scene renderer with [the pictures' network]"
              "(#the-pictures-network) as the ball's material"
           << (settings.empty() ? std::string() : "; with " + settings) << ".*\n\n";
    }

    md << "## Outputs\n\n";
    md << table_row({"output", "type", "what it is"}) << table_rule(3);
    // A struct result gets one row per member, and each member needs its own output note; any
    // other result gets a single "result" row.
    if (d.result_type == host::ValueType::structure) {
        for (const host::Member &m : d.members) {
            const char *text = note_text(notes->outputs, m.name);
            if (text == nullptr) throw std::logic_error(d.shader + ": output \"" + m.name + "\" has no description");
            md << table_row({"`" + m.name + "`", host::type_name(m.type), text});
        }
    } else {
        // at(0) throws out_of_range when the notes give no output at all.
        md << table_row({"result", result_type_text(d), notes->outputs.at(0).text});
    }
    md << "\n";

    md << "## Parameters\n\nIn the order of the parameter block. The pictures sweep one parameter each, its value "
          "under each picture and the other settings they use named below them; everything else keeps its "
          "default.\n\n";
    md << table_row({"parameter", "type", "default", "meaningful values"}) << table_rule(4);
    for (const host::ParameterDecl &p : d.parameters) {
        const ParameterNote *n = parameter_note(*notes, p.name);
        // n is never null here because check_notes has already run. An empty range falls back to
        // "off, on" for booleans and to "any" for every other type.
        md << table_row({"[`" + p.name + "`](#" + anchor_of(p.name) + ")", type_text(p), default_text(p),
                         *n->range ? n->range : p.type == host::ValueType::boolean ? "off, on" : "any"});
    }
    md << "\n";
    for (const host::ParameterDecl &p : d.parameters) {
        const ParameterNote *n = parameter_note(*notes, p.name);
        md << "### `" << p.name << "`\n\n" << type_text(p) << ", default " << default_text(p);
        if (*n->range) md << "; meaningful: " << n->range;
        md << ".\n\n" << n->text << "\n\n";
        // A parameter without a sweep gets only its heading and description, with no pictures.
        const json sweep = parsed(n->sweep, d.shader + "." + p.name + ": the sweep");
        if (sweep.is_null()) continue;
        const json setup = parsed(n->setup, d.shader + "." + p.name + ": the setup");
        const json scene = parsed(n->scene, d.shader + "." + p.name + ": the scene");
        // An empty output in the note means the picture shows the shader's usual output.
        const std::string output = *n->output ? n->output : notes->output;
        // A picture per value, each labelled under it: the table's head row
        // the pictures, its one row the values.
        std::vector<std::string> shown, values;
        // The swept value is written after the setup is copied, so it wins over the same key in
        // the setup; a sweep [1, 2, 4] of scale gives scale.1.png to scale.3.png.
        for (std::size_t k = 0; k < sweep.size(); ++k) {
            json params = setup.is_null() ? json::object() : setup;
            params[p.name] = sweep[k];
            Picture pic;
            pic.file = img + p.name + "." + std::to_string(k + 1) + ".png";
            pic.output = output;
            // own_view decides between the parameter's view and the shader's.
            pic.view = n->own_view ? n->view : notes->view;
            pic.network = shown_with(network, params, scene);
            pictures.push_back(pic);
            shown.push_back(image(p.name + " " + value_text(sweep[k]), pic.file));
            values.push_back("`" + value_text(sweep[k]) + "`");
        }
        // A picture table: the head row holds the pictures, the centred rule follows it, and the
        // single body row holds the values.
        md << table_row(shown) << centred_rule(shown.size()) << table_row(values);
        std::vector<std::string> others;
        if (!setup.is_null()) settings_text(setup, "", others);
        if (!scene.is_null()) settings_text(scene, "", others);
        std::string with;
        for (const std::string &o : others) with += (with.empty() ? "With " : ", ") + o;
        // A different output is named after the settings, e.g. "With `pattern` 6; showing
        // `value`.", or "Showing `value`." when there are no settings.
        if (output != notes->output) with += (with.empty() ? "Showing `" : "; showing `") + output + "`";
        md << (with.empty() ? "\n" : "\n" + with + ".\n\n");
    }

    for (const Enumeration &e : enumerations_of(d.shader)) {
        std::vector<std::string> named;
        // Splits the parameter list on ", ": "a, b" gives `a` and `b`. The loop runs while at <=
        // size, so even an empty string yields one name, which keeps front() valid.
        for (std::size_t at = 0; at <= e.parameter.size();) {
            const std::size_t comma = std::min(e.parameter.find(", ", at), e.parameter.size());
            named.push_back("`" + e.parameter.substr(at, comma - at) + "`");
            at = comma + 2;
        }
        std::string values = named.front();
        // The names are joined as "a, b and c"; a single name stands alone.
        for (std::size_t k = 1; k < named.size(); ++k) values += (k + 1 == named.size() ? " and " : ", ") + named[k];
        md << "## " << e.title << "\n\nValues of " << values << ". " << e.intro << "\n\n";
        std::vector<std::string> head;
        // An unnumbered enumeration drops the number column both here and in every row, so head
        // and rows keep the same width.
        if (e.numbered) head.push_back("number");
        head.push_back("name");
        head.insert(head.end(), e.columns.begin(), e.columns.end());
        head.insert(head.end(), e.picture_columns.begin(), e.picture_columns.end());
        md << table_row(head) << table_rule(head.size());
        for (const Enumeration::Row &r : e.rows) {
            std::vector<std::string> cells;
            if (e.numbered) cells.push_back(std::to_string(r.number));
            cells.push_back("`" + r.name + "`");
            cells.insert(cells.end(), r.cells.begin(), r.cells.end());
            for (std::size_t k = 0; k < r.pictures.size(); ++k) {
                Picture pic;
                // The file is img/<shader>/<title anchor>/<row number>.png, with "_<column
                // anchor>" added only when there are several picture columns: row 3 of "Mixing
                // modes" with columns "color" and "alpha" gives mixing-modes/3_color.png.
                // Unnumbered rows still use their number here.
                pic.file = img + anchor_of(e.title) + "/" + std::to_string(r.number) +
                           (e.picture_columns.size() > 1 ? "_" + anchor_of(e.picture_columns[k]) : "") + ".png";
                // Enumeration pictures always show the shader's usual output; only their setup and
                // view come from the row.
                pic.output = notes->output;
                pic.view = r.pictures[k].view;
                pic.network = shown_with(network, r.pictures[k].setup);
                pictures.push_back(pic);
                cells.push_back(image(r.name, pic.file));
            }
            md << table_row(cells);
        }
        md << "\n";
    }

    md << "## At the edges\n\n";
    // Each edge note becomes one bullet, in the order the notes list them.
    for (const char *edge : notes->edges) md << "- " << edge << "\n";
    md << "\n## The pictures' network\n\nEvery picture above renders this network over the square from (0, 0) to "
          "(1, 1) of the plane, with the settings named under the picture merged into the node `shown`:\n\n"
          "```json\n"
       << readable_json(network) << "\n```\n";
    // The shader's name serves as both the page's file stem and its title.
    return {d.shader, d.shader, md.str()};
}

// Reads only the .json files directly in the folder and sorts them by path, so the page's order
// does not depend on the order in which the file system lists them.
std::vector<Example> read_examples(const std::string &folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".json") files.push_back(entry.path());
    // The error code is checked after the loop: a folder that cannot be opened gives an empty
    // iteration and is reported here.
    if (ec) throw std::runtime_error("cannot read the examples' folder " + folder + ": " + ec.message());
    std::sort(files.begin(), files.end());
    std::vector<Example> out;
    for (const fs::path &f : files) {
        std::ifstream in(f);
        std::stringstream text;
        text << in.rdbuf();
        // Checks the stream after the whole file has been copied, so a failed open or read is
        // reported with the file's name.
        if (!in) throw std::runtime_error(f.string() + ": cannot read");
        json doc;
        try {
            doc = json::parse(text.str());
        } catch (const json::exception &e) {
            throw std::runtime_error(f.string() + ": " + e.what());
        }
        // Each example must be an object with string "title" and "description"; the file's text is
        // kept verbatim so the page shows it exactly as written.
        for (const char *key : {"title", "description"})
            if (!doc.is_object() || !doc.contains(key) || !doc[key].is_string())
                throw std::runtime_error(f.string() + ": an example needs a \"" + key + "\" (a string)");
        out.push_back({f.filename().string(), doc["title"].get<std::string>(), doc["description"].get<std::string>(),
                       text.str()});
    }
    return out;
}

// Writes one table row per declaration, in the order given; a shader without notes gets an empty
// description here, while shader_page throws for it.
Page index_page(const std::vector<host::Declaration> &declarations, const LinkStyle &links) {
    std::ostringstream md;
    md << "# The Vek shader pack: reference\n\n"
          "One page per shader: what it is for, its outputs, every parameter with its type, default and meaning, "
          "the kinds and modes with their numbers, and what happens at the edges, with pictures the pack renders "
          "itself.\n\n";
    md << table_row({"shader", "result", "parameters", "what it is for"}) << table_rule(4);
    for (const host::Declaration &d : declarations) {
        const ShaderNotes *notes = notes_of(d.shader);
        md << table_row({"[" + d.shader + "](" + page_link(d.shader, links) + ")", result_type_text(d),
                         std::to_string(d.parameters.size()), notes ? first_sentence(notes->summary) : ""});
    }
    md << "\n[Using the pack in a host](" << page_link("using", links)
       << "): where the plug-ins and their declarations go, how a network connects them, and worked examples.\n\n"
          "## Regenerating\n\n"
          "These pages and their pictures are written by `vek docs` (see `vek docs --help`) from the shaders' "
          "declarations, the shaders' own lists of kinds and modes, and the descriptions in "
          "`tools/docs/shader_notes.cpp`; edit those, never the pages. The same pages as HTML go to the build "
          "folder (`build/docs/index.html`). The tests fail when a committed page or picture differs from what the "
          "command writes.\n";
    return {"README", "The Vek shader pack: reference", md.str()};
}

// Writes the fixed guide and then one section per example in the order given; each picture is
// named after the example file's stem, so checker.json gives img/examples/checker.png.
Page using_page(const std::vector<Example> &examples, const LinkStyle &links, std::vector<Picture> &pictures) {
    std::ostringstream md;
    md << "# Using the pack in a host\n\n[All shaders](" << page_link("README", links) << ")\n";
    md << R"(

## Where the files go

Each shader of the pack is two files:

| file | what it is |
|---|---|
| `Vek_Grid_MultiOut.so` (`.dll` on Windows) | the plug-in: a shared library named after its shader, with no `lib` prefix |
| `Vek_Grid_MultiOut.mi` | its declaration: the `declare shader` block that names the shader, its result and its parameters with their types and defaults |

A build puts both side by side in `build/plugins/` (the Windows build in `build-windows/plugins/`). Copy the
plug-ins into a folder the rendering host searches for shader libraries, and make the host read the declarations
before any scene uses the shaders: most hosts read declaration files from their startup or include files, or
from the scene itself. The declaration must be the one that came with the plug-in: the host lays out each
shader's parameters from it, and a plug-in read through another declaration reads the wrong bytes.

A plug-in links against nothing but the C and mathematics libraries. When the host loads it, it hands the
plug-in the module that exports the host's functions, and the plug-in finds each of them by name at its first
call: the same plug-in works in any host that exports those functions. The stand-in host of this project looks
for plug-ins and declarations in the folders given by `--plugins` (default: the `plugins` folder of the build);
`vek list` shows every shader it finds, with its parameters.

## How a network connects them

A material is a network of shader instances (nodes). Every parameter of a node either holds a value or is
connected to another node's result; a shader with a struct result, like `Vek_Grid_MultiOut`, offers each member
on its own (`grid.color`, `grid.value`, ...). The host runs a connected node when the parameter is read, once for
every shading sample, so one grid can give a colour to one parameter and its value to another. The distance
shader also needs an instance to measure from: its `references` parameter names one.

The project's swatch renderer reads networks from JSON files. A node names its shader and gives values for the
parameters it changes (the others keep their declared defaults); a value of `"=node"` or `"=node.member"`
connects the parameter; a kind or a mode is its number or its name as the shader's page lists it (`"pattern":
"checker"`, `"mix_mode": "multiply"`, `"mode": "world_signed_y"`); `output` names what is rendered, and
`instances` places the scene instances a distance shader can reference:

```json
{
  "instances": { "ref": { "translate": [0.5, 0.5, 0] } },
  "nodes": {
    "grid": { "shader": "Vek_Grid_MultiOut", "params": { "pattern": 6 } },
    "dist": { "shader": "Vek_Distance", "params": { "references": ["ref"], "remap": true } },
    "mix": { "shader": "Vek_Mixer", "params": { "color1": "=grid.color", "amount": "=dist" } }
  },
  "output": "mix"
}
```

Render one with `vek swatch network.json -o swatch.png` (the swatch is the square from (0, 0) to (1, 1) of the
plane z = 0, and texture space 0 its own u and v); the full format is described in `docs/network-format.md`.
The same networks are the materials of the scene renderer (`vek render`), where they are shaded on real geometry
(`docs/scene-format.md`).

## Worked examples

The examples are the files of [`examples/`](examples/); the tests render every one of them.
)";
    for (const Example &ex : examples) {
        Picture pic;
        pic.file = "img/examples/" + fs::path(ex.file).stem().string() + ".png";
        // Parses the kept text again; for examples from read_examples it has already parsed once,
        // so this succeeds.
        pic.network = json::parse(ex.text);
        pic.view = View::opacity_on_checker;
        pic.size = example_size;
        pictures.push_back(pic);
        md << "\n### " << ex.title << "\n\n" << ex.description << "\n\n" << image(ex.title, pic.file) << "\n\n"
           << "[`examples/" << ex.file << "`](examples/" << ex.file << "):\n\n```json\n" << ex.text;
        // Adds a newline when the file lacks a final one, so the closing fence lands on a line of
        // its own.
        if (ex.text.empty() || ex.text.back() != '\n') md << "\n";
        md << "```\n";
    }
    return {"using", "Using the pack in a host", md.str()};
}

}  // namespace vek::docs
