// The shader reference served beside the page, under /reference/, so that the
// help's links work without a network: the HTML pages `vek docs` writes,
// built from the declarations found when the reference is first asked for
// (a fifth of a second, kept from the server's start), and their pictures
// rendered the first time they are asked for and kept (a fixed set, about
// 1 MB in all).
// Only the files the pages name are answered; no path reaches the disk.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/docs/pictures.h"

namespace vek::serve {

// Where the reference lives on the server; its index is this path itself.
constexpr const char *reference_root = "/reference/";

// The reference's page of a shader, and a heading's place on it, as the page links them.
std::string reference_page(const std::string &shader);
std::string reference_anchor(const std::string &shader, const std::string &heading);

struct ReferenceFile {
    std::string content_type;
    std::string body;
};

class Reference {
public:
    // The pages of the documented shaders found on the search path and of the
    // examples in `examples_folder` (none when it is not there), built at the
    // first find(). A fault leaves the reference empty, its index saying why.
    // `load_mutex` is held while a picture's networks are loaded, rendered and
    // unloaded.
    Reference(const std::vector<std::string> &search_path, int threads, std::string examples_folder,
              std::mutex &load_mutex);

    // The file at `path` below the root ("" the index, "Vek_Mixer.html",
    // "img/Vek_Mixer/amount.png"); false when the reference has no such file.
    // Throws when a picture cannot be rendered.
    bool find(const std::string &path, ReferenceFile &out);

private:
    void build();

    std::string examples_folder_;
    std::once_flag built_;
    std::map<std::string, ReferenceFile> files_;  // pages and example files
    std::map<std::string, docs::Picture> pictures_;
    docs::PictureSettings settings_;
    std::mutex &load_mutex_;
    std::mutex rendered_mutex_;  // guards what follows
    std::map<std::string, std::string> rendered_;
};

}  // namespace vek::serve
