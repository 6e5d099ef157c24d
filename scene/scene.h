// A scene as plain records: the camera, the objects (primitives and meshes),
// the instances that place them, the materials (loaded shader networks), the
// lights and the background. The file format is documented in
// docs/scene-format.md; read_scene() turns a file into these records
// or throws SceneError, and nothing after reading looks at the JSON again.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/mi_types.h"
#include "scene/texture_map.h"
#include "stand_in_host/network.h"

namespace vek::scene {

// Bad input: the message names the file, then what in it (object, instance,
// material, light, camera) and the field.
struct SceneError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Bounds checked before anything is allocated for them.
constexpr std::size_t max_scene_file_bytes = 64u << 20;
constexpr std::size_t max_obj_file_bytes = 512u << 20;
constexpr std::size_t max_objects = 4096;
constexpr std::size_t max_instances = 1u << 20;
constexpr std::size_t max_materials = 1024;
constexpr std::size_t max_lights = 1024;
constexpr std::size_t max_mesh_triangles = 1u << 24;

struct Camera {
    enum class Projection { perspective, orthographic };
    Projection projection = Projection::perspective;
    miVector position{0, 0, 5};
    miVector look_at{0, 0, 0};
    miVector up{0, 1, 0};
    float fov_degrees = 40;  // perspective: the vertical field of view
    float width = 2;         // orthographic: the width of the view in world units
};

// A triangle mesh in object space: per-vertex positions, normals and texture
// coordinates (all three always present; generated when the file has none).
struct Mesh {
    std::vector<miVector> positions;
    std::vector<miVector> normals;
    std::vector<float> uvs;  // two per vertex
    std::vector<std::uint32_t> triangles;  // three vertex indices per triangle
    // The file gave no texture coordinates for some corner: the uvs are the
    // generated projection, fine to look at, no layout to bake onto.
    bool uvs_generated = false;
};

// The primitives, each in its own object space:
//   plane   the square [-1, 1] x [-1, 1] of z = 0 facing +z; uv = ((x + 1) / 2, (y + 1) / 2)
//   disc    radius r about the origin in z = 0 facing +z; uv = ((x / r + 1) / 2, (y / r + 1) / 2)
//   sphere  radius r about the origin; u the longitude about +y, v from the south pole (0) to the north (1)
//   box     the box [-s/2, s/2] per axis; each face its own [0, 1] square of uv
//   mesh    triangles from an OBJ or glTF file
struct Object {
    enum class Shape { plane, disc, sphere, box, mesh };
    std::string name;
    Shape shape = Shape::plane;
    float radius = 1;
    miVector size{1, 1, 1};
    Mesh mesh;  // box, plane and mesh: the triangles
};

// A material is a shader network, or an image map: an EXR file's colour at
// the hit's texture coordinates (then `network` is null).
struct Material {
    std::string name;
    std::unique_ptr<host::Network> network;
    std::shared_ptr<const TextureMap> texture;
};

// A placed object. An instance with no object (object == -1) has no geometry:
// a locator, there only to be referenced by a shader (a distance's reference).
struct SceneInstance {
    std::string name;
    int object = -1;
    int material = -1;
};

struct Light {
    enum class Kind { distant, point };
    Kind kind = Kind::distant;
    miVector direction{0, 0, -1};  // distant: where the light travels
    miVector position{0, 0, 0};    // point
    miColor color{1, 1, 1, 1};
    float intensity = 1;
};

// A file a scene was read from: what it is for ("scene file", "object
// \"head\"", "material \"ring\"") and its path.
struct SourceFile {
    std::string role, path;
};

struct Scene {
    std::string file;
    // The files read, in the order read: the scene file, then each mesh and
    // image map (a material's plug-ins and declarations are its network's).
    std::vector<SourceFile> sources;
    Camera camera;
    std::vector<Object> objects;
    std::vector<Material> materials;
    std::vector<SceneInstance> instances;
    // The host's view of the instances: instance i has tag i + 1 and its matrices.
    std::vector<host::Instance> placements;
    std::vector<Light> lights;
    miColor background{0, 0, 0, 0};
    miColor ambient{0.1f, 0.1f, 0.1f, 1};
    bool swatch = false;  // a network file read as a swatch scene: seen in full ambient light, no lights meant
};

struct ReadOptions {
    std::vector<std::string> search_path;  // plug-ins and declarations for the materials
};

// Reads a scene file, or a network file as a swatch scene (one plane seen from
// above, the network its material). Every fault throws SceneError (a
// material's fault as a NetworkError naming the scene file and the material).
Scene read_scene(const std::string &path, const ReadOptions &options);
Scene read_scene_text(const std::string &text, const std::string &file, const ReadOptions &options);

}  // namespace vek::scene
