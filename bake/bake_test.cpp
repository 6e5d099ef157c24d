// Baking against what it must agree with: the swatch renderer over a plane
// whose texture coordinates are its position, distances worked out by hand
// on a placed quad, the rasteriser's coverage and edge ownership, padding,
// UDIM tiles, overlaps, thread counts and the map files.
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include <ImfFrameBuffer.h>
#include <ImfTiledInputFile.h>

#include "bake/baker.h"
#include "bake/edge_padding.h"
#include "bake/map_files.h"
#include "bake/texel_raster.h"
#include "image/decoded_png.h"
#include "render/film.h"
#include "render/swatch.h"
#include "render/tiles.h"
#include "scene/scene.h"
#include "tests/support/bits.h"
#include "tests/support/file_size_limit.h"

namespace vek::bake {
namespace {

namespace fs = std::filesystem;

fs::path scratch(const std::string &name) {
    const fs::path dir = fs::temp_directory_path() / ("vek_bake_test_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void write_file(const fs::path &path, const std::string &text) { std::ofstream(path) << text; }

scene::Scene scene_in(const fs::path &dir, const std::string &text) {
    write_file(dir / "scene.json", text);
    return scene::read_scene((dir / "scene.json").string(), scene::ReadOptions{{VEK_PLUGIN_DIR}});
}

const host::Network &material(const scene::Scene &s, const std::string &name) {
    for (const scene::Material &m : s.materials)
        if (m.name == name) return *m.network;
    throw std::runtime_error("no material " + name);
}

// The unit square of z = 0 whose texture coordinates are its position.
constexpr const char *unit_square_obj = R"(v 0 0 0
v 1 0 0
v 1 1 0
v 0 1 0
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vn 0 0 1
f 1/1/1 2/2/1 3/3/1 4/4/1
)";

// Patterns in object space, a distance to an instance and the two mixed:
// every input a sample has (point, object point, texture space, instances).
constexpr const char *nodes = R"("nodes": {
    "solid": { "shader": "Vek_Grid_MultiOut", "params": { "pattern": 3, "coordinate_source": 0,
      "cell_size": [0.2, 0.2, 0.2], "rotate_mode": 2, "rotate_vector": [30, 40, 0] } },
    "flat": { "shader": "Vek_Grid_MultiOut", "params": { "pattern": 7, "cell_size": [0.25, 0.25, 0.25] } },
    "dist": { "shader": "Vek_Distance", "params": {
      "mode": 1, "references": ["ref"], "remap": true, "min_distance": 0.1, "max_distance": 0.6 } },
    "mix": { "shader": "Vek_Mixer", "params": { "color1": "=solid.color", "color2": "=flat.color", "mix_mode": 20,
      "amount": "=dist" } }
  }, "output": "mix")";

TEST(Bake, PlaneLaidOutAsItsPositionBakesTheSwatchBitForBit) {
    const fs::path dir = scratch("swatch");
    write_file(dir / "square.obj", unit_square_obj);
    const std::string net = std::string("{") + nodes + "}";
    const scene::Scene scene = scene_in(dir, R"({ "objects": { "square": { "type": "mesh", "file": "square.obj" } },
      "materials": { "m": )" + net + R"( },
      "instances": { "sheet": { "object": "square", "material": "m" }, "ref": { "translate": [0.3, 0.6, 0.1] } } })");
    host::LoadOptions load;
    load.search_path = {VEK_PLUGIN_DIR};
    const auto swatch_network = host::Network::load_text(
        std::string(R"({ "instances": { "ref": { "translate": [0.3, 0.6, 0.1] } }, )") + nodes + "}", "swatch.json", load);

    for (const int samples : {1, 3}) {
        BakeSettings settings;
        settings.width = 37, settings.height = 23, settings.samples = samples;
        const BakeResult baked = bake(scene, bake_instance(scene, "sheet"), material(scene, "m"), settings);
        ASSERT_EQ(baked.tiles.size(), 1u);
        EXPECT_EQ(baked.tiles[0].udim, 1001);
        EXPECT_EQ(baked.overlapped, 0u);
        const image::Image &map = baked.tiles[0].image;
        render::Swatch rect;
        rect.width = 37, rect.height = 23, rect.samples = samples;
        const image::Image expected = render::render_network(*swatch_network, rect, 1);
        ASSERT_EQ(map.channel_count(), expected.channel_count() + 1);  // and coverage
        for (int y = 0; y < map.height; ++y)
            for (int x = 0; x < map.width; ++x) {
                for (std::size_t c = 0; c < expected.channel_count(); ++c)
                    ASSERT_EQ(test::bits(map.at(x, y)[c]), test::bits(expected.at(x, y)[c]))
                        << "samples " << samples << " texel " << x << ", " << y << " " << expected.channels[c];
                ASSERT_EQ(map.at(x, y)[expected.channel_count()], 1.0f);
            }
    }
}

