// Writing the shader reference: pages, pictures, HTML.
#include "tools/docs/docs.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include "image/atomic_write.h"
#include "stand_in_host/declaration.h"
#include "tools/docs/pages.h"
#include "tools/docs/shader_notes.h"

namespace vek::docs {

namespace fs = std::filesystem;

namespace {

// The folder under each output folder that holds the pictures; remove_stale_pictures looks only
// inside it.
constexpr const char *pictures_folder = "img";
// The folder under the HTML folder that the example network files are written into, beside the
// pages that link to them.
constexpr const char *examples_subfolder = "examples";

void write_text(const fs::path &path, const std::string &text) {
    // Writes the whole text to the temporary path that image::write_atomically hands over. Closing
    // before testing the stream makes a failed flush count as a failure, which is thrown naming
    // the final path rather than the temporary one.
    image::write_atomically(path.string(), [&](const std::string &temporary) {
        std::ofstream out(temporary, std::ios::binary);
        out << text;
        out.close();
        if (!out) throw std::runtime_error("cannot write " + path.string());
    });
}

// Turns rendered HTML back into plain text. Every tag is removed first, then &amp;, &lt;, &gt; and
// &quot; are decoded. For example, a code span holding "x &amp; y" becomes "x & y".
std::string unescaped_html(std::string s) {
    s = std::regex_replace(s, std::regex("<[^>]*>"), "");
    s = std::regex_replace(s, std::regex("&amp;"), "&");
    s = std::regex_replace(s, std::regex("&lt;"), "<");
    s = std::regex_replace(s, std::regex("&gt;"), ">");
    return std::regex_replace(s, std::regex("&quot;"), "\"");
}

// Every picture under <folder>/img that the reference no longer shows.
void remove_stale_pictures(const fs::path &folder, const std::set<std::string> &kept) {
    // kept holds paths relative to the output folder, in the form img/name.png with '/'
    // separators. Each file found is turned into that form before it is looked up.
    const fs::path root = folder / pictures_folder;
    std::error_code ec;
    // A missing img folder means there is nothing to remove. The error code keeps both the check
    // and the walk from throwing.
    if (!fs::is_directory(root, ec)) return;
    std::vector<fs::path> stale;
    for (const auto &entry : fs::recursive_directory_iterator(root, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".png" &&
            !kept.count(entry.path().lexically_relative(folder).generic_string()))
            stale.push_back(entry.path());
    // Stale paths are gathered during the walk and removed only afterwards, so the directory is
    // not changed while it is being iterated.
    for (const fs::path &p : stale) fs::remove(p);
}

}  // namespace

// The shader names in the order of shader_notes(). write_docs loads declarations and builds shader
// pages in this order.
std::vector<std::string> documented_shaders() {
    std::vector<std::string> out;
    for (const ShaderNotes &n : shader_notes()) out.push_back(n.shader);
    return out;
}

std::string html_page(const std::string &title, const std::string &markdown) {
    static std::once_flag registered;
    // The GFM extensions are registered with cmark once per process, even when pages are rendered
    // from several threads.
    std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    // Attaching the table extension makes the pipe tables of the pages render as HTML tables
    // instead of plain paragraphs.
    cmark_parser_attach_syntax_extension(parser, cmark_find_syntax_extension("table"));
    cmark_parser_feed(parser, markdown.data(), markdown.size());
    cmark_node *document = cmark_parser_finish(parser);
    char *rendered = cmark_render_html(document, CMARK_OPT_DEFAULT, cmark_parser_get_syntax_extensions(parser));
    std::string body = rendered;
    // The rendered string was allocated by cmark, so it is copied into body and then released
    // through cmark's own allocator.
    cmark_get_default_mem_allocator()->free(rendered);
    cmark_node_free(document);
    cmark_parser_free(parser);

    // Headings get the anchors the pages link to, as a repository browser gives them.
    std::string anchored;
    // The back-reference makes a heading close at its own level. The lazy match stops at the first
    // such closing tag, and [\s\S] lets the heading text span lines.
    const std::regex heading("<h([1-6])>([\\s\\S]*?)</h\\1>");
    auto last = body.cbegin();
    for (std::sregex_iterator it(body.begin(), body.end(), heading), end; it != end; ++it) {
        const std::smatch &m = *it;
        // Text between headings is copied unchanged. Each heading is rebuilt with an id that
        // anchor_of makes from its text with tags removed and entities decoded, so "The mix mode"
        // with "mix" in a code span gets anchor_of("The mix mode").
        anchored.append(last, m[0].first);
        anchored += "<h" + m[1].str() + " id=\"" + anchor_of(unescaped_html(m[2].str())) + "\">" + m[2].str() +
                    "</h" + m[1].str() + ">";
        last = m[0].second;
    }
    // Copies whatever follows the last heading, or the whole body when there is no heading.
    anchored.append(last, body.cend());

    // The title has its tags removed and entities decoded before it is placed in the title
    // element.
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + unescaped_html(title) +
           "</title>\n<style>body{font-family:sans-serif;max-width:60em;margin:1.5em auto;padding:0 1em;"
           "line-height:1.45}table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:3px 6px;"
           "vertical-align:top}img{image-rendering:pixelated}code{background:#f2f2f2}"
           "pre{background:#f6f6f6;padding:.6em;overflow:auto}</style></head><body>\n" +
           anchored + "</body></html>\n";
}

DocsResult write_docs(const DocsOptions &options) {
    // Timed with the steady clock, so the reported seconds are not affected by wall-clock changes.
    const auto start = std::chrono::steady_clock::now();
    if (options.markdown_folder.empty() && options.html_folder.empty())
        throw std::runtime_error("nothing to write: neither a Markdown nor an HTML folder");

    // Everything is read and built first.
    std::vector<host::Declaration> declarations;
    // Declarations are loaded in the documented order, and a failing load throws before any file
    // is touched.
    for (const std::string &shader : documented_shaders())
        declarations.push_back(host::load_declaration(shader, options.pictures.search_path));
    const std::vector<Example> examples =
        options.examples_folder.empty() ? std::vector<Example>{} : read_examples(options.examples_folder);

    struct Built {
        std::vector<Page> markdown, html;
        std::vector<Picture> pictures;
    } built;
    // Both link styles build the full page set: index, one page per shader, then the using page.
    // Each pass gathers the pictures its pages ask for. The list left in built.pictures is the one
    // from the HTML pass, which runs last.
    for (const auto &[style, pages] : {std::pair<LinkStyle, std::vector<Page> *>{{"md"}, &built.markdown},
                                       std::pair<LinkStyle, std::vector<Page> *>{{"html"}, &built.html}}) {
        std::vector<Picture> pictures;
        pages->push_back(index_page(declarations, style));
        for (const host::Declaration &d : declarations) pages->push_back(shader_page(d, style, pictures));
        pages->push_back(using_page(examples, style, pictures));
        built.pictures = std::move(pictures);
    }

    DocsResult result;
    result.pictures = static_cast<int>(built.pictures.size());
    // picture_files drops repeated names, while result.pictures counts every entry of the list.
    std::set<std::string> picture_files;
    for (const Picture &p : built.pictures) picture_files.insert(p.file);

    // The pictures are rendered once, into the first folder, and copied to the other.
    const fs::path first = options.markdown_folder.empty() ? options.html_folder : options.markdown_folder;
    if (!options.html_folder.empty()) fs::create_directories(options.html_folder);
    // Each picture's file is a path relative to the output folder, so its parent folders must
    // exist before rendering into them.
    for (const std::string &f : picture_files) fs::create_directories((first / f).parent_path());
    render_pictures(built.pictures, first.string(), options.pictures);
    // Runs after rendering, so it deletes only PNGs under img that no page still uses.
    remove_stale_pictures(first, picture_files);
    for (const std::string &f : picture_files) result.files.push_back((first / f).string());

    if (!options.markdown_folder.empty())
        for (const Page &p : built.markdown) {
            const fs::path path = fs::path(options.markdown_folder) / (p.stem + ".md");
            write_text(path, p.markdown);
            result.files.push_back(path.string());
        }
    if (!options.html_folder.empty()) {
        const fs::path html = options.html_folder;
        // When both outputs name the same folder, the pictures are already in place and are not
        // copied a second time.
        if (html != first) {
            for (const std::string &f : picture_files) {
                fs::create_directories((html / f).parent_path());
                fs::copy_file(first / f, html / f, fs::copy_options::overwrite_existing);
                result.files.push_back((html / f).string());
            }
            remove_stale_pictures(html, picture_files);
        }
        for (const Page &p : built.html) {
            // The README page is written as index.html, so the HTML folder opens on it.
            const fs::path path = html / ((p.stem == "README" ? std::string("index") : p.stem) + ".html");
            write_text(path, html_page(p.title, p.markdown));
            result.files.push_back(path.string());
        }
        // The using page links the example files themselves.
        if (!examples.empty()) {
            fs::create_directories(html / examples_subfolder);
            for (const Example &ex : examples) {
                write_text(html / examples_subfolder / ex.file, ex.text);
                result.files.push_back((html / examples_subfolder / ex.file).string());
            }
        }
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
}

}  // namespace vek::docs
