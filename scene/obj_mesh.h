// Triangle meshes from OBJ files. A scene names its meshes by paths relative
// to its own folder, and a path may not leave that folder.
#pragma once

#include <string>

#include "scene/scene.h"

namespace vek::scene {

// The file `relative` inside `folder`: refused (SceneError with `where`) when
// it is absolute or, once resolved, lies outside the folder.
std::string confined_path(const std::string &folder, const std::string &relative, const std::string &where);

// Reads an OBJ file's polygons as triangles. Degenerate triangles are skipped;
// missing normals (face normals) and texture coordinates (the projection on
// the x-y plane of the mesh's bounds) are generated with a warning on standard
// error. Faults throw SceneError, the message starting with `where`.
Mesh read_obj(const std::string &path, const std::string &where);

}  // namespace vek::scene
