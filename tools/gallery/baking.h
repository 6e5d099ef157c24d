// The gallery's picture of baking: a torus baked with a solid pattern and a
// distance, the map beside a render of the torus textured with it.
#pragma once

#include <string>
#include <vector>

namespace vek::gallery {

struct BakedPicture {
    std::string file;  // in the gallery's folder
    std::string caption;
    int width = 0, height = 0;
};

// Bakes and renders into `directory` (the torus's scenes go to its folder
// "bake/"), through the plug-ins of `search_path`. Throws on any fault.
std::vector<BakedPicture> bake_pictures(const std::string &directory, const std::vector<std::string> &search_path,
                                        int threads);

}  // namespace vek::gallery
