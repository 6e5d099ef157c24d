// The triangles of the flat primitives, in their own object space (see
// Object in scene.h): the plane's two triangles and the box's twelve, each
// face with its own [0, 1] square of texture coordinates. The sphere and the
// disc are not tessellated: the ray caster meets them exactly.
#pragma once

#include "scene/scene.h"

namespace vek::scene {

Mesh plane_mesh();
Mesh box_mesh(const miVector &size);

}  // namespace vek::scene
