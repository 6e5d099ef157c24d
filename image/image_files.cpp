// Writing an image by its file's extension, and the layers a PNG shows.
#include "image/image_files.h"

#include <filesystem>

namespace vek::image {

namespace fs = std::filesystem;

std::vector<std::string> image_layers(const Image &image) { return image_layers(image.channels); }

// Layers keep the order of their first appearance, each listed once; a dotted name splits at its
// last dot, so "a.b.R" belongs to layer "a.b".
std::vector<std::string> image_layers(const std::vector<std::string> &channels) {
    std::vector<std::string> layers;
    auto add = [&](const std::string &l) {
        for (const auto &have : layers)
            if (have == l) return;
        layers.push_back(l);
    };
    for (const std::string &c : channels) {
        const auto dot = c.rfind('.');
        if (dot != std::string::npos) add(c.substr(0, dot));
        else if (c == "R" || c == "G" || c == "B" || c == "A" || c == "X" || c == "Y" || c == "Z") add("");
        else add(c);
    }
    return layers;
}

void check_output_path(const std::string &path) {
    // The comparison is case-sensitive, so ".EXR" is refused.
    const std::string ext = fs::path(path).extension().string();
    if (ext != ".exr" && ext != ".png")
        throw ImageError("cannot write " + path + ": the output must end in .exr or .png");
}

std::vector<std::string> write_image(const std::string &path, const Image &image) {
    check_output_path(path);
    if (fs::path(path).extension() == ".exr") {
        write_exr(path, image);
        return {path};
    }
    std::vector<std::string> written;
    const std::vector<std::string> layers = image_layers(image);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        fs::path target = path;
        // Only later layers get their own names: "dir/out.png" with layers {"", "value"} writes
        // dir/out.png and dir/out.value.png.
        if (i > 0) target.replace_filename(fs::path(path).stem().string() + "." + layers[i] + ".png");
        // If one layer's write throws, the loop stops, and the files written before it stay in
        // place.
        write_png(target.string(), image, layers[i]);
        written.push_back(target.string());
    }
    return written;
}

}  // namespace vek::image
