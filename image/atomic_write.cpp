// Writing a file all or nothing, through a temporary file beside its target.
#include "image/atomic_write.h"

#include <filesystem>

#include "image/image.h"

namespace vek::image {

namespace fs = std::filesystem;

std::string temporary_beside(const std::string &path) { return path + ".partial"; }

void write_atomically(const std::string &path, const std::function<void(const std::string &temporary)> &write) {
    const std::string tmp = temporary_beside(path);
    try {
        write(tmp);
    } catch (...) {
        std::error_code ignored;
        fs::remove(tmp, ignored);
        throw;
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec) {
        fs::remove(tmp, ec);
        throw ImageError("cannot write " + path + ": " + ec.message());
    }
}

}  // namespace vek::image
