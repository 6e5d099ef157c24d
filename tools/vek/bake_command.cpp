// vek bake: reads a scene, picks the instance and what to bake over it (its
// own material, another of the scene's, or a network file), bakes and writes
// one map per UDIM tile.
#include "tools/vek/commands.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bake/baker.h"
#include "bake/map_files.h"
#include "image/image.h"
#include "scene/scene.h"
#include "stand_in_host/messages.h"
#include "stand_in_host/near_names.h"
#include "tools/cli/options.h"

namespace vek::cli {

using namespace vek::bake;

namespace {

// Options that CLI11 fills in add_bake_command and run_bake reads once. size and padding stay as
// raw text here and are parsed in run_bake, so a bad value ends in a BakeError that names it. An
// empty padding means the user gave no --padding.
struct BakeOptions {
    std::string scene_file, output, size = "1024x1024", instance, material, network;
    std::string padding;  // texels, "fill", or "" for the default of the format
    BakeSettings settings;
    MapFormat format;
    std::string exr_compression = "none";
    std::vector<std::string> plugin_dirs;
    bool quiet = false;
};

// The instance named, or the scene's only instance with a surface.
int pick_instance(const scene::Scene &scene, const std::string &name) {
    // A given name is passed unchanged to bake_instance, so this function does no check of its own
    // on it.
    if (!name.empty()) return bake_instance(scene, name);
    // Only instances whose object index is 0 or more count, so a locator with no object is
    // skipped. For example, in a scene with the locator "spot" and the mesh instance "e", "e" is
    // picked.
    int found = -1;
    for (std::size_t i = 0; i < scene.instances.size(); ++i)
        if (scene.instances[i].object >= 0) {
            // A second instance with a surface stops the search with an error instead of taking
            // the first one found, so the choice never depends on the scene's order.
            if (found >= 0) throw BakeError(scene.file + ": several instances: name one with --instance");
            found = static_cast<int>(i);
        }
    if (found < 0) throw BakeError(scene.file + ": no instance with a surface to bake onto");
    // The picked instance still goes through bake_instance by name, so it gets the same handling
    // as one named with --instance.
    return bake_instance(scene, scene.instances[found].name);
}

// --padding as given: a number of texels or "fill"; when not given, maps
// with mip-map levels are filled and the others padded by the default.
int padding_of(const std::string &text, bool mipmaps) {
    // With no --padding, a map with mip-map levels is filled so that its smaller levels keep the
    // charts' colours at the seams, as the help footer explains; other maps get default_padding.
    if (text.empty()) return mipmaps ? fill_padding : default_padding;
    if (text == "fill") return fill_padding;
    int texels = 0;
    // from_chars reads a leading minus, so "-1" comes back as -1. This function does no range
    // check. Text with no digits gives an error code, and so does a number too large for int.
    const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), texels);
    // Trailing text is refused: for "8x", from_chars stops at the 'x', so end falls short of the
    // text's end and this throws.
    if (fault != std::errc() || end != text.data() + text.size())
        throw BakeError("--padding must be a number of texels or fill, got \"" + text + "\"");
    return texels;
}

// Tiles whose overlaps are told one by one; the rest are summed up.
constexpr std::size_t overlap_tiles_told = 8;

