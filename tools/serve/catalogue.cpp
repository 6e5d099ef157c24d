/*
 * Builds the JSON catalogue that the page reads. For each shader found on the search path, the
 * declaration supplies the name, result, members and parameters. When the shader has notes in the
 * reference, they add a summary, help, ranges and links. Defaults are written as a network file
 * writes them. Enumerated integers get named choices: from the server's own lists first, or else
 * from the reference's numbered tables, with each table row's text as help. plain_text reduces the
 * reference's Markdown to the plain text the page shows.
 */
#include "tools/serve/catalogue.h"

#include <algorithm>
#include <regex>

#include "stand_in_host/declaration.h"
#include "tools/docs/enumerations.h"
#include "tools/docs/shader_notes.h"
#include "tools/serve/enumerations.h"
#include "tools/serve/reference.h"

namespace vek::serve {

namespace {

// A default as a network file would write it: a number, true/false, or a list.
nlohmann::json default_value(const host::ParameterDecl &p) {
    // Missing components read as 0, so a color declared with fewer than four values still yields
    // four numbers.
    const auto number = [&p](std::size_t i) { return i < p.default_value.size() ? p.default_value[i] : 0.0; };
    // An array's default is an empty list, whatever values the declaration holds.
    if (p.is_array) return nlohmann::json::array();
    switch (p.type) {
        case host::ValueType::color:
            return {number(0), number(1), number(2), number(3)};
        case host::ValueType::vector: return {number(0), number(1), number(2)};
        case host::ValueType::boolean: return number(0) != 0.0;
        // The cast truncates toward zero: a stored 2.7 becomes 2.
        case host::ValueType::integer: return static_cast<long long>(number(0));
        // A tag has no default and is written as JSON null.
        case host::ValueType::tag: return nullptr;
        // Floats and any other type take the first value.
        default: return number(0);
    }
}

// The reference's numbered table of a parameter's values, or nullptr.
const docs::Enumeration *documented_values(const std::vector<docs::Enumeration> &all, const std::string &parameter) {
    // Only numbered tables count. One table may cover several parameters, listed in e.parameter
    // and separated by ", ".
    for (const docs::Enumeration &e : all) {
        if (!e.numbered) continue;
        // Padding both sides with ", " matches whole names only: for a list "mode, mix_mode", the
        // parameter "mode" matches but "mix" does not.
        const std::string list = ", " + e.parameter + ", ";
        if (list.find(", " + parameter + ", ") != std::string::npos) return &e;
    }
    return nullptr;
}

// One line on a row of such a table: its sentences, then "column: cell" for the rest.
std::string row_help(const docs::Enumeration &e, const docs::Enumeration::Row &row) {
    std::string sentences, pairs;
    // Cells beyond the named columns are ignored. A cell ending in '.' is taken as a sentence; any
    // other non-empty cell becomes "column: cell".
    for (std::size_t k = 0; k < row.cells.size() && k < e.columns.size(); ++k) {
        const std::string cell = plain_text(row.cells[k]);
        if (cell.empty()) continue;
        if (cell.back() == '.') sentences += (sentences.empty() ? "" : " ") + cell;
        else pairs += (pairs.empty() ? "" : "; ") + e.columns[k] + ": " + cell;
    }
    // Sentences come first, then pairs, with a space between only when both exist: cells
    // "Repeats." and "E" under a column "Symbol" give "Repeats. Symbol: E".
    return sentences + (!sentences.empty() && !pairs.empty() ? " " : "") + pairs;
}

// A name as a choice carries it: the reference's words joined by '_'.
std::string choice_name(std::string name) {
    // Only spaces are replaced, so "two words" becomes "two_words".
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

// The named choices: the shaders' own lists where the server has them, else
// the reference's table, each with the table's line on it.
void add_choices(nlohmann::json &parameter, const std::string &shader, const std::string &name,
                 const std::vector<docs::Enumeration> &documented) {
    // The table is looked up even when the server's list supplies the choices, so help and the
    // reference link can still come from it.
    const docs::Enumeration *table = documented_values(documented, name);
    const auto help_of = [table](int value) -> std::string {
        if (table)
            for (const docs::Enumeration::Row &r : table->rows)
                if (r.number == value) return row_help(*table, r);
        return "";
    };
    nlohmann::json choices = nlohmann::json::array();
    // The server's list wins over the table. With neither, the parameter gets no "choices" key.
    if (const Enumeration *e = find_enumeration(shader, name)) {
        for (const Choice &c : e->choices) choices.push_back({{"value", c.value}, {"name", c.name}});
    } else if (table) {
        for (const docs::Enumeration::Row &r : table->rows)
            choices.push_back({{"value", r.number}, {"name", choice_name(r.name)}});
    } else {
        return;
    }
    for (nlohmann::json &c : choices) {
        // Help is matched by number, so a choice with no table row of that number gets no "help"
        // key.
        const std::string help = help_of(c["value"].get<int>());
        if (!help.empty()) c["help"] = help;
    }
    parameter["choices"] = std::move(choices);
    if (table) parameter["choices_reference"] = reference_anchor(shader, table->title);
}

}  // namespace

std::string plain_text(const std::string &markdown) {
    // Inline Markdown links are replaced by their bracketed words; every backtick is then removed,
    // keeping the code's text.
    static const std::regex link(R"(\[([^\]]*)\]\([^)]*\))");
    std::string s = std::regex_replace(markdown, link, "$1");
    s.erase(std::remove(s.begin(), s.end(), '`'), s.end());
    return s;
}

nlohmann::json shader_catalogue(const std::vector<std::string> &search_path) {
    nlohmann::json shaders = nlohmann::json::array();
    // Each name found is loaded from the search path, so one declaration that cannot be read ends
    // the whole catalogue rather than skipping that shader.
    for (const std::string &name : host::find_shaders(search_path)) {
        const host::Declaration d = host::load_declaration(name, search_path);
        const docs::ShaderNotes *notes = docs::notes_of(d.shader);
        const std::vector<docs::Enumeration> documented = docs::enumerations_of(d.shader);
        nlohmann::json shader = {{"name", d.shader}, {"result", host::type_name(d.result_type)}};
        if (notes) {
            const std::string summary = notes->summary;
            // The summary is the first paragraph, up to the first blank line. When there is none,
            // find returns npos and substr takes the whole text.
            shader["summary"] = plain_text(summary.substr(0, summary.find("\n\n")));
            shader["reference"] = reference_page(d.shader);
            // A structure's outputs are documented per member below, so result_help is given only
            // for other result types, from the first output note.
            if (d.result_type != host::ValueType::structure && !notes->outputs.empty())
                shader["result_help"] = plain_text(notes->outputs.front().text);
        }
        shader["members"] = nlohmann::json::array();
        for (const host::Member &m : d.members) {
            nlohmann::json member = {{"name", m.name}, {"type", host::type_name(m.type)}};
            if (const char *text = notes ? docs::note_text(notes->outputs, m.name) : nullptr)
                member["help"] = plain_text(text);
            shader["members"].push_back(std::move(member));
        }
        shader["parameters"] = nlohmann::json::array();
        for (const host::ParameterDecl &p : d.parameters) {
            nlohmann::json parameter = {{"name", p.name},
                                        {"type", host::type_name(p.type)},
                                        {"array", p.is_array},
                                        {"default", default_value(p)}};
            // Help, range and reference appear only when the notes document the parameter. A range
            // whose text is empty is left out, since its first character is tested.
            if (const docs::ParameterNote *n = notes ? docs::parameter_note(*notes, p.name) : nullptr) {
                parameter["help"] = plain_text(n->text);
                if (*n->range) parameter["range"] = n->range;
                parameter["reference"] = reference_anchor(d.shader, p.name);
            }
            // Choices are added whether or not the shader has notes.
            add_choices(parameter, d.shader, p.name, documented);
            shader["parameters"].push_back(std::move(parameter));
        }
        shaders.push_back(std::move(shader));
    }
    return {{"shaders", std::move(shaders)}};
}

}  // namespace vek::serve