TEST(Bake, RenderOfTheMeshWithItsBakedMapShowsTheMap) {
    const fs::path dir = scratch("round_trip");
    write_file(dir / "square.obj", unit_square_obj);
    const std::string objects = R"("objects": { "square": { "type": "mesh", "file": "square.obj" } })";
    const scene::Scene source = scene_in(dir, "{" + objects + R"(, "materials": { "m": {)" + nodes + R"(} },
      "instances": { "sheet": { "object": "square", "material": "m" }, "ref": { "translate": [0.3, 0.6, 0.1] } } })");
    BakeSettings settings;
    settings.width = settings.height = 8;
    const image::Image map = bake(source, 0, material(source, "m"), settings).tiles.at(0).image;
    write_map((dir / "sheet.exr").string(), map, MapFormat{});

    // Seen from straight above, one pixel per texel, unlit: each pixel's
    // centre meets the surface at its texel's centre.
    const scene::Scene textured = scene_in(dir, "{" + objects + R"(,
      "camera": { "type": "orthographic", "position": [0.5, 0.5, 1], "look_at": [0.5, 0.5, 0], "width": 1 },
      "materials": { "baked": { "image": "sheet.exr" } },
      "instances": { "sheet": { "object": "square", "material": "baked" } } })");
    render::Settings view;
    view.width = view.height = 8;
    view.unlit = true;
    const image::Image seen = render::render_scene(textured, view);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(seen.at(x, y)[c], map.at(x, y)[c], 1e-4f) << x << ", " << y << " channel " << c;
}

// A 4 x 2 quad in the x-z plane laid out on the middle of the map, placed by
// translate (1, 2, 3) and scale (0.5, 1, 2). Corner by corner the object
// point is x = 8u - 4, z = 4v - 2, so the world point is (4u - 1, 2, 8v - 1)
// and its distance to a locator at (0, 2, 0) is sqrt((4u - 1)^2 + (8v - 1)^2).
TEST(Bake, KnownLayoutBakesTheDistanceAtTheSurfacePoint) {
    const fs::path dir = scratch("layout");
    write_file(dir / "quad.obj", R"(v -2 0 -1
v 2 0 -1
v 2 0 1
v -2 0 1
vt 0.25 0.25
vt 0.75 0.25
vt 0.75 0.75
vt 0.25 0.75
f 1/1 2/2 3/3 4/4
)");
    const scene::Scene scene = scene_in(dir, R"({ "objects": { "quad": { "type": "mesh", "file": "quad.obj" } },
      "materials": { "d": { "nodes": { "d": { "shader": "Vek_Distance", "params": { "mode": 1, "references": ["ref"] } } },
                            "output": "d" } },
      "instances": { "ref": { "translate": [0, 2, 0] },
                     "q": { "object": "quad", "material": "d", "translate": [1, 2, 3], "scale": [0.5, 1, 2] } } })");
    BakeSettings settings;
    settings.width = settings.height = 16;
    settings.padding = 0;
    const image::Image map = bake(scene, bake_instance(scene, "q"), material(scene, "d"), settings).tiles.at(0).image;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 4 && x < 12 && y >= 4 && y < 12;  // the middle half, nothing beyond
            EXPECT_EQ(map.at(x, y)[1], inside ? 1.0f : 0.0f) << x << ", " << y;
            const double u = (x + 0.5) / 16, v = 1 - (y + 0.5) / 16;
            const double expected = inside ? std::hypot(4 * u - 1, 8 * v - 1) : 0.0;
            EXPECT_NEAR(map.at(x, y)[0], expected, 2e-6 * (1 + expected)) << x << ", " << y;
        }
}

