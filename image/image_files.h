// Writing an image by its file's extension: what every tool that writes
// pictures shares (.exr every channel as float, .png one picture per layer).
#pragma once

#include <string>
#include <vector>

#include "image/image.h"

namespace vek::image {

// Writes an image by the file's extension: ".exr" every channel as float;
// ".png" one 8-bit picture per layer, the first to `path` itself and each
// further layer (a struct member, the opacity) to <stem>.<layer>.png.
// Returns the files written.
std::vector<std::string> write_image(const std::string &path, const Image &image);

// The layers of an image as PNG shows them: "" for plain R, G, B[, A] or
// X, Y, Z channels, "<member>" for "<member>.R" ... or a single channel.
std::vector<std::string> image_layers(const Image &image);
std::vector<std::string> image_layers(const std::vector<std::string> &channels);

// Throws ImageError unless the extension is one write_image knows.
void check_output_path(const std::string &path);

}  // namespace vek::image
