// The gallery's picture of baking: a torus baked with a solid pattern and a
// distance, the map beside a render of the torus textured with it.
#pragma once

#include <string>
#include <vector>

#include "tools/swatch/gallery.h"

namespace vek::bake {

// Bakes and renders into `directory` (the torus's scenes go to its folder
// "bake/"), through the plug-ins of `search_path`. Throws on any fault.
std::vector<swatch::GalleryFigure> bake_gallery_pictures(const std::string &directory,
                                                         const std::vector<std::string> &search_path, int threads);

// The gallery's section of it.
swatch::GalleryExtra bake_gallery_section();

}  // namespace vek::bake
