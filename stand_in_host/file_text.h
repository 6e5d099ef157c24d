// Reading a whole file of bounded size for the loaders, and saying in a user's
// words why a file cannot be read: there is no such file, permission is
// denied, it is a folder, it is too large.
#pragma once

#include <cstddef>
#include <string>

namespace vek::host {

// Reads the whole file at `path` into `text` when it holds at most
// `max_bytes`. Returns "" on success, otherwise why it cannot be read:
// "no such file", "permission denied", "it is a folder", "larger than 64 MiB"
// (the bound in MiB when it is whole), or the system's own words.
std::string read_file_text(const std::string &path, std::size_t max_bytes, std::string &text);

// Why `path` cannot be opened for reading, for a reader that opens files in
// its own way and failed: the same words as read_file_text, "cannot be
// opened" when nothing else is known.
std::string why_unreadable(const std::string &path);

}  // namespace vek::host
