/*
 * Builds the HTML reference once, on the first lookup, into a map from path to content type and
 * body. The map holds an index page, one page for each documented shader also found on the search
 * path, a page of examples, and the example files. Pictures the pages use are not rendered while
 * building: each is rendered on its first request under the shared load mutex and kept for later
 * requests. If building throws, the reference is one page saying why.
 */
#include "tools/serve/reference.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

#include "stand_in_host/declaration.h"
#include "tools/docs/docs.h"
#include "tools/docs/pages.h"

namespace vek::serve {

namespace fs = std::filesystem;

namespace {

constexpr const char *html_type = "text/html; charset=utf-8";

// Escapes only <, > and &, enough for text placed in an element's content but not inside an
// attribute value.
std::string escaped_html(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

}  // namespace

// reference_page("noise") is reference_root followed by "noise.html".
std::string reference_page(const std::string &shader) { return reference_root + shader + ".html"; }

std::string reference_anchor(const std::string &shader, const std::string &heading) {
    return reference_page(shader) + "#" + docs::anchor_of(heading);
}

Reference::Reference(const std::vector<std::string> &search_path, int threads, std::string examples_folder,
                     std::mutex &load_mutex)
    : examples_folder_(std::move(examples_folder)), load_mutex_(load_mutex) {
    settings_.search_path = search_path;
    settings_.threads = threads;
}

void Reference::build() {
    const std::vector<std::string> &search_path = settings_.search_path;
    const std::string &examples_folder = examples_folder_;
    try {
        const std::vector<std::string> found = host::find_shaders(search_path);
        std::vector<host::Declaration> declarations;
        // Only shaders both documented and found get a page, in the order of documented_shaders.
        for (const std::string &shader : docs::documented_shaders())
            if (std::find(found.begin(), found.end(), shader) != found.end())
                declarations.push_back(host::load_declaration(shader, search_path));
        std::error_code ec;
        // A missing examples folder gives no examples rather than an error; the using page is
        // still built.
        const std::vector<docs::Example> examples = fs::is_directory(examples_folder, ec)
                                                        ? docs::read_examples(examples_folder)
                                                        : std::vector<docs::Example>{};
        const docs::LinkStyle html{"html"};
        std::vector<docs::Picture> pictures;
        std::vector<docs::Page> pages{docs::index_page(declarations, html)};
        for (const host::Declaration &d : declarations) pages.push_back(docs::shader_page(d, html, pictures));
        pages.push_back(docs::using_page(examples, html, pictures));
        // The README page is served as index.html, every other page as its stem plus ".html".
        for (const docs::Page &p : pages)
            files_[p.stem == "README" ? "index.html" : p.stem + ".html"] = {html_type,
                                                                             docs::html_page(p.title, p.markdown)};
        for (const docs::Example &ex : examples)
            files_["examples/" + ex.file] = {"application/json", ex.text};
        for (docs::Picture &p : pictures) pictures_[p.file] = std::move(p);
    } catch (const std::exception &e) {
        // Whatever was built before the throw is dropped, so lookups see either the whole
        // reference or only the error page.
        files_.clear();
        pictures_.clear();
        files_["index.html"] = {html_type, "<!DOCTYPE html>\n<title>No reference</title><p>The reference could not "
                                           "be built: " + escaped_html(e.what()) + "</p>\n"};
    }
    // Set on both paths, so the empty path always answers the same index.
    files_[""] = files_["index.html"];
}

bool Reference::find(const std::string &path, ReferenceFile &out) {
    // call_once runs build on the first lookup only, and other threads wait for it. After that,
    // files_ and pictures_ are only read here, so lookups use them without a lock.
    std::call_once(built_, [this] { build(); });
    const auto file = files_.find(path);
    if (file != files_.end()) {
        out = file->second;
        return true;
    }
    const auto picture = pictures_.find(path);
    if (picture == pictures_.end()) return false;
    out.content_type = "image/png";
    {
        // The cache lock is not held while rendering, so two first requests for one picture may
        // both render it; emplace then keeps the body stored first.
        std::lock_guard<std::mutex> lock(rendered_mutex_);
        const auto done = rendered_.find(path);
        if (done != rendered_.end()) {
            out.body = done->second;
            return true;
        }
    }
    std::vector<unsigned char> png;
    {
        // Loading opens plug-ins, which takes turns with the server's networks.
        std::lock_guard<std::mutex> lock(load_mutex_);
        // Given a list of one picture, front() is that picture's PNG.
        png = docs::picture_pngs({picture->second}, settings_).front();
    }
    out.body.assign(png.begin(), png.end());
    std::lock_guard<std::mutex> lock(rendered_mutex_);
    rendered_.emplace(path, out.body);
    return true;
}

}  // namespace vek::serve
