// Rendering a network over a swatch for the tools: the search path, the
// network file's swatch settings, the render, and writing the image by its
// file's extension.
#include "tools/swatch/swatch.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include <unistd.h>

#include <tbb/task_arena.h>

#include "stand_in_host/number_bounds.h"

namespace vek::swatch {

namespace fs = std::filesystem;

// Builds the plug-in search list in order: first the "plugins" directory beside the directory
// holding the running executable (prefix/bin/tool gives prefix/plugins), only when /proc/self/exe
// resolves and that directory exists, then the compiled-in directory when one is defined.
std::vector<std::string> default_search_path() {
    std::vector<std::string> path;
    std::error_code ec;
    // The error_code overloads keep an unreadable link or a missing /proc from throwing; the list
    // then just lacks that entry.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = exe.parent_path().parent_path() / "plugins";
        if (fs::is_directory(beside, ec)) path.push_back(beside.string());
    }
#ifdef VEK_PLUGIN_DIR
    // The compiled-in directory is left out only when it equals the first entry, compared
    // lexically as paths without resolving links; an empty list always gets it.
    if (path.empty() || fs::path(path.front()) != fs::path(VEK_PLUGIN_DIR)) path.push_back(VEK_PLUGIN_DIR);
#endif
    return path;
}

namespace {

// Puts the message in a NetworkError on the network's file, with the two middle fields empty and
// the text prefixed by "\"swatch\": ".
host::NetworkError swatch_error(const host::Network &network, const std::string &what) {
    return host::NetworkError(network.file(), "", "", "\"swatch\": " + what);
}

// A whole number from 1 to `most` as the file wrote it, judged before it is
// narrowed to an int (a wider one would wrap into range).
bool whole_from_one_to(const nlohmann::json &v, int most) {
    // Non-negative JSON integers arrive as unsigned and are checked as 64-bit, so 4294967304 is
    // refused rather than wrapping to 8 when narrowed; signed ones are checked as int64, which
    // refuses 0 and negatives. A float such as 2.0 fails both tests.
    if (v.is_number_unsigned()) return v.get<std::uint64_t>() >= 1 && v.get<std::uint64_t>() <= std::uint64_t(most);
    return v.is_number_integer() && v.get<std::int64_t>() >= 1 && v.get<std::int64_t>() <= most;
}

}  // namespace

// Starts from `base` and overrides only the keys the document's "swatch" object names; a document
// that is not an object, or has no "swatch", gives base back unchanged. Any unknown key or bad
// value throws, so a half-applied swatch is never returned.
Swatch swatch_from_document(const host::Network &network, Swatch base) {
    const auto &doc = network.document();
    if (!doc.is_object() || !doc.contains("swatch")) return base;
    const auto &s = doc["swatch"];
    if (!s.is_object()) throw swatch_error(network, "must be an object");
    for (auto it = s.begin(); it != s.end(); ++it) {
        const std::string &key = it.key();
        const auto &v = it.value();
        if (key == "size") {
            // Both sides are range-checked on the raw JSON values before either is narrowed by
            // get<int>().
            if (!v.is_array() || v.size() != 2 || !whole_from_one_to(v[0], max_swatch_side) ||
                !whole_from_one_to(v[1], max_swatch_side))
                throw swatch_error(network, "\"size\" must be [width, height], two whole numbers from 1 to " +
                                                std::to_string(max_swatch_side));
            base.width = v[0].get<int>();
            base.height = v[1].get<int>();
        } else if (key == "rect") {
            if (!v.is_array() || v.size() != 4)
                throw swatch_error(network, "\"rect\" must be [x0, y0, x1, y1]");
            // Each value must be a number before it is read as a double; host::rect_problem then
            // judges the four together, and any non-empty text it returns becomes the message.
            double r[4];
            for (int i = 0; i < 4; ++i) {
                if (!v[i].is_number()) throw swatch_error(network, "\"rect\" must be [x0, y0, x1, y1], four numbers");
                r[i] = v[i].get<double>();
            }
            const std::string problem = host::rect_problem(r);
            if (!problem.empty()) throw swatch_error(network, problem);
            base.x0 = r[0], base.y0 = r[1], base.x1 = r[2], base.y1 = r[3];
        } else if (key == "samples") {
            if (!whole_from_one_to(v, max_samples_per_axis))
                throw swatch_error(network, "\"samples\" must be a whole number from 1 to " +
                                                std::to_string(max_samples_per_axis));
            base.samples = v.get<int>();
        } else {
            // The message lists the three keys accepted above.
            throw swatch_error(network, "unknown key \"" + key + "\" (size, rect, samples)");
        }
    }
    return base;
}