// %g keeps at most six significant digits and drops trailing zeros, so 1.25 prints as "1.25" and
// 1.0 as "1", as the warning's u and v ranges expect.
std::string number_text(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// Where a tile's layout overlaps itself, for a user to find the shells laid
// over each other: the texels and the texture coordinates around the
// overlapped texels, and the first pairs of triangles found overlapping.
std::string overlap_text(const BakedTile &tile, int width, int height) {
    const Overlaps &o = tile.overlaps;
    // Turns the tile number into its grid column and row so the texel range can be printed in
    // tile-wide texture coordinates.
    const int column = (tile.udim - udim_first) % udim_columns, row = (tile.udim - udim_first) / udim_columns;
    // x1 and y1 are exclusive ends, so the printed texel ranges subtract one, while u and v use
    // the texel edges as they are. v is flipped because texel rows count down from the top.
    // Example: 16x16 tile 1002 (column 1, row 0), x 4 to 8, y 12 to 16 gives u 1 + 4/16 = 1.25 to
    // 1.5 and v 1 - 16/16 = 0 to 1 - 12/16 = 0.25.
    std::string text = "tile " + std::to_string(tile.udim) + ": " + std::to_string(o.texels) +
                       " texels written more than once, within texels x " + std::to_string(o.x0) + " to " +
                       std::to_string(o.x1 - 1) + ", y " + std::to_string(o.y0) + " to " + std::to_string(o.y1 - 1) +
                       " (u " + number_text(column + double(o.x0) / width) + " to " +
                       number_text(column + double(o.x1) / width) + ", v " +
                       number_text(row + 1 - double(o.y1) / height) + " to " +
                       number_text(row + 1 - double(o.y0) / height) + ")";
    for (std::size_t k = 0; k < o.pairs.size(); ++k)
        text += (k == 0 ? "; triangles " : ", ") + std::to_string(o.pairs[k].first) + " and " +
                std::to_string(o.pairs[k].second);
    // "among them" is added only when triangle pairs were listed.
    return text + (o.pairs.empty() ? "" : " among them");
}

// Prints one warning per overlapping tile for the first overlap_tiles_told tiles, then one summary
// line that gives the count and the total overlapping texels of the rest.
void warn_of_overlaps(const std::string &instance, const BakeResult &result, const BakeSettings &settings) {
    std::size_t told = 0, untold_texels = 0, untold_tiles = 0;
    for (const BakedTile &tile : result.tiles) {
        if (tile.overlaps.texels == 0) continue;
        // told grows only on tiles with overlaps, and the post-increment compares the old count,
        // so the first eight such tiles are told and the ninth and later ones are summed.
        if (told++ < overlap_tiles_told) {
            host::warn("instance \"" + instance + "\": its texture coordinates overlap in " +
                       overlap_text(tile, settings.width, settings.height));
        } else {
            untold_texels += tile.overlaps.texels, ++untold_tiles;
        }
    }
    if (untold_tiles > 0)
        host::warn("instance \"" + instance + "\": and in " + std::to_string(untold_tiles) + " more tiles, " +
                   std::to_string(untold_texels) + " texels");
}

// Checks options first, then reads the scene, picks the instance and network, and checks the tile
// layout before the bake. Output names are checked before baking, so each refused case raises a
// BakeError before write_tile_maps runs. Returns 0 once the maps are written.
int run_bake(const BakeOptions &o) {
    // A copy, so the options held by the command line stay unchanged while width, height, padding
    // and progress are set here.
    BakeSettings settings = o.settings;
    if (!cli::parse_size(o.size, settings.width, settings.height))
        throw BakeError("--size must be WxH, e.g. 1024x1024, got \"" + o.size + "\"");
    settings.padding = padding_of(o.padding, o.format.mipmaps);
    check_settings(settings);
    MapFormat format = o.format;
    format.compression = image::exr_compression_by_name(o.exr_compression);
    check_map_output(o.output, format);
    if (!o.material.empty() && !o.network.empty()) throw BakeError("--material and --network exclude each other");

    scene::ReadOptions read;
    // The same search path is reused when a network file is loaded below.
    read.search_path = search_path_or_default(o.plugin_dirs);
    const scene::Scene scene = scene::read_scene(o.scene_file, read);
    const int instance = pick_instance(scene, o.instance);
    const std::string &instance_name = scene.instances[instance].name;

    // loaded owns a network read from a file. Otherwise network points into a material of scene,
    // which is local and lives until the bake returns.
    std::unique_ptr<host::Network> loaded;
    const host::Network *network = nullptr;
    if (!o.network.empty()) {
        host::LoadOptions load;
        load.search_path = read.search_path;
        load.scene_instances = std::make_shared<const std::vector<host::Instance>>(scene.placements);
        loaded = host::Network::load_file(o.network, load);
        network = loaded.get();
    } else {
        const scene::Material *material = nullptr;
        // Without --material, the instance's own material is used. With it, the loop keeps the
        // last material of that name, and no match leaves the pointer null.
        if (o.material.empty()) material = &scene.materials[scene.instances[instance].material];
        for (const scene::Material &m : scene.materials)
            if (!o.material.empty() && m.name == o.material) material = &m;
        // Reached only with --material set. The message adds a suggestion and the list, for
        // example "M" gives did you mean "m"?.
        if (!material) {
            std::vector<std::string> names;
            for (const scene::Material &m : scene.materials) names.push_back(m.name);
            throw BakeError(scene.file + ": no material \"" + o.material + "\"" +
                            host::did_you_mean(o.material, names) + host::listed("the scene's materials", names));
        }
        // A material with no network, such as an image map, has nothing to bake and is refused.
        if (!material->network)
            throw BakeError(scene.file + ": material \"" + material->name +
                                  "\" is an image map, already a texture: bake a network");
        network = material->network.get();
    }

    const std::vector<int> udims = layout_udims(scene, instance, settings);
    // One file name cannot hold several tiles, so a layout over more than one tile needs the token
    // in the output name. This is refused before the bake so no time is spent on it.
    if (udims.size() > 1 && !has_udim_token(o.output)) {
        std::string list;
        // Joins the tile numbers as "1001, 1012".
        for (int u : udims) list += (list.empty() ? "" : ", ") + std::to_string(u);
        throw BakeError(o.output + ": instance \"" + instance_name + "\" is laid out over the UDIM tiles " + list +
                              ": put " + udim_token + " in the output's name for one file per tile");
    }
    settings.progress = !o.quiet;
    const BakeResult result = bake::bake(scene, instance, *network, settings);
    warn_of_overlaps(instance_name, result, settings);
    std::vector<TileMap> maps;
    // Each TileMap points at an image inside result, which stays alive until write_tile_maps
    // returns.
    for (const BakedTile &tile : result.tiles) maps.push_back({tile.udim, &tile.image});
    write_tile_maps(o.output, maps, format);
    return 0;
}

}  // namespace

