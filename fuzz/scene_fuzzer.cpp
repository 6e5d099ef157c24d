// The scene reader over any text, with the built plug-ins: a scene, or exactly
// one SceneError or NetworkError (a material's fault) and no scene. Anything
// else (another exception, a crash, undefined behaviour) is a finding. Meshes a
// scene names are looked for beside the scene, in a folder that does not
// exist, so the fuzzer reads no file of the tree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/plugins_kept.h"
#include "scene/scene.h"
#include "stand_in_host/network.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    keep_plugins_mapped();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    vek::scene::ReadOptions options;
    options.search_path = {VEK_PLUGIN_DIR};
    bool read = false;
    try {
        const vek::scene::Scene scene = vek::scene::read_scene_text(text, "/nonexistent-fuzz/scene.json", options);
        read = true;
    } catch (const vek::scene::SceneError &) {
        if (read) __builtin_trap();
    } catch (const vek::host::NetworkError &) {
        if (read) __builtin_trap();
    }
    return 0;
}
