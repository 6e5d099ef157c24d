// The reference's pages as Markdown: one per shader, built from its
// declaration, its enumerations and its notes; the page on using the pack in
// a host with its worked examples; and the index.
#pragma once

#include <string>
#include <vector>

#include "stand_in_host/declaration.h"
#include "tools/docs/pictures.h"

namespace vek::docs {

struct Page {
    std::string stem;      // file name without extension
    std::string title;
    std::string markdown;
};

// An example network of the using page, as its file holds it.
struct Example {
    std::string file;         // file name, e.g. "brick_wall.json"
    std::string title;        // its "title"
    std::string description;  // its "description", Markdown
    std::string text;         // the whole file
};

// Where the pages point to each other: "md" or "html".
struct LinkStyle {
    std::string extension;
};

// The heading's anchor as repository browsers make it: lower case, letters,
// digits, '-' and '_' kept, spaces turned into '-', the rest dropped.
std::string anchor_of(const std::string &heading);

// "vector" / "array of tag"; "0.25 0.25 0.25" / "off" / "empty", as a page shows them.
std::string type_text(const host::ParameterDecl &p);
std::string default_text(const host::ParameterDecl &p);

// The shader's page; its pictures are appended to `pictures`. Throws when the
// notes and the declaration disagree (a parameter without a note, a note
// naming no parameter).
Page shader_page(const host::Declaration &declaration, const LinkStyle &links, std::vector<Picture> &pictures);
Page using_page(const std::vector<Example> &examples, const LinkStyle &links, std::vector<Picture> &pictures);
Page index_page(const std::vector<host::Declaration> &declarations, const LinkStyle &links);

// The examples of a folder (*.json, by name); a file without a "title" and a
// "description" throws, naming it.
std::vector<Example> read_examples(const std::string &folder);

}  // namespace vek::docs
