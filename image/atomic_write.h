// Writing a file all or nothing: every file the tools write (images,
// the gallery's page) goes through a temporary file beside its target and is
// renamed into place only once it is complete.
#pragma once

#include <functional>
#include <string>

namespace vek::image {

// A temporary name beside the target, so the final rename stays on one file system.
std::string temporary_beside(const std::string &path);

// Runs `write` on the temporary file and renames it to `path` only when it
// succeeded; on any failure the temporary file is removed and nothing is left
// at `path`. A failed rename throws ImageError.
void write_atomically(const std::string &path, const std::function<void(const std::string &temporary)> &write);

}  // namespace vek::image