void add_bake_command(CLI::App &vek, cli::Outcome &outcome) {
    // Shared and captured by the command's callback, so the options outlive this function. CLI11
    // fills them before the callback runs run_bake.
    auto o = std::make_shared<BakeOptions>();
    CLI::App *app = cli::add_command(vek, outcome, "bake",
                                "Bakes a material over an instance's texture layout into texture maps",
                                [o] { return run_bake(*o); });
    app->footer(
        "Every texel is the mean of N x N samples of the surface whose texture coordinates fall in it, shaded as "
        "the scene renderer shades a hit. Texels no triangle covers take their nearest covered neighbour's value "
        "over --padding texels, or all of them with --padding fill (the default with --mipmaps, so that the smaller "
        "levels keep the charts' colours at the seams); texels farther than a finite padding are 0 in every channel, "
        "transparent black. The \"coverage\" channel is 1 on covered texels, 0 elsewhere. Texture coordinates "
        "beyond 0..1 lie in UDIM tiles (1001 + floor(u) + 10 floor(v)): a layout over several tiles needs <UDIM> in "
        "the output's name, one file per tile. EXR: float, every channel. PNG: each layer a file, "
        "<stem>.coverage.png the coverage.");
    app->add_option("scene", o->scene_file, "Scene file (JSON), or a network file as a swatch scene")->required();
    app->add_option("-o,--output", o->output, "Output map: .exr or .png; <UDIM> in the name for one file per tile")
        ->required();
    app->add_option("--instance", o->instance, "The instance to bake (default: the scene's only one with a surface)");
    app->add_option("--material", o->material, "A material of the scene to bake (default: the instance's own)");
    app->add_option("--network", o->network, "A network file to bake, seeing the scene's instances");
    app->add_option("--size", o->size, "Map size WxH (default 1024x1024)");
    app->add_option("--samples", o->settings.samples, "Samples per texel along each axis (default 1)");
    app->add_option("--padding", o->padding,
                    "Texels of padding around each chart (0 to " + std::to_string(max_padding) +
                        "), or fill: every empty texel (default " + std::to_string(default_padding) +
                        "; fill with --mipmaps)");
    app->add_flag("--tiled", o->format.tiled, "EXR: tiled (" + std::to_string(exr_tile_side) + " x " +
                                                   std::to_string(exr_tile_side) + ") instead of scanlines");
    app->add_flag("--mipmaps", o->format.mipmaps, "EXR: tiled, with OpenEXR's mip-map levels");
    app->add_option("--exr-compression", o->exr_compression, "EXR compression: none, rle, zips, zip, piz (default none)");
    app->add_option("--png-bits", o->format.png_bits, "PNG: 8 or 16 bits per sample (default 8)");
    app->add_flag("--linear", o->format.png_linear, "PNG: store values linearly rather than sRGB-encoded");
    add_threads_option(*app, o->settings.threads);
    add_plugins_option(*app, o->plugin_dirs);
    app->add_flag("-q,--quiet", o->quiet, "No progress bar");
}

}  // namespace vek::cli