// Two triangles sharing the diagonal u = v of the map but lying apart, one
// at z = 0 (below the diagonal in uv, u > v) and one at z = 1 (u < v), their
// points x = u, y = v; baked is the distance to a locator at (0, 0, -10).
// On a 4 x 4 map the texels (0, 3), (1, 2), (2, 1) and (3, 0) have their
// centres on the shared edge: each takes exactly one triangle, the one to
// the edge's right in the map (the map's t runs down). Where two triangles
// overlap, the first in the file is baked.
TEST(Bake, SharedEdgesAndOverlapsTakeTheDocumentedTriangle) {
    const fs::path dir = scratch("shared_edge");
    write_file(dir / "split.obj", R"(v 0 0 0
v 1 0 0
v 1 1 0
v 0 0 1
v 1 1 1
v 0 1 1
vt 0 0
vt 1 0
vt 1 1
vt 0 1
f 1/1 2/2 3/3
f 4/1 5/3 6/4
)");
    // The lower triangle twice: first at z = 1, then at z = 0.
    write_file(dir / "overlap.obj", "v 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 0 0\nv 1 0 0\nv 1 1 0\n"
                                    "vt 0 0\nvt 1 0\nvt 1 1\nf 1/1 2/2 3/3\nf 4/1 5/2 6/3\n");
    const scene::Scene scene = scene_in(dir, R"({
      "objects": { "split": { "type": "mesh", "file": "split.obj" }, "overlap": { "type": "mesh", "file": "overlap.obj" } },
      "materials": { "d": { "nodes": { "d": { "shader": "Vek_Distance", "params": { "mode": 1, "references": ["ref"] } } },
                            "output": "d" } },
      "instances": { "ref": { "translate": [0, 0, -10] }, "split": { "object": "split", "material": "d" },
                     "overlap": { "object": "overlap", "material": "d" } } })");
    BakeSettings settings;
    settings.width = settings.height = 4;
    settings.padding = 0;
    const auto distance = [](double u, double v, double z) { return std::sqrt(u * u + v * v + (z + 10) * (z + 10)); };
    const image::Image split = bake(scene, bake_instance(scene, "split"), material(scene, "d"), settings).tiles.at(0).image;
    const image::Image overlap =
        bake(scene, bake_instance(scene, "overlap"), material(scene, "d"), settings).tiles.at(0).image;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const double u = (x + 0.5) / 4, v = 1 - (y + 0.5) / 4;
            const double z = u >= v ? 0 : 1;  // on the edge: the lower triangle's
            EXPECT_NEAR(split.at(x, y)[0], distance(u, v, z), 1e-5) << x << ", " << y;
            if (u < v) continue;
            EXPECT_NEAR(overlap.at(x, y)[0], distance(u, v, 1), 1e-5) << "overlap " << x << ", " << y;
        }
}

UdimTile tile_of(std::initializer_list<std::array<double, 6>> triangles) {
    UdimTile tile;
    std::uint32_t i = 0;
    for (const auto &c : triangles) {
        UvTriangle t{i++, {0, 1, 2}, {c[0], c[2], c[4]}, {c[1], c[3], c[5]}, 0};
        t.area2 = (t.s[1] - t.s[0]) * (t.t[2] - t.t[0]) - (t.s[2] - t.s[0]) * (t.t[1] - t.t[0]);
        tile.triangles.push_back(t);
    }
    return tile;
}

TEST(TexelRaster, SliverMissingEverySampleStillCoversItsTexels) {
    // From s = 0.5 to 7.5 between t = 3.3 and 3.45: the samples of row 3
    // (t = 3.25 and 3.75) all miss it.
    const UdimTile tile = tile_of({{0.5, 3.3, 7.5, 3.3, 7.5, 3.45}});
    ASSERT_GT(tile.triangles[0].area2, 0);
    const TileRaster raster(tile, 8, 8, 2);
    BinSamples bin;
    raster.rasterise(0, bin);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const std::int32_t first = bin.first[y * 8 + x];
            EXPECT_EQ(first >= 0, y == 3) << x << ", " << y;
            if (first < 0) continue;
            for (int k = 0; k < 4; ++k) {
                const TexelSample &s = bin.samples[first + k];
                // Moved onto the triangle: weights of a point of it.
                EXPECT_GE(s.b1, 0);
                EXPECT_GE(s.b2, 0);
                EXPECT_LE(s.b1 + s.b2, 1 + 1e-12);
            }
        }
    EXPECT_EQ(bin.overlaps.texels, 0u);
}

