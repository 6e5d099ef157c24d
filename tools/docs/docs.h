// The shader reference, written in one go: the Markdown pages with their
// pictures (committed under docs/shaders/), and the same pages as HTML with
// the same pictures (into a build folder).
#pragma once

#include <string>
#include <vector>

#include "tools/docs/pictures.h"

namespace vek::docs {

struct DocsOptions {
    std::string markdown_folder;  // the Markdown pages and img/; "" for none
    std::string html_folder;      // the HTML pages and img/; "" for none
    std::string examples_folder;  // the example networks the using page shows
    PictureSettings pictures;
};

struct DocsResult {
    std::vector<std::string> files;  // every file written
    int pictures = 0;
    double seconds = 0.0;
};

// The shaders the reference documents, in its order.
std::vector<std::string> documented_shaders();

// Writes everything. Every declaration and example network is read, and every
// page built, before anything is written; a fault throws, naming where it lies.
DocsResult write_docs(const DocsOptions &options);

// A Markdown page as a standalone HTML page (tables, pictures, code), its
// headings given the anchors anchor_of() makes.
std::string html_page(const std::string &title, const std::string &markdown);

}  // namespace vek::docs
