// Whole files for the loaders, read in blocks up to their bound (a file that
// grows while it is read, or one without a size such as a pipe, is bounded
// too), and the reasons a file cannot be read.
#include "stand_in_host/file_text.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace vek::host {

namespace {

namespace fs = std::filesystem;

std::string reason_of(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return "no such file";
    case EACCES:
    case EPERM: return "permission denied";
    case EISDIR: return "it is a folder";
    default: return error != 0 ? std::strerror(error) : "cannot be opened";
    }
}

std::string too_large(std::size_t max_bytes) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    return max_bytes % mib == 0 ? "larger than " + std::to_string(max_bytes / mib) + " MiB"
                                : "larger than " + std::to_string(max_bytes) + " bytes";
}

// Reads in blocks of this size: a large file does not ask for its whole size
// in one allocation before its bound is known to hold.
constexpr std::size_t block_bytes = std::size_t{1} << 16;

}  // namespace

std::string why_unreadable(const std::string &path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) return reason_of(ec.value());
    if (fs::is_directory(status)) return "it is a folder";
    errno = 0;
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return reason_of(errno);
    return "cannot be read";
}

std::string read_file_text(const std::string &path, std::size_t max_bytes, std::string &text) {
    text.clear();
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (ec) return reason_of(ec.value());
    if (fs::is_directory(status)) return "it is a folder";
    if (fs::is_regular_file(status)) {
        const std::uintmax_t size = fs::file_size(path, ec);
        if (ec) return reason_of(ec.value());
        if (size > max_bytes) return too_large(max_bytes);
        text.reserve(static_cast<std::size_t>(size));
    }
    errno = 0;
    std::unique_ptr<FILE, int (*)(FILE *)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return reason_of(errno);
    char block[block_bytes];
    for (;;) {
        const std::size_t n = std::fread(block, 1, sizeof block, file.get());
        if (text.size() + n > max_bytes) {
            text.clear();
            return too_large(max_bytes);
        }
        text.append(block, n);
        if (n < sizeof block) break;
    }
    if (std::ferror(file.get())) {
        const int error = errno;
        text.clear();
        return reason_of(error);
    }
    return "";
}

}  // namespace vek::host