TEST(TexelRaster, SharedEdgesBelongToOneTriangleAndOverlapsAreCounted) {
    // Two triangles splitting a 4 x 4 map along the diagonal through the
    // texel centres, both corner orders of the shared edge.
    const UdimTile split = tile_of({{0, 0, 4, 0, 4, 4}, {0, 0, 4, 4, 0, 4}});
    BinSamples bin;
    TileRaster(split, 4, 4, 1).rasterise(0, bin);
    EXPECT_EQ(bin.overlaps.texels, 0u);
    for (std::int32_t first : bin.first) EXPECT_GE(first, 0);

    // On an 8 x 8 map: the square split, a third triangle over half of it,
    // and apart from them a smaller triangle laid twice.
    const UdimTile doubled = tile_of({{0, 0, 4, 0, 4, 4}, {0, 0, 4, 4, 0, 4}, {0, 0, 4, 0, 4, 4},
                                      {5, 5, 8, 5, 8, 8}, {5, 5, 8, 5, 8, 8}});
    TileRaster(doubled, 8, 8, 1).rasterise(0, bin);
    // In the square the 6 texels on the doubled side of the diagonal and the
    // 4 on it; in the smaller one 3 and 3 likewise.
    EXPECT_EQ(bin.overlaps.texels, 16u);
    EXPECT_EQ((std::array<int, 4>{bin.overlaps.x0, bin.overlaps.y0, bin.overlaps.x1, bin.overlaps.y1}),
              (std::array<int, 4>{0, 0, 8, 8}));
    using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    EXPECT_EQ(bin.overlaps.pairs, (Pairs{{0, 2}, {3, 4}}));

    // Reports added up keep the bounds around both and the first pairs.
    Overlaps other;
    for (const auto &p : Pairs{{7, 9}, {1, 5}, {3, 4}, {0, 2}, {2, 0}}) other.add_pair(p.first, p.second);
    other.add_texel(10, 12);
    Overlaps sum = bin.overlaps;
    sum.add(other);
    EXPECT_EQ(sum.texels, 17u);
    EXPECT_EQ((std::array<int, 4>{sum.x0, sum.y0, sum.x1, sum.y1}), (std::array<int, 4>{0, 0, 11, 13}));
    EXPECT_EQ(sum.pairs, (Pairs{{0, 2}, {1, 5}, {3, 4}}));
}

TEST(EdgePadding, NearestCoveredTexelRingByRing) {
    // Two covered texels at the ends of the middle row of a 5 x 3 map.
    image::Image image(5, 3, {"value", "coverage"});
    image.at(0, 1)[0] = 1, image.at(0, 1)[1] = 1;
    image.at(4, 1)[0] = 2, image.at(4, 1)[1] = 1;
    image::Image one = image;
    pad_edges(one, 1, 1);
    const float ring[3][5] = {{1, 1, 0, 2, 2}, {1, 1, 0, 2, 2}, {1, 1, 0, 2, 2}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(one.at(x, y)[0], ring[y][x]) << x << ", " << y;
            EXPECT_EQ(one.at(x, y)[1], (x == 0 || x == 4) && y == 1 ? 1 : 0) << "coverage stays";
        }
    // The middle column is two steps from both: the left neighbour comes first.
    pad_edges(image, 1, 2);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(image.at(2, y)[0], 1.0f);

    // Far apart on a wide map: a finite padding leaves transparent black
    // between them, fill reaches every texel from the nearer one.
    image::Image wide(41, 5, {"value", "coverage"});
    wide.at(0, 2)[0] = 1, wide.at(0, 2)[1] = 1;
    wide.at(40, 2)[0] = 2, wide.at(40, 2)[1] = 1;
    for (const int padding : {0, 8, 19, fill_padding}) {
        image::Image padded = wide;
        pad_edges(padded, 1, padding);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 41; ++x) {
                // Steps to each covered texel; on a tie the left one wins.
                const int left = std::max(x, std::abs(y - 2)), right = std::max(40 - x, std::abs(y - 2));
                const float want = left <= std::min(right, padding) ? 1.0f : right <= padding ? 2.0f : 0.0f;
                ASSERT_EQ(padded.at(x, y)[0], want) << "padding " << padding << " at " << x << ", " << y;
            }
    }
}

