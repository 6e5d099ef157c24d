// The glTF library's implementation, compiled into the scene library (Debian
// ships it as a header, or as a shared library built with image decoding):
// its JSON through nlohmann's, no image decoding and no file access of its
// own, both switched off for every file of the library by its CMakeLists, so
// that every file it opens goes through the callbacks of gltf_mesh.cpp.
// Its writer names std::ofstream even without file access of its own.
#include <fstream>

#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
