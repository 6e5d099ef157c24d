// Triangle meshes from glTF 2.0 files: `.gltf` (JSON, its buffers in files
// beside it or in data URIs) and `.glb` (binary). The meshes of the file's
// scene (its default scene, else its first, else every node that is no other
// node's child) are read into one Mesh in the space of that scene: each node's
// transform (matrix, or translation * rotation * scale), times its parents',
// is applied to the positions and normals, and a node with a mirroring
// transform gets its triangles turned so they still wind counterclockwise.
// Every primitive must be of triangles (indexed or not); its normals, when it
// has none, are face normals, and its texture coordinates are TEXCOORD_0 with
// v flipped (glTF counts v down from the image's top, the scene up from its
// bottom, as OBJ files and the baker do), the x-y projection of the mesh's
// bounds when it has none; both with a warning as for OBJ files.
#pragma once

#include <string>

#include "scene/scene.h"

namespace vek::scene {

// The file, and the bytes of its buffers together, at most this many bytes.
constexpr std::size_t max_gltf_bytes = 512u << 20;

// A path ending in .gltf or .glb, in any case.
bool is_gltf_path(const std::string &path);

// Reads the file at `path`. Buffers and images it names by URI must lie in its
// folder (images are never opened: a mesh needs none). Faults throw
// SceneError, the message starting with `where` and naming the file.
Mesh read_gltf(const std::string &path, const std::string &where);

// The same over a file's bytes; `name` names it in messages and `folder` is
// where its URIs are looked for.
Mesh read_gltf_bytes(const std::string &bytes, const std::string &name, const std::string &folder,
                     const std::string &where);

}  // namespace vek::scene