TEST(TextureLayout, UdimTilesAndTheirNames) {
    scene::Mesh mesh;
    mesh.positions.assign(9, {0, 0, 0});
    mesh.uvs = {0.1f, 0.1f, 0.9f, 0.1f, 0.5f, 0.9f,   // tile 1001
                1.2f, 1.2f, 1.8f, 1.2f, 1.5f, 1.8f,   // tile 1012
                0.5f, 0.2f, 1.5f, 0.2f, 1.0f, 0.8f};  // across 1001 and 1002
    for (std::uint32_t i = 0; i < 9; ++i) mesh.triangles.push_back(i);
    const std::vector<UdimTile> tiles = udim_tiles(mesh, 10, 10, "m");
    ASSERT_EQ(tiles.size(), 3u);
    EXPECT_EQ(tiles[0].udim, 1001);
    EXPECT_EQ(tiles[0].triangles.size(), 2u);
    EXPECT_EQ(tiles[1].udim, 1002);
    EXPECT_EQ(tiles[1].triangles[0].triangle, 2u);
    EXPECT_EQ(tiles[2].udim, 1012);
    // Texel units of the tile: s = (u - 1) * 10, t = (2 - v) * 10.
    EXPECT_NEAR(tiles[2].triangles[0].s[0], 2.0, 1e-6);
    EXPECT_NEAR(tiles[2].triangles[0].t[0], 8.0, 1e-6);
    EXPECT_EQ(tile_path("maps/ring.<UDIM>.exr", 1012), "maps/ring.1012.exr");

    mesh.uvs[0] = -0.1f;
    EXPECT_THROW(udim_tiles(mesh, 10, 10, "m"), BakeError);
    mesh.uvs[0] = 0.1f;
    mesh.uvs_generated = true;
    try {
        udim_tiles(mesh, 10, 10, "scene.json: object \"m\"");
        ADD_FAILURE() << "a mesh without texture coordinates was baked";
    } catch (const BakeError &e) {
        EXPECT_NE(std::string(e.what()).find("object \"m\": the mesh has no texture coordinates"), std::string::npos);
    }
}

// A layout over several tiles is one bake: when a later tile's file cannot be
// written, the earlier tiles' files are not left either.
TEST(MapFiles, TilesAreWrittenAllOrNothing) {
    const fs::path dir = scratch("tiles_all_or_nothing");
    const image::Image small(2, 2, {"R", "G", "B", "A"}), large(256, 256, {"R", "G", "B", "A"});
    const std::string pattern = (dir / "map.<UDIM>.exr").string();
    {
        const testing::FileSizeLimit limit(64 * 1024);
        ASSERT_TRUE(limit.ok());
        EXPECT_THROW(write_tile_maps(pattern, {{1001, &small}, {1002, &large}}, MapFormat{}), image::ImageError);
    }
    EXPECT_TRUE(fs::is_empty(dir)) << "a tile's file or the staging folder was left";

    const std::vector<std::string> written = write_tile_maps(pattern, {{1001, &small}, {1002, &small}}, MapFormat{});
    EXPECT_EQ(written, (std::vector<std::string>{(dir / "map.1001.exr").string(), (dir / "map.1002.exr").string()}));
    for (const std::string &f : written) EXPECT_TRUE(fs::exists(f)) << f;
    EXPECT_FALSE(fs::exists(dir / "map.<UDIM>.exr.partial"));
}

TEST(Bake, BoxFacesOnOneSquareAreOverlaps) {
    const fs::path dir = scratch("box");
    const scene::Scene scene = scene_in(dir, R"({ "objects": { "b": { "type": "box" } },
      "materials": { "m": { "nodes": { "g": { "shader": "Vek_Grid_MultiOut", "params": {} } }, "output": "g.value" } },
      "instances": { "crate": { "object": "b", "material": "m" } } })");
    BakeSettings settings;
    settings.width = 8, settings.height = 6;
    EXPECT_EQ(bake(scene, 0, material(scene, "m"), settings).overlapped, 48u);
}

TEST(Bake, SameBitsForAnyThreadCount) {
    const scene::Scene scene =
        scene::read_scene(VEK_SOURCE_DIR "/scenes/shader_ball.json", scene::ReadOptions{{VEK_PLUGIN_DIR}});
    const int ring = bake_instance(scene, "ring1");
    BakeSettings settings;
    settings.width = 96, settings.height = 64, settings.samples = 2;
    std::vector<float> first;
    for (const int threads : {1, 2, 3}) {
        settings.threads = threads;
        const BakeResult r = bake(scene, ring, *scene.materials[scene.instances[ring].material].network, settings);
        const auto &pixels = r.tiles.at(0).image.pixels;
        if (first.empty()) {
            first.assign(pixels.begin(), pixels.end());
            continue;
        }
        ASSERT_EQ(pixels.size(), first.size());
        for (std::size_t i = 0; i < first.size(); ++i)
            ASSERT_EQ(test::bits(pixels[i]), test::bits(first[i])) << threads << " threads, value " << i;
    }
}