// Renders one channel per network channel plus a trailing "opacity" channel at index
// channels().size(); `make` gives each sampler its own ShadingContext on the captured network, and
// `note` ORs each sampler's opacity_not_one into one flag.
Image render_network(const host::Network &network, const Swatch &swatch, int threads, bool progress) {
    std::vector<std::string> names;
    for (const host::Channel &c : network.channels()) names.push_back(c.name);
    const int opacity_channel = static_cast<int>(names.size());
    names.push_back("opacity");
    const std::function<NetworkSampler()> make = [&network, opacity_channel] {
        return NetworkSampler{std::make_unique<host::ShadingContext>(network), opacity_channel};
    };
    bool opacity_not_one = false;
    const std::function<void(const NetworkSampler &)> note = [&opacity_not_one](const NetworkSampler &sampler) {
        opacity_not_one |= sampler.opacity_not_one;
    };
    Image image = render<NetworkSampler>(swatch, names, threads, make, progress, note);
    // The opacity channel is kept only when it says something. When every
    // sample's opacity was 1, so is every pixel's (a mean of ones is one);
    // otherwise one sample per pixel keeps that sample's value, and only a
    // mean of several has to be looked at.
    if (opacity_not_one) {
        if (swatch.samples == 1) return image;
        const std::size_t n = image.channel_count();
        // Walks only the opacity values by stepping the channel count from its index: with three
        // channels plus opacity, n is 4 and p visits 3, 7, 11 and so on. The first value not
        // exactly 1.0f keeps the channel.
        for (std::size_t p = opacity_channel; p < image.pixels.size(); p += n)
            if (image.pixels[p] != 1.0f) return image;
    }
    // With the last name dropped, select_channels copies the image without the opacity channel.
    names.pop_back();
    // The copy runs on the render's own threads, no more.
    tbb::task_arena arena(threads > 0 ? threads : tbb::task_arena::automatic);
    return arena.execute([&] { return select_channels(image, names); });
}

std::vector<std::string> image_layers(const Image &image) { return image_layers(image.channels); }

// Groups channel names into layers in first-seen order, each once: a dotted name goes to the part
// before its last dot ("a.b.R" gives "a.b"), bare R, G, B, A, X, Y and Z share the layer "", and
// any other name is its own layer. {"R", "G", "B", "opacity"} gives {"", "opacity"}.
std::vector<std::string> image_layers(const std::vector<std::string> &channels) {
    std::vector<std::string> layers;
    auto add = [&](const std::string &l) {
        for (const auto &have : layers)
            if (have == l) return;
        layers.push_back(l);
    };
    for (const std::string &c : channels) {
        const auto dot = c.rfind('.');
        if (dot != std::string::npos) add(c.substr(0, dot));
        else if (c == "R" || c == "G" || c == "B" || c == "A" || c == "X" || c == "Y" || c == "Z") add("");
        else add(c);
    }
    return layers;
}

// Only the last extension is looked at, case-sensitively, so "out.PNG" or "out.tiff" is refused.
void check_output_path(const std::string &path) {
    const std::string ext = fs::path(path).extension().string();
    if (ext != ".exr" && ext != ".png")
        throw ImageError("cannot write " + path + ": the output must end in .exr or .png");
}

// An .exr takes every channel in one file; a .png is written once per layer, the first at path
// itself and each later one beside it as stem.layer.png, so out.png with layers "" and "opacity"
// gives out.png and out.opacity.png. The paths come back in writing order.
std::vector<std::string> write_image(const std::string &path, const Image &image) {
    check_output_path(path);
    if (fs::path(path).extension() == ".exr") {
        write_exr(path, image);
        return {path};
    }
    std::vector<std::string> written;
    const std::vector<std::string> layers = image_layers(image);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        fs::path target = path;
        // replace_filename keeps path's directory; the first layer keeps the name given, whichever
        // layer it is.
        if (i > 0) target.replace_filename(fs::path(path).stem().string() + "." + layers[i] + ".png");
        write_png(target.string(), image, layers[i]);
        written.push_back(target.string());
    }
    return written;
}

}  // namespace vek::swatch
