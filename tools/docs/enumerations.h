// The kinds and modes of the shaders as tables of the reference, read from the
// shaders' own lists: the grid's pattern kinds, its component modes, point
// sources and fade curves; the mixer's mixing and alpha modes with their
// formulas; the distance shader's modes, frames and measures.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/docs/shader_notes.h"

namespace vek::docs {

// A swatch of one row: other parameters of the shown node, and how it is shown.
struct RowPicture {
    nlohmann::ordered_json setup;  // merged into the shown node's parameters
    View view;
};

struct Enumeration {
    std::string title;      // the section's heading
    std::string parameter;  // the parameter whose values these are
    std::string intro;      // Markdown
    bool numbered = true;   // the rows' numbers are values of the parameter
    std::vector<std::string> columns;          // headings after "number" and "name"
    std::vector<std::string> picture_columns;  // headings of the pictures, after the other columns
    struct Row {
        int number;
        std::string name;
        std::vector<std::string> cells;      // Markdown, one per column
        std::vector<RowPicture> pictures;    // one per picture column
    };
    std::vector<Row> rows;
};

// The enumerations of one shader, in the order its page shows them; none for
// a shader without any.
std::vector<Enumeration> enumerations_of(const std::string &shader);

// A formula as the shaders' lists write it, in plain notation: "b > t ? t : b"
// becomes "t if b > t, otherwise b", "std::fabs(t - b)" "abs(t - b)", "t * t" "t²".
std::string plain_formula(const std::string &code);

}  // namespace vek::docs