TEST(Bake, InstancesThatCannotBeBaked) {
    const fs::path dir = scratch("instances");
    write_file(dir / "bare.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const scene::Scene scene = scene_in(dir, R"({
      "objects": { "ball": { "type": "sphere" }, "bare": { "type": "mesh", "file": "bare.obj" } },
      "materials": { "m": { "nodes": { "g": { "shader": "Vek_Grid_MultiOut", "params": {} } }, "output": "g.value" } },
      "instances": { "b": { "object": "ball", "material": "m" }, "t": { "object": "bare", "material": "m" },
                     "spot": { "translate": [0, 1, 0] } } })");
    const struct {
        const char *instance, *message;
    } cases[] = {{"nobody", "no instance \"nobody\" (instances with a surface: b, t)"},
                 {"spot", "instance \"spot\": a locator has no surface"},
                 {"b", "instance \"b\": object \"ball\" is a sphere"}};
    for (const auto &c : cases) {
        try {
            bake_instance(scene, c.instance);
            ADD_FAILURE() << c.instance;
        } catch (const BakeError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    try {
        bake(scene, bake_instance(scene, "t"), material(scene, "m"), BakeSettings{});
        ADD_FAILURE() << "baked a mesh without texture coordinates";
    } catch (const BakeError &e) {
        EXPECT_NE(std::string(e.what()).find("object \"bare\": the mesh has no texture coordinates"), std::string::npos)
            << e.what();
    }
}

TEST(MapFiles, PngDepthsAndEncodingsAndMipLevels) {
    const fs::path dir = scratch("files");
    image::Image map(4, 2, {"R", "G", "B", "coverage"});
    for (int x = 0; x < 4; ++x) {
        float *p = map.at(x, 0);
        p[0] = 0.5f, p[1] = 0.25f * x, p[2] = 2.0f, p[3] = 1;
    }
    MapFormat sixteen_linear;
    sixteen_linear.png_bits = 16, sixteen_linear.png_linear = true;
    const auto written = write_map((dir / "m.png").string(), map, sixteen_linear);
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(fs::path(written[1]).filename(), "m.coverage.png");
    const image::DecodedPng linear = image::decode_png(written[0]);
    EXPECT_EQ(linear.bit_depth, 16);
    EXPECT_FALSE(linear.srgb);
    // Texel (0, 0) red 0.5 -> 32768 (big-endian), blue 2 clamped to 65535.
    EXPECT_EQ(linear.samples[0] * 256 + linear.samples[1], 32768);
    EXPECT_EQ(linear.samples[4] * 256 + linear.samples[5], 65535);
    // Green 0.25 x along the row: texel 0 holds 0, texel 1 0.25 -> 16384.
    EXPECT_EQ(linear.samples[2] * 256 + linear.samples[3], 0);
    EXPECT_EQ(linear.samples[8] * 256 + linear.samples[9], 16384);
    MapFormat sixteen_display;
    sixteen_display.png_bits = 16;
    const image::DecodedPng display = image::decode_png(write_map((dir / "d.png").string(), map, sixteen_display)[0]);
    EXPECT_TRUE(display.srgb);
    // sRGB of 0.5: 1.055 * 0.5^(1 / 2.4) - 0.055 = 0.735357 -> 48192.
    EXPECT_EQ(display.samples[0] * 256 + display.samples[1], 48192);

    MapFormat mipmapped;
    mipmapped.mipmaps = true;
    write_map((dir / "m.exr").string(), map, mipmapped);
    Imf::TiledInputFile file((dir / "m.exr").c_str());
    ASSERT_EQ(file.numLevels(), 3);  // 4 x 2, 2 x 1, 1 x 1
    float g[2] = {-1, -1};
    Imf::FrameBuffer frame;
    frame.insert("G", Imf::Slice(Imf::FLOAT, (char *)g, sizeof(float), 2 * sizeof(float)));
    file.setFrameBuffer(frame);
    file.readTiles(0, file.numXTiles(1) - 1, 0, file.numYTiles(1) - 1, 1);
    EXPECT_EQ(g[0], (0.0f + 0.25f) / 4);  // the 2 x 2 texels above, the lower row empty
    EXPECT_EQ(g[1], (0.5f + 0.75f) / 4);
}

}  // namespace
}  // namespace vek::bake
