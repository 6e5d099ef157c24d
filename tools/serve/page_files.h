// The page's own files (HTML, script, style), built into the program from
// tools/serve/page: the server answers with these and nothing else on disk.
#pragma once

#include <string_view>
#include <vector>

namespace vek::serve {

struct PageFile {
    std::string_view path;  // "/index.html"
    std::string_view content_type;
    std::string_view body;
};

const std::vector<PageFile> &page_files();

}  // namespace vek::serve
