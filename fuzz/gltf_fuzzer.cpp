// The glTF mesh reader over any bytes, as .glb or .gltf (the bytes decide): a
// mesh, or exactly one SceneError and no mesh. Anything else (another
// exception, a crash, undefined behaviour, a read past a buffer) is a finding.
// Buffers a file names are looked for in a folder that does not exist, so the
// fuzzer reads no file of the tree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "scene/gltf_mesh.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    try {
        const vek::scene::Mesh m = vek::scene::read_gltf_bytes(bytes, "fuzz.glb", "/nonexistent-fuzz", "fuzz");
        // What a mesh promises its users: three corners per triangle, each inside.
        if (m.triangles.empty() || m.triangles.size() % 3 || m.normals.size() != m.positions.size() ||
            m.uvs.size() != 2 * m.positions.size())
            __builtin_trap();
        for (std::uint32_t i : m.triangles)
            if (i >= m.positions.size()) __builtin_trap();
    } catch (const vek::scene::SceneError &) {
    }
    return 0;
}
