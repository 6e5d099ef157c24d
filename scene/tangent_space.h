// Per-corner tangent frames of a textured triangle mesh, by the convention
// that baking and rendering tools share for tangent-space normal maps (M. S.
// Mikkelsen, "Simulation of wrinkled surfaces revisited", 2008), so a normal
// map baked against these tangents reads back right elsewhere.
//
// The tangent is the direction of increasing u, the bitangent that of
// increasing v, both made orthogonal to the vertex normal; at a vertex they are
// the angle-weighted mean over the triangles around it that share its
// position, normal and texture coordinates, face the same way in texture
// space and are joined edge to edge. Texture coordinates are taken as they
// are in the scene (v up, as in OBJ files); a convention with v down (glTF)
// flips every sign.
#pragma once

#include <vector>

#include "host/mi_types.h"
#include "scene/scene.h"

namespace vek::scene {

// The bitangent is sign * cross(normal, tangent): sign is +1 where the texture
// is laid out as seen from the front (u to the right, v up, counterclockwise
// triangles), -1 where it is mirrored.
struct TangentFrame {
    miVector tangent{1, 0, 0};
    float sign = 1;
};

// One frame per triangle corner, in the order of mesh.triangles. Triangles
// with two corners at the same position take, corner by corner, the frame of
// another triangle at the same vertex (the default frame where none is).
std::vector<TangentFrame> corner_tangents(const Mesh &mesh);

}  // namespace vek::scene
