// The built-in gallery rendered into one page: the swatch pictures by the
// swatch renderer, the pictures on geometry by the scene renderer.
#include "tools/gallery/gallery.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "scene/scene.h"
#include "stand_in_host/declaration.h"
#include "stand_in_host/network.h"
#include "tools/gallery/baking.h"
#include "tools/render/film.h"
#include "tools/swatch/atomic_write.h"
#include "tools/swatch/swatch.h"

namespace vek::gallery {

namespace fs = std::filesystem;

namespace {

// Escapes the four characters that matter in text and in double-quoted attributes, so "a<b"
// becomes "a&lt;b". Single quotes pass through unchanged, so callers put attribute values in
// double quotes.
std::string html_escape(const std::string &s) {
    std::string out;
    for (char c : s) {
        if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// A caption as the page shows it: a line may break after an underscore of a
// name (between the name's words) as well as at a blank, never inside a word.
std::string caption_html(const std::string &text) {
    std::string out;
    // Escaping comes first so that the inserted <wbr> tags are not escaped in turn; "grid_kind"
    // becomes "grid_<wbr>kind".
    for (char c : html_escape(text)) {
        out += c;
        if (c == '_') out += "<wbr>";
    }
    return out;
}

// Every picture enlarges on click, scaled to most of the window with its
// caption under it; a click or Escape closes it.
constexpr const char *enlarging = R"(<div id="enlarged" hidden><img alt=""><p></p></div>
<script>
const enlarged = document.getElementById('enlarged');
const big = enlarged.querySelector('img'), bigCaption = enlarged.querySelector('p');
for (const img of document.querySelectorAll('figure img')) {
  img.addEventListener('click', () => {
    const scale = Math.min(0.92 * innerWidth / img.width, 0.84 * innerHeight / img.height);
    big.src = img.src;
    big.alt = img.alt;
    big.width = Math.round(img.width * scale);
    big.height = Math.round(img.height * scale);
    bigCaption.textContent = img.closest('figure').querySelector('figcaption').textContent;
    enlarged.hidden = false;
  });
}
enlarged.addEventListener('click', () => { enlarged.hidden = true; });
document.addEventListener('keydown', (e) => { if (e.key === 'Escape') enlarged.hidden = true; });
</script>
)";

// Uses the folder from the options; when that is empty and the build defines VEK_SCENES_DIR, uses
// that instead. Without the define, an empty option stays empty.
std::string scene_folder(const GalleryOptions &options) {
#ifdef VEK_SCENES_DIR
    if (options.scene_folder.empty()) return VEK_SCENES_DIR;
#endif
    return options.scene_folder;
}

}  // namespace

std::string default_gallery_directory() {
    std::error_code ec;
    // Reads the running program's path from the /proc/self/exe link. When the link cannot be read,
    // the error code is set and the fallback is used. A program at <build>/bin/vek yields
    // <build>/gallery.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.parent_path().filename() == "bin") return (exe.parent_path().parent_path() / "gallery").string();
    return "vek-gallery";
}

// This order is the page's order. A section appears only when some rendered item's section string
// equals its title exactly.
std::vector<GallerySection> gallery_sections() {
    return {
        {"Grid patterns", "Vek_Grid_MultiOut, every pattern kind; solid kinds on a slice tilted by the rotate group."},
        {"Grid patterns with distortion", "The same kinds displaced by lattice value noise (amount 0.4, cubic fade)."},
        {"Mixer modes in RGB", "Vek_Mixer: orange stripes (top) over a blue checker (base), amount 1."},
        {"Mixer modes in HSV", "The same pair mixed in hue, saturation and value."},
        {"Distance", "Vek_Distance around an instance at the swatch's centre, remapped to a 0-to-1 gradient."},
        {"Replace alpha", "Vek_Replace_Alpha over a mixer result; the page's checkerboard shows through the alpha."},
        {"Networks", "All four shaders connected."},
        {"Grid patterns on geometry",
         "Every pattern kind in each object's own space: a sphere, a box and a torus mesh, under one distant light."},
        {"Mixes on geometry", "The stripes over the checker on the same objects."},
        {"Distance on geometry", "Vek_Distance from the sphere on every surface, the floor too, remapped to 0 to 1."},
        {"Replace alpha on geometry",
         "Vek_Replace_Alpha hands an opacity to the host on a pane in front of the sphere and the box; "
         "the renderer composites what lies behind."},
    };
}

std::vector<GalleryItem> gallery_items() {
    std::vector<GalleryItem> items = swatch_items();
    // Appends the geometry items after the swatch items.
    for (GalleryItem &item : geometry_items()) items.push_back(std::move(item));
    return items;
}

swatch::Image render_geometry_item(const GalleryItem &item, const GalleryOptions &options) {
    // Named as a file in the scenes folder, so the scene's meshes resolve there.
    const std::string file = (fs::path(scene_folder(options)) / ("gallery_" + item.stem + ".json")).string();
    // The item's JSON is dumped to text and read back as a scene through the plug-in search path.
    const scene::Scene scene = scene::read_scene_text(item.scene.dump(), file, {options.search_path});
    render::Settings settings;
    settings.width = options.geometry_width;
    settings.height = options.geometry_height;
    // Per axis, as on the swatch.
    settings.samples = options.samples;
    settings.threads = options.threads;
    return render::render_scene(scene, settings);
}

std::string render_gallery(const GalleryOptions &options) {
    // Only shaders whose plug-in and declaration are both found count as available. With none,
    // nothing could render, so the function throws, listing the search path or noting that it is
    // empty.
    const std::vector<std::string> found = host::find_shaders(options.search_path);
    const std::set<std::string> available(found.begin(), found.end());
    if (available.empty()) {
        std::string where;
        for (const auto &d : options.search_path) where += " " + d;
        throw std::runtime_error("no plug-in with its declaration found in" + (where.empty() ? std::string(" (no search path)") : where));
    }
    // The swatch settings and load options are shared by every swatch item.
    fs::create_directories(options.directory);
    swatch::Swatch swatch;
    swatch.width = swatch.height = options.size;
    swatch.samples = options.samples;
    host::LoadOptions load;
    load.search_path = options.search_path;

    // Points into items, which is not changed after the loop, so the pointers stay valid while the
    // page is written.
    struct Rendered {
        const GalleryItem *item;
        std::vector<std::string> files;
    };
    const std::vector<GalleryItem> items = gallery_items();
    std::vector<Rendered> rendered;
    std::set<std::string> missing;
    // The timing covers only the items, not the baking or the writing of the page.
    const auto start = std::chrono::steady_clock::now();
    for (const GalleryItem &item : items) {
        bool ready = true;
        // Every shader an item lacks is recorded, not just the first, so the page lists all
        // missing plug-ins; the item is then skipped.
        for (const std::string &s : item.shaders)
            if (!available.count(s)) {
                missing.insert(s);
                ready = false;
            }
        if (!ready) continue;
        const fs::path target = fs::path(options.directory) / (item.stem + ".png");
        std::vector<std::string> files;
        // A geometry item gives one PNG, while write_image may give a swatch several files. Only
        // bare file names are kept because the page sits in the same folder.
        if (item.on_geometry()) {
            swatch::write_png(target.string(), render_geometry_item(item, options));
            files.push_back(target.filename().string());
        } else {
            const auto net = host::Network::load_text(item.network.dump(), "gallery:" + item.stem, load);
            const swatch::Image image = swatch::render_network(*net, swatch, options.threads);
            for (const std::string &f : swatch::write_image(target.string(), image))
                files.push_back(fs::path(f).filename().string());
        }
        rendered.push_back({&item, files});
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t on_geometry = 0;
    // Adds each bool as 0 or 1; the swatches are the rest of rendered.
    for (const Rendered &r : rendered) on_geometry += r.item->on_geometry();

    std::ostringstream html;
    // Figures are the picture's size plus 8 pixels wide, and the checkerboard behind each image
    // shows through transparent pixels. The time prints as whole milliseconds rounded to nearest,
    // so 1.2346 s prints as 1235 ms.
    html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Vek shader pack gallery</title>\n"
            "<style>body{font-family:sans-serif;margin:1.5em;background:#fafafa}"
            "section{display:flex;flex-wrap:wrap;gap:12px}"
            "figure{margin:0;width:" << options.size + 8 << "px;font-size:11px}"
            "figure.geometry{width:" << options.geometry_width + 8 << "px}"
            "img{display:block;image-rendering:pixelated;"
            "background:repeating-conic-gradient(#bbb 0 25%,#eee 0 50%) 0 0/16px 16px}"
            "figure img{cursor:zoom-in}figcaption{margin-top:3px}"
            "#enlarged{position:fixed;inset:0;display:flex;flex-direction:column;align-items:center;"
            "justify-content:center;background:rgba(20,20,20,.85);color:#fff;cursor:zoom-out}"
            "#enlarged[hidden]{display:none}#enlarged p{max-width:60em;margin:.6em 1em 0;text-align:center}"
            "</style></head><body>\n"
            "<h1>Vek shader pack gallery</h1>\n<p>"
         << rendered.size() - on_geometry << " swatches of " << options.size << "&times;" << options.size
         << " pixels and " << on_geometry << " scenes of " << options.geometry_width << "&times;"
         << options.geometry_height << ", " << options.samples << "&times;" << options.samples
         << " samples per pixel, rendered by the stand-in host in " << static_cast<int>(seconds * 1000 + 0.5)
         << " ms.</p>\n";
    // The names come from a set, so each appears once and in sorted order.
    if (!missing.empty()) {
        html << "<p><strong>Not shown, plug-ins not found:</strong>";
        for (const auto &m : missing) html << " " << html_escape(m);
        html << "</p>\n";
    }
    // Sections follow gallery_sections, and within a section items keep their render order.
    for (const GallerySection &section : gallery_sections()) {
        bool any = false;
        for (const Rendered &r : rendered) any = any || r.item->section == section.title;
        if (!any) continue;
        html << "<h2>" << html_escape(section.title) << "</h2>\n<p>" << html_escape(section.note) << "</p>\n<section>\n";
        for (const Rendered &r : rendered) {
            if (r.item->section != section.title) continue;
            const bool geometry = r.item->on_geometry();
            // All pictures of one item share its size: the swatch side or the geometry size.
            const int width = geometry ? options.geometry_width : options.size;
            const int height = geometry ? options.geometry_height : options.size;
            for (std::size_t i = 0; i < r.files.size(); ++i) {
                html << "<figure" << (geometry ? " class=\"geometry\"" : "") << "><img src=\""
                     << html_escape(r.files[i]) << "\" width=\"" << width << "\" height=\"" << height << "\" alt=\""
                     << html_escape(r.item->label) << "\"><figcaption>" << caption_html(r.item->label);
                // An item's later files are told apart by the second extension in their name, so
                // for x.alpha.png the caption gains " (alpha)". The first file's caption is the
                // bare label.
                if (i > 0) html << " (" << html_escape(fs::path(r.files[i]).stem().extension().string().substr(1)) << ")";
                html << "</figcaption></figure>\n";
            }
        }
        html << "</section>\n";
    }
    // Baking: a map baked over a torus beside the torus rendered with it.
    html << "<h2>Baking</h2>\n<p>vek bake: a material shaded over a mesh's texture layout into a texture map, texel by "
            "texel, as the scene renderer shades a hit; any renderer can then show the look with the map alone.</p>\n";
    // A baking failure does not stop the page: the opened section is closed and the error is shown
    // in its place. Since bake_pictures returns before any figure is written, the section never
    // holds partial figures.
    try {
        html << "<section>\n";
        for (const BakedPicture &p : bake_pictures(options.directory, options.search_path, options.threads))
            html << "<figure style=\"width:" << p.width + 8 << "px\"><img src=\"" << html_escape(p.file)
                 << "\" width=\"" << p.width << "\" height=\"" << p.height << "\" alt=\"" << html_escape(p.caption)
                 << "\"><figcaption>" << caption_html(p.caption) << "</figcaption></figure>\n";
        html << "</section>\n";
    } catch (const std::exception &e) {
        html << "</section>\n<p><strong>Not shown:</strong> " << html_escape(e.what()) << "</p>\n";
    }
    // The script goes after every figure because it binds click handlers only to the figure images
    // present when it runs.
    html << enlarging << "</body></html>\n";

    const fs::path page = fs::path(options.directory) / "index.html";
    // The page is written to the temporary path that write_atomically hands over, and a failed
    // write throws from inside the callback.
    swatch::write_atomically(page.string(), [&](const std::string &tmp) {
        std::ofstream out(tmp);
        out << html.str();
        if (!out) throw std::runtime_error("cannot write " + page.string());
    });
    // The caller gets the page's absolute, normalised path even when the directory option is
    // relative.
    return fs::absolute(page).lexically_normal().string();
}

}  // namespace vek::gallery
