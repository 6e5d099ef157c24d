// Scene files at the bounds the scene format documents are read, in seconds:
// the most instances a scene may hold (a file of 33 MB), and the most objects,
// materials and lights at once, each material referring to instances by name.
// Reading is linear in the file's size; a quadratic step anywhere shows here as
// minutes. These tests take seconds in a plain build and minutes under
// AddressSanitizer, whose step skips their label, `bound`.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "scene/scene.h"

namespace vek::scene {
namespace {

namespace fs = std::filesystem;

std::string scene_file(const std::string &name, const std::string &text) {
    const fs::path dir = fs::temp_directory_path() / ("vek_bounds_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path p = dir / name;
    std::ofstream(p) << text;
    return p.string();
}

const char *const camera = R"("camera": {"position": [0, 0, 5], "look_at": [0, 0, 0]})";

TEST(ReadingBounds, TheMostInstances) {
    // A floor, then locators up to the bound, each placed by its number.
    std::string text = std::string("{") + camera +
                       R"(, "objects": {"floor": {"type": "plane"}},
        "materials": {"m": {"nodes": {"d": {"shader": "Vek_Distance", "params": {"references": ["i1048575"]}}},
                            "output": "d"}},
        "instances": {"floor": {"object": "floor", "material": "m"})";
    for (std::size_t i = 1; i < max_instances; ++i)
        text += ", \"i" + std::to_string(i) + "\": {\"translate\": [" + std::to_string(i % 1000) + ", 0, 0]}";
    text += "}}";
    ASSERT_LE(text.size(), max_scene_file_bytes);
    const Scene s = read_scene(scene_file("instances.json", text), ReadOptions{{VEK_PLUGIN_DIR}});
    fs::remove_all(fs::path(s.file).parent_path());

    ASSERT_EQ(s.instances.size(), max_instances);
    ASSERT_EQ(s.placements.size(), max_instances);
    // Tags follow the file's order.
    for (std::size_t i : {std::size_t(0), std::size_t(1), std::size_t(4711), max_instances - 1}) {
        EXPECT_EQ(s.placements[i].tag, static_cast<miTag>(i + 1)) << i;
        EXPECT_EQ(s.instances[i].name, i == 0 ? "floor" : "i" + std::to_string(i)) << i;
    }
    EXPECT_EQ(s.placements[max_instances - 1].local_to_world[12], static_cast<float>((max_instances - 1) % 1000));
    EXPECT_EQ(s.instances[0].material, 0);
    EXPECT_EQ(s.materials[0].network->instance_tag("i1048575"), static_cast<miTag>(max_instances));
}

TEST(ReadingBounds, TheMostObjectsMaterialsAndLights) {
    std::string objects, materials, instances, lights;
    for (std::size_t i = 0; i < max_objects; ++i)
        objects += (i ? ", " : "") + std::string("\"o") + std::to_string(i) + "\": {\"type\": \"sphere\"}";
    for (std::size_t i = 0; i < max_materials; ++i)
        materials += (i ? ", " : "") + std::string("\"m") + std::to_string(i) +
                     "\": {\"nodes\": {\"d\": {\"shader\": \"Vek_Distance\", \"params\": {\"references\": [\"i" +
                     std::to_string(i) + "\"]}}}, \"output\": \"d\"}";
    for (std::size_t i = 0; i < max_objects; ++i)
        instances += (i ? ", " : "") + std::string("\"i") + std::to_string(i) + "\": {\"object\": \"o" +
                     std::to_string(i) + "\", \"material\": \"m" + std::to_string(i % max_materials) + "\"}";
    for (std::size_t i = 0; i < max_lights; ++i)
        lights += (i ? ", " : "") + std::string("{\"type\": \"point\", \"position\": [0, 0, ") + std::to_string(i) + "]}";
    const std::string text = std::string("{") + camera + ", \"objects\": {" + objects + "}, \"materials\": {" +
                             materials + "}, \"instances\": {" + instances + "}, \"lights\": [" + lights + "]}";
    const Scene s = read_scene(scene_file("wide.json", text), ReadOptions{{VEK_PLUGIN_DIR}});
    fs::remove_all(fs::path(s.file).parent_path());

    EXPECT_EQ(s.objects.size(), max_objects);
    ASSERT_EQ(s.materials.size(), max_materials);
    EXPECT_EQ(s.lights.size(), max_lights);
    EXPECT_EQ(s.instances.back().material, static_cast<int>((max_objects - 1) % max_materials));
    EXPECT_EQ(s.materials.back().network->instance_tag("i1023"), 1024u);
    // The materials hold one list of the scene's instances between them, not a copy each.
    EXPECT_EQ(&s.materials.front().network->instances(), &s.materials.back().network->instances());
}

}  // namespace
}  // namespace vek::scene
