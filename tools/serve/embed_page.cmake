# Writes the page's files into a C++ source (cmake -P): FOLDER the page's
# folder, OUTPUT the source to write. Each file becomes a raw string literal,
# so the server carries its page and reads no folder at run time.
file(GLOB names RELATIVE ${FOLDER} ${FOLDER}/*)
list(SORT names)
set(entries "")
foreach(name ${names})
  file(READ ${FOLDER}/${name} body)
  if(body MATCHES "\\)vek_page\"")
    message(FATAL_ERROR "${name} holds the literal's closing delimiter")
  endif()
  get_filename_component(extension ${name} LAST_EXT)
  if(extension STREQUAL ".html")
    set(type "text/html; charset=utf-8")
  elseif(extension STREQUAL ".js")
    set(type "text/javascript; charset=utf-8")
  elseif(extension STREQUAL ".css")
    set(type "text/css; charset=utf-8")
  else()
    message(FATAL_ERROR "${name}: no content type known for ${extension}")
  endif()
  string(APPEND entries "        {\"/${name}\", \"${type}\", R\"vek_page(${body})vek_page\"},\n")
endforeach()
file(WRITE ${OUTPUT}.new "// Generated from tools/serve/page by embed_page.cmake: do not edit.
#include \"tools/serve/page_files.h\"

namespace vek::serve {

const std::vector<PageFile> &page_files() {
    static const std::vector<PageFile> files = {
${entries}    };
    return files;
}

}  // namespace vek::serve
")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
