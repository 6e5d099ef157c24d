// glTF meshes through tinygltf, made safe to hand any file: before the library
// sees it, the binary container's chunks are checked against the file's
// length, the JSON's nesting is bounded, every buffer's declared length is
// bounded (and a data URI longer than its buffer needs is refused before it
// is decoded), and every URI is resolved inside the scene's folder; the
// library then opens only the files so approved. Accessors are checked
// against their buffers before a value is read.
#include "scene/gltf_mesh.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include "scene/obj_mesh.h"
#include "stand_in_host/file_text.h"
#include "stand_in_host/messages.h"
#include "stand_in_host/number_bounds.h"

namespace vek::scene {

namespace fs = std::filesystem;

// Only the name decides, and the file is not opened. The extension is lowercased first, so
// "model.GLB" gives ".glb" and matches; a path with no extension gives an empty extension and does
// not match.
bool is_gltf_path(const std::string &path) {
    std::string ext = fs::path(path).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".gltf" || ext == ".glb";
}

namespace {

// How deeply the JSON may nest: a glTF's own structure needs five levels;
// the rest is room for extras, which the library reads recursively.
constexpr int max_json_depth = 64;
// More nodes than any model has: the walk over them is bounded by it.
constexpr std::size_t max_nodes = 1u << 20;

constexpr std::uint32_t glb_magic = 0x46546C67;  // "glTF"
// The chunk types are compared against u32's little-endian reading of the second word of each
// chunk header.
constexpr std::uint32_t glb_json_chunk = 0x4E4F534A;
constexpr std::uint32_t glb_bin_chunk = 0x004E4942;
// The header holds three words (magic, version, total length), read at offsets 0, 4 and 8. Each
// chunk header holds two words (length, then type), so the first chunk's length is at 12 and its
// type at 16.
constexpr std::size_t glb_header_bytes = 12, glb_chunk_header_bytes = 8;

// Faults name the scene's entry, then the glTF file.
struct Fail {
    std::string where, name;
    // Because this operator never returns, callers use fail(...) like a throw, and no return value
    // is needed after it. Every message reads: where, then glTF "name", then the fault.
    [[noreturn]] void operator()(const std::string &what) const {
        throw SceneError(where + ": glTF \"" + name + "\": " + what);
    }
};

// Assembles the four bytes at `at` in little-endian order, whatever the host's byte order. For
// example, bytes 02 00 00 00 give 2. The caller must already have checked that at + 4 lies within
// `bytes`.
std::uint32_t u32(const std::string &bytes, std::size_t at) {
    const auto b = [&](std::size_t i) { return std::uint32_t(static_cast<unsigned char>(bytes[at + i])); };
    return b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24;
}

// The binary container: a header, a JSON chunk and an optional BIN chunk,
// each wholly inside the length the header gives, which is the file's.
// Returns where the JSON starts and how long it is.
std::pair<std::size_t, std::size_t> glb_json(const std::string &bytes, const Fail &fail) {
    // 20 bytes are needed so that the reads at 4, 8, 12 and 16 below stay inside the string. The
    // magic was already checked by load_model.
    if (bytes.size() < glb_header_bytes + glb_chunk_header_bytes) fail("truncated: too short for a binary glTF header");
    if (u32(bytes, 4) != 2) fail("binary glTF version " + std::to_string(u32(bytes, 4)) + ": only version 2 is read");
    // A file longer than its header's length is accepted: only the first `length` bytes count as
    // the container.
    const std::size_t length = u32(bytes, 8);
    if (length > bytes.size())
        fail("truncated: the header says " + std::to_string(length) + " bytes, the file has " +
             std::to_string(bytes.size()));
    const std::size_t json_length = u32(bytes, 12);
    const std::size_t json_start = glb_header_bytes + glb_chunk_header_bytes;
    if (u32(bytes, 16) != glb_json_chunk) fail("the first chunk is not JSON");
    // The JSON chunk is checked as a difference rather than a sum, so a huge json_length cannot
    // wrap the addition json_start + json_length.
    if (json_length > length - json_start) fail("truncated: the JSON chunk runs past the end of the file");
    const std::size_t bin = json_start + json_length;
    // Bytes after the JSON chunk must form a BIN chunk: a whole header, the right type, and a
    // length that fits. For example, with length 100 and a 40-byte JSON chunk, bin is 60, 40 bytes
    // remain, and the BIN data may be at most 32 bytes.
    if (bin < length) {
        if (length - bin < glb_chunk_header_bytes) fail("truncated: the second chunk's header is cut short");
        if (u32(bytes, bin + 4) != glb_bin_chunk) fail("the second chunk is not BIN");
        if (u32(bytes, bin) > length - bin - glb_chunk_header_bytes)
            fail("truncated: the BIN chunk runs past the end of the file");
    }
    // Offsets into `bytes` are returned, so the JSON is never copied out.
    return {json_start, json_length};
}

// A URI's path as the library reads it: '+' a space, %XX a byte.
std::string uri_path(const std::string &uri) {
    // A character that is not a hex digit counts as 0.
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '+') {
            path += ' ';
        } else if (uri[i] == '%' && i + 2 < uri.size()) {
            path += char(hex(uri[i + 1]) << 4 | hex(uri[i + 2]));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

// compare on a string shorter than five characters returns non-zero, so short URIs are simply not
// data URIs.
bool is_data_uri(const std::string &uri) { return uri.compare(0, 5, "data:") == 0; }

// The checks made before the library reads the JSON. Returns the files its
// buffers name, resolved inside `folder`: the only files it may open.
std::set<std::string> check_json(const char *text, std::size_t length, const std::string &folder, const Fail &fail) {
    using json = nlohmann::json;
    json doc;
    try {
        // The callback runs as each object or array opens. At depth 64 it throws, so parsing stops
        // before a deeper level is built. Both that throw and the parser's own exceptions end up
        // in fail with the scene's context.
        doc = json::parse(text, text + length, [](int depth, json::parse_event_t event, json &) {
            if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
                depth >= max_json_depth)
                throw SceneError("nested more than " + std::to_string(max_json_depth) + " levels deep");
            return true;
        });
    } catch (const json::exception &e) {
        fail(std::string("malformed JSON: ") + e.what());
    } catch (const SceneError &e) {
        fail(e.what());
    }
    if (!doc.is_object()) fail("must be a JSON object");

    std::set<std::string> files;
    // Returns null when the entry is not an object or has no "uri", so an absent URI is fine and
    // only a URI of the wrong type fails. The pointer points into `doc` and stays valid while
    // `doc` lives.
    const auto uri_of = [&](const json &entry, const std::string &what) -> const std::string * {
        if (!entry.is_object() || !entry.contains("uri")) return nullptr;
        if (!entry["uri"].is_string()) fail(what + ": \"uri\" must be a string");
        return entry["uri"].get_ptr<const std::string *>();
    };
    // `total` never exceeds max_gltf_bytes, so max_gltf_bytes - total cannot wrap. Each buffer is
    // refused once the running sum would pass the bound, even before any data is read.
    std::size_t total = 0;
    if (doc.contains("buffers") && doc["buffers"].is_array()) {
        const json &buffers = doc["buffers"];
        for (std::size_t i = 0; i < buffers.size(); ++i) {
            const std::string what = "buffer " + std::to_string(i);
            const json &b = buffers[i];
            // is_number_unsigned accepts only non-negative whole numbers, so a negative,
            // fractional or string byteLength fails here.
            if (!b.is_object() || !b.contains("byteLength") || !b["byteLength"].is_number_unsigned())
                fail(what + ": \"byteLength\" must be a whole number");
            const std::uint64_t declared = b["byteLength"].get<std::uint64_t>();
            if (declared > max_gltf_bytes - total)
                fail(what + ": the buffers together are larger than " + std::to_string(max_gltf_bytes >> 20) + " MiB");
            total += declared;
            const std::string *uri = uri_of(b, what);
            if (!uri) continue;
            if (is_data_uri(*uri)) {
                // Base64 holds 3 bytes in 4 characters; a little slack for padding.
                const std::size_t comma = uri->find(',');
                const std::size_t payload = comma == std::string::npos ? uri->size() : uri->size() - comma - 1;
                if (payload / 4 > declared / 3 + 1)
                    fail(what + ": its data URI holds more than its byteLength of " + std::to_string(declared) +
                         " bytes");
                continue;
            }
            // The path that confined_path returns is what read_file later compares the library's
            // requests against, after resolving them the same way.
            files.insert(confined_path(folder, uri_path(*uri), fail.where + ": glTF \"" + fail.name + "\": " + what));
        }
    }
    // Image URIs go through confined_path as well, but they are not added to the approved set,
    // which names only the buffers' files.
    if (doc.contains("images") && doc["images"].is_array()) {
        const json &images = doc["images"];
        for (std::size_t i = 0; i < images.size(); ++i) {
            const std::string what = "image " + std::to_string(i);
            const std::string *uri = uri_of(images[i], what);
            if (uri && !is_data_uri(*uri))
                confined_path(folder, uri_path(*uri), fail.where + ": glTF \"" + fail.name + "\": " + what);
        }
    }
    return files;
}

// The library's file access: only the approved files, bounded.
struct FileAccess {
    // `approved` holds resolved paths. `refused` keeps the last refusal so that load_model can
    // report it in place of the library's own error text.
    std::set<std::string> approved;
    std::string refused;  // why the last file was not read
};

// weakly_canonical lets an approved path and the library's request match even when they are spelt
// differently, for example with "..". A path that cannot be resolved gives an empty string.
std::string resolved(const std::string &path) {
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::path(path), ec);
    return ec ? std::string() : p.string();
}

// A file counts as existing only when it is approved and is a regular file, so the library never
// probes other paths.
bool file_exists(const std::string &path, void *user) {
    const auto *access = static_cast<FileAccess *>(user);
    std::error_code ec;
    return access->approved.count(resolved(path)) && fs::is_regular_file(path, ec);
}

// Paths are returned unchanged: no environment or home expansion takes place.
std::string expand_path(const std::string &path, void *) { return path; }

// The size is checked before `out` is resized, so the allocation never exceeds max_gltf_bytes.
// Checking the stream after the read catches a file that shrank or failed part-way through.
bool read_file(std::vector<unsigned char> *out, std::string *err, const std::string &path, void *user) {
    auto *access = static_cast<FileAccess *>(user);
    // Records why in FileAccess and also appends it to the library's error string. It returns
    // false so that the load fails.
    const auto refuse = [&](const std::string &why) {
        access->refused = why;
        if (err) *err += why;
        return false;
    };
    if (!access->approved.count(resolved(path))) return refuse("\"" + path + "\" is not one of the file's buffers");
    std::error_code ec;
    const auto bytes = fs::file_size(path, ec);
    if (ec) return refuse("cannot read \"" + path + "\": " + host::why_unreadable(path));
    if (bytes > max_gltf_bytes)
        return refuse("\"" + path + "\" is larger than " + std::to_string(max_gltf_bytes >> 20) + " MiB");
    std::ifstream in(path, std::ios::binary);
    out->resize(bytes);
    if (bytes) in.read(reinterpret_cast<char *>(out->data()), std::streamsize(bytes));
    if (!in) return refuse("cannot read \"" + path + "\"");
    return true;
}

// Images carry no geometry: they are kept undecoded.
bool skip_image(tinygltf::Image *, const int, std::string *, std::string *, int, int, const unsigned char *, int,
                void *) {
    return true;
}

// The library's error may span several lines, so only the first is kept, with trailing whitespace
// removed. An empty error becomes "cannot be read".
std::string first_line(const std::string &text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line.empty() ? "cannot be read" : line;
}

// Extensions that change no geometry: a file that requires them still reads.
bool extension_harmless(const std::string &name) {
    for (const char *prefix : {"KHR_materials_", "KHR_texture_", "KHR_lights_", "EXT_texture_"})
        if (name.compare(0, std::strlen(prefix), prefix) == 0) return true;
    return false;
}

tinygltf::Model load_model(const std::string &bytes, const std::string &folder, const Fail &fail) {
    // The file is read as binary only when its first four bytes are the magic. Otherwise the whole
    // file is taken as JSON text.
    const bool binary = bytes.size() >= 4 && u32(bytes, 0) == glb_magic;
    std::size_t json_start = 0, json_length = bytes.size();
    if (binary) std::tie(json_start, json_length) = glb_json(bytes, fail);
    FileAccess access;
    // check_json must run before the loader: it vets the JSON the library will parse, and it
    // builds the approved set that the callbacks consult. `access` outlives the load because the
    // callbacks hold its address.
    access.approved = check_json(bytes.data() + json_start, json_length, folder, fail);

    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({&file_exists, &expand_path, &read_file, nullptr, &access});
    loader.SetImageLoader(&skip_image, nullptr);
    tinygltf::Model model;
    std::string err, warn;
    // An empty folder, as for a bare file name, means the current directory.
    const std::string base = folder.empty() ? "." : folder;
    const bool ok = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn,
                                                         reinterpret_cast<const unsigned char *>(bytes.data()),
                                                         static_cast<unsigned int>(bytes.size()), base)
                           : loader.LoadASCIIFromString(&model, &err, &warn, bytes.data(),
                                                        static_cast<unsigned int>(bytes.size()), base);
    // A refusal from read_file is the more precise reason, so it takes precedence over the
    // library's generic error text.
    if (!ok) fail(access.refused.empty() ? first_line(err) : access.refused);
    // Required extensions are checked after loading, because the library has parsed the list by
    // then.
    for (const std::string &e : model.extensionsRequired)
        if (!extension_harmless(e)) fail("requires the extension " + e + ", which is not read");
    return model;
}

// Transforms in double, column vectors: p' = M p.
struct Mat4 {
    // Stored row by row as m[row][col], and identity by default. translation sits in column 3.
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

// In a * b, b's transform is applied to a point first, then a's.
Mat4 operator*(const Mat4 &a, const Mat4 &b) {
    Mat4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    return r;
}

Mat4 local_transform(const tinygltf::Node &node, const std::string &what, const Fail &fail) {
    // An empty field means the field is absent and accepted. A field of the wrong length or with a
    // non-finite number fails.
    const auto numbers = [&](const std::vector<double> &v, std::size_t n, const char *field) {
        if (!v.empty() && v.size() != n) fail(what + ": \"" + field + "\" must hold " + std::to_string(n) + " numbers");
        for (double d : v)
            if (!std::isfinite(d)) fail(what + ": \"" + field + "\" must hold finite numbers");
        return !v.empty();
    };
    Mat4 r;
    // A matrix, when present, is used alone, and any translation, rotation or scale on the node is
    // ignored.
    if (numbers(node.matrix, 16, "matrix")) {
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) r.m[row][c] = node.matrix[4 * c + row];  // stored column by column
        return r;
    }
    if (numbers(node.translation, 3, "translation"))
        for (int i = 0; i < 3; ++i) r.m[i][3] = node.translation[i];
    Mat4 rotation, scale;
    if (numbers(node.rotation, 4, "rotation")) {
        double x = node.rotation[0], y = node.rotation[1], z = node.rotation[2], w = node.rotation[3];
        const double l = std::sqrt(x * x + y * y + z * z + w * w);
        // A zero-length quaternion fails here; NaN was already refused by `numbers`. The
        // quaternion is then normalised. For example, (0, 0, 0.7071, 0.7071) gives m[0][1] = -1
        // and m[1][0] = 1, a quarter turn about z that takes x to y.
        if (!(l > 0)) fail(what + ": \"rotation\" must be a unit quaternion");
        x /= l, y /= l, z /= l, w /= l;
        const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                                {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                                {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) rotation.m[i][j] = m[i][j];
    }
    if (numbers(node.scale, 3, "scale"))
        for (int i = 0; i < 3; ++i) scale.m[i][i] = node.scale[i];
    // T * R * S: a point is scaled first, then rotated, then translated.
    return r * rotation * scale;
}

struct Placement {
    int mesh;
    Mat4 world;
};

// Every node with a mesh of the scene read, with its transform into the
// scene's space. Nodes must form trees: a node reached twice is refused.
std::vector<Placement> placements(const tinygltf::Model &model, const Fail &fail) {
    const std::size_t n = model.nodes.size();
    // Bounding the count bounds the `child` and `seen` vectors and the walk itself.
    if (n > max_nodes) fail("has more than " + std::to_string(max_nodes) + " nodes");
    std::vector<int> roots;
    const auto node_index = [&](int i, const std::string &what) {
        if (i < 0 || std::size_t(i) >= n) fail(what + ": no node " + std::to_string(i));
        return i;
    };
    if (!model.scenes.empty()) {
        // A negative defaultScene picks scene 0. Without any scenes, every node that no node lists
        // as a child becomes a root.
        const int s = model.defaultScene >= 0 ? model.defaultScene : 0;
        if (std::size_t(s) >= model.scenes.size()) fail("\"scene\": no scene " + std::to_string(s));
        for (int i : model.scenes[s].nodes) roots.push_back(node_index(i, "scene " + std::to_string(s)));
    } else {
        std::vector<bool> child(n, false);
        for (std::size_t i = 0; i < n; ++i)
            for (int c : model.nodes[i].children) child[node_index(c, "node " + std::to_string(i))] = true;
        for (std::size_t i = 0; i < n; ++i)
            if (!child[i]) roots.push_back(int(i));
    }
    std::vector<Placement> found;
    std::vector<bool> seen(n, false);
    std::vector<std::pair<int, Mat4>> stack;
    // Pushed in reverse, so roots and children are visited depth-first in the order they are
    // listed.
    for (auto r = roots.rbegin(); r != roots.rend(); ++r) stack.push_back({*r, Mat4{}});
    while (!stack.empty()) {
        const auto [i, parent] = stack.back();
        stack.pop_back();
        const std::string what = "node " + std::to_string(i);
        // A second visit fails whether it comes from a cycle, from a node with two parents, or
        // from a root listed twice. This also keeps the walk finite.
        if (seen[i]) fail(what + " is reached twice: nodes must form trees");
        seen[i] = true;
        const tinygltf::Node &node = model.nodes[i];
        // The node's own transform is applied first, then those of its ancestors.
        const Mat4 world = parent * local_transform(node, what, fail);
        if (node.mesh >= 0) {
            if (std::size_t(node.mesh) >= model.meshes.size()) fail(what + ": no mesh " + std::to_string(node.mesh));
            found.push_back({node.mesh, world});
        }
        for (auto c = node.children.rbegin(); c != node.children.rend(); ++c)
            stack.push_back({node_index(*c, what), world});
    }
    return found;
}

// An accessor's values, checked to lie inside its buffer.
struct Values {
    // Points into the model's buffer, so it is valid only while the model lives. values() has
    // already checked that every element lies inside it.
    const unsigned char *data = nullptr;
    std::size_t stride = 0, count = 0;
    int component_type = 0, width = 0;
    bool normalized = false;

    // Component k of element i, as a float (normalized integers to 0..1).
    float at(std::size_t i, int k) const {
        const unsigned char *p = data + i * stride;
        switch (component_type) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            float f;
            // memcpy reads the value without relying on its alignment in the buffer.
            std::memcpy(&f, p + 4 * k, 4);
            return f;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[k] / (normalized ? 255.0f : 1.0f);
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t s;
            std::memcpy(&s, p + 2 * k, 2);
            return s / (normalized ? 65535.0f : 1.0f);
        }
        default: return 0;
        }
    }
    std::uint32_t index(std::size_t i) const {
        const unsigned char *p = data + i * stride;
        switch (component_type) {
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[0];
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t s;
            std::memcpy(&s, p, 2);
            return s;
        }
        // index_use admits only unsigned byte, unsigned short and unsigned int, so this branch
        // reads unsigned int.
        default: {
            std::uint32_t u;
            std::memcpy(&u, p, 4);
            return u;
        }
        }
    }
};

// Unknown types give 0. values() accepts only the types a Use lists, all of which are known here.
std::size_t component_bytes(int type) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_INT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
    }
}

// Accepted component types for one use of an accessor.
struct Use {
    const char *name;
    int width;  // components per element
    std::vector<int> types;
    bool need_normalized;  // integer types must be normalized (texture coordinates)
};

// The order of the checks matters: the accessor, type and view are checked before any size
// arithmetic, and the view is checked against its buffer before the accessor is checked against
// the view.
Values values(const tinygltf::Model &model, int accessor, const Use &use, const std::string &what, const Fail &fail) {
    const std::string w = what + ": " + use.name;
    if (accessor < 0 || std::size_t(accessor) >= model.accessors.size())
        fail(w + ": no accessor " + std::to_string(accessor));
    const tinygltf::Accessor &a = model.accessors[accessor];
    const std::string wa = w + " (accessor " + std::to_string(accessor) + ")";
    if (a.sparse.isSparse) fail(wa + ": sparse accessors are not read");
    if (tinygltf::GetNumComponentsInType(a.type) != use.width)
        fail(wa + ": must have " + std::to_string(use.width) + " components");
    const bool integer = a.componentType != TINYGLTF_COMPONENT_TYPE_FLOAT;
    if (std::find(use.types.begin(), use.types.end(), a.componentType) == use.types.end() ||
        (integer && use.need_normalized && !a.normalized))
        fail(wa + ": component type " + std::to_string(a.componentType) + " is not read here");
    if (a.bufferView < 0 || std::size_t(a.bufferView) >= model.bufferViews.size())
        fail(wa + ": no buffer view " + std::to_string(a.bufferView));
    const tinygltf::BufferView &view = model.bufferViews[a.bufferView];
    if (view.buffer < 0 || std::size_t(view.buffer) >= model.buffers.size())
        fail(wa + ": no buffer " + std::to_string(view.buffer));
    const std::vector<unsigned char> &buffer = model.buffers[view.buffer].data;
    const std::size_t element = component_bytes(a.componentType) * std::size_t(use.width);
    const std::size_t stride = view.byteStride ? view.byteStride : element;
    if (stride < element) fail(wa + ": its buffer view's stride is shorter than an element");
    // Everything in bounds, without overflow: the view inside its buffer, the
    // accessor's last element inside the view.
    if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset)
        fail(wa + ": its buffer view lies outside buffer " + std::to_string(view.buffer));
    if (a.count == 0) fail(wa + ": has no elements");
    // The division test comes first so that (count - 1) * stride cannot overflow. For example,
    // with a view of 100 bytes, an offset of 4 and stride and element of 12: 8 elements end at 96
    // and fit, while 9 fail at 108 > 96.
    if (a.byteOffset > view.byteLength || a.count - 1 > (view.byteLength - a.byteOffset) / stride ||
        (a.count - 1) * stride + element > view.byteLength - a.byteOffset)
        fail(wa + ": its " + std::to_string(a.count) + " elements run past its buffer view");
    Values v;
    v.data = buffer.data() + view.byteOffset + a.byteOffset;
    v.stride = stride;
    v.count = a.count;
    v.component_type = a.componentType;
    v.width = use.width;
    v.normalized = a.normalized;
    return v;
}

// Positions and normals must be float. Texture coordinates may also be normalized unsigned bytes
// or shorts. Indices take any unsigned width.
const Use position_use{"POSITION", 3, {TINYGLTF_COMPONENT_TYPE_FLOAT}, false};
const Use normal_use{"NORMAL", 3, {TINYGLTF_COMPONENT_TYPE_FLOAT}, false};
const Use uv_use{"TEXCOORD_0",
                 2,
                 {TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE,
                  TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT},
                 true};
const Use index_use{"indices",
                    1,
                    {TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                     TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT},
                    false};

const char *mode_name(int mode) {
    switch (mode) {
    case TINYGLTF_MODE_POINTS: return "points";
    case TINYGLTF_MODE_LINE: return "lines";
    case TINYGLTF_MODE_LINE_LOOP: return "a line loop";
    case TINYGLTF_MODE_LINE_STRIP: return "a line strip";
    case TINYGLTF_MODE_TRIANGLE_STRIP: return "a triangle strip";
    case TINYGLTF_MODE_TRIANGLE_FAN: return "a triangle fan";
    default: return "an unknown mode";
    }
}

struct Counts {
    std::size_t degenerate = 0;
    bool missing_normals = false, missing_uvs = false;
};

// An absent attribute gives -2, so the caller can tell "absent" apart from an index that values()
// would reject.
int attribute(const tinygltf::Primitive &p, const char *name) {
    const auto found = p.attributes.find(name);
    return found == p.attributes.end() ? -2 : found->second;
}

// The number of corners a primitive gives, checked before anything is read.
std::size_t corner_count(const tinygltf::Model &model, const tinygltf::Primitive &p, const std::string &what,
                         const Fail &fail) {
    // Used in the first pass, before anything is allocated. It validates positions and indices but
    // reads no vertex. For example, 7 corners fail here.
    if (p.mode != TINYGLTF_MODE_TRIANGLES)
        fail(what + ": mode " + std::to_string(p.mode) + " (" + mode_name(p.mode) + ") is not read: only triangles");
    const int position = attribute(p, "POSITION");
    if (position == -2) fail(what + ": has no POSITION");
    const Values positions = values(model, position, position_use, what, fail);
    const std::size_t corners = p.indices >= 0 ? values(model, p.indices, index_use, what, fail).count : positions.count;
    if (corners % 3) fail(what + ": " + std::to_string(corners) + " corners do not make whole triangles");
    return corners;
}

void add_primitive(const tinygltf::Model &model, const tinygltf::Primitive &p, const Mat4 &world,
                   const std::string &what, const Fail &fail, Mesh &m, Counts &counts) {
    // Positions are fetched again, without re-checking presence: corner_count already failed any
    // primitive without them.
    const Values positions = values(model, attribute(p, "POSITION"), position_use, what, fail);
    const int normal = attribute(p, "NORMAL"), uv = attribute(p, "TEXCOORD_0");
    Values normals, uvs, indices;
    const auto same_count = [&](const Values &v, const char *name) {
        if (v.count != positions.count)
            fail(what + ": " + name + " has " + std::to_string(v.count) + " elements, POSITION " +
                 std::to_string(positions.count));
    };
    if (normal != -2) same_count(normals = values(model, normal, normal_use, what, fail), "NORMAL");
    if (uv != -2) same_count(uvs = values(model, uv, uv_use, what, fail), "TEXCOORD_0");
    if (p.indices >= 0) indices = values(model, p.indices, index_use, what, fail);
    counts.missing_normals |= normal == -2;
    counts.missing_uvs |= uv == -2;

    // Normals go through the cofactors of the linear part (its inverse
    // transpose times the determinant), the sign kept by the determinant's.
    double cof[3][3];
    // Cyclic indices give each signed cofactor directly, with no sign table. det is the expansion
    // along row 0. For example, diag(2, 2, -1) gives cof = diag(-2, -2, 4) and det = -4.
    const double(*a)[4] = world.m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int i1 = (i + 1) % 3, i2 = (i + 2) % 3, j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            cof[i][j] = a[i1][j1] * a[i2][j2] - a[i1][j2] * a[i2][j1];
        }
    const double det = a[0][0] * cof[0][0] + a[0][1] * cof[0][1] + a[0][2] * cof[0][2];
    const double side = det < 0 ? -1 : 1;
    // A mirroring transform turns the winding: swap two corners back.
    const int order[3] = {0, det < 0 ? 2 : 1, det < 0 ? 1 : 2};

    const std::size_t corners = indices.data ? indices.count : positions.count;
    for (std::size_t t = 0; t < corners; t += 3) {
        std::size_t v[3];
        miVector pos[3];
        for (int k = 0; k < 3; ++k) {
            // Each index is checked against the vertex count as it is read, since indices come
            // straight from the buffer.
            v[k] = indices.data ? indices.index(t + order[k]) : t + order[k];
            if (v[k] >= positions.count)
                fail(what + ": index " + std::to_string(v[k]) + " is past its " + std::to_string(positions.count) +
                     " vertices");
            double q[3];
            // The full affine transform is computed in double, then narrowed to float.
            for (int i = 0; i < 3; ++i)
                q[i] = a[i][0] * positions.at(v[k], 0) + a[i][1] * positions.at(v[k], 1) +
                       a[i][2] * positions.at(v[k], 2) + a[i][3];
            pos[k] = {float(q[0]), float(q[1]), float(q[2])};
            // Held to the bounds of an OBJ file's vertices, once placed by
            // the nodes, so that no ray the ray caster is given overflows.
            const std::string problem = host::bounds_problem(pos[k], host::coordinate_bounds);
            if (!problem.empty()) fail(what + ": vertex " + std::to_string(v[k]) + ", placed by its nodes, " + problem);
        }
        const miVector e1{pos[1].x - pos[0].x, pos[1].y - pos[0].y, pos[1].z - pos[0].z};
        const miVector e2{pos[2].x - pos[0].x, pos[2].y - pos[0].y, pos[2].z - pos[0].z};
        const miVector n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
        const float area2 = n.x * n.x + n.y * n.y + n.z * n.z;
        // Zero, NaN or infinite areas are skipped and counted for a warning, not failed. The whole
        // mesh fails only if nothing else remains.
        if (!(area2 > 0) || !std::isfinite(area2)) {
            ++counts.degenerate;
            continue;
        }
        const float inv = 1.0f / std::sqrt(area2);
        const miVector face_normal{n.x * inv, n.y * inv, n.z * inv};
        // Each kept triangle gets three new vertices, with indices that simply count up. Corners
        // are never shared, which keeps positions, normals and uvs (two floats per vertex)
        // parallel.
        for (int k = 0; k < 3; ++k) {
            m.triangles.push_back(static_cast<std::uint32_t>(m.positions.size()));
            m.positions.push_back(pos[k]);
            miVector normal_out = face_normal;
            if (normals.data) {
                double q[3];
                for (int i = 0; i < 3; ++i)
                    q[i] = side * (cof[i][0] * normals.at(v[k], 0) + cof[i][1] * normals.at(v[k], 1) +
                                   cof[i][2] * normals.at(v[k], 2));
                const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2]);
                // The transformed normal replaces the face normal only when it has a finite,
                // non-zero length.
                if (l > 0 && std::isfinite(l)) normal_out = {float(q[0] / l), float(q[1] / l), float(q[2] / l)};
            }
            m.normals.push_back(normal_out);
            if (uvs.data) {
                const float uv[2] = {float(uvs.at(v[k], 0)), float(1 - uvs.at(v[k], 1))};  // glTF's v runs down the image
                const std::string problem = host::bounds_problem(uv, 2, host::coordinate_bounds);
                if (!problem.empty()) fail(what + ": TEXCOORD_0 " + std::to_string(v[k]) + " " + problem);
                m.uvs.push_back(uv[0]);
                m.uvs.push_back(uv[1]);
            } else {
                // NaN marks a vertex without coordinates. Real coordinates are bounds-checked
                // above, so they are never NaN.
                m.uvs.push_back(NAN);  // filled below from the bounds
                m.uvs.push_back(NAN);
            }
        }
    }
}

}  // namespace

// Runs two passes. The first sums corners over every placement, so a mesh placed twice counts
// twice, and stops as soon as the triangle limit is passed, so the sum stays bounded. The second
// fills the mesh into storage reserved for exactly that many corners, an upper bound once
// degenerate triangles are skipped.
Mesh read_gltf_bytes(const std::string &bytes, const std::string &name, const std::string &folder,
                     const std::string &where) {
    const Fail fail{where, name};
    const tinygltf::Model model = load_model(bytes, folder, fail);
    const std::vector<Placement> placed = placements(model, fail);

    // Every primitive's size, before anything is allocated for it.
    std::size_t corners = 0;
    for (const Placement &pl : placed) {
        const tinygltf::Mesh &mesh = model.meshes[pl.mesh];
        for (std::size_t i = 0; i < mesh.primitives.size(); ++i) {
            const std::string what = "mesh " + std::to_string(pl.mesh) + " primitive " + std::to_string(i);
            corners += corner_count(model, mesh.primitives[i], what, fail);
            if (corners / 3 > max_mesh_triangles)
                fail("has more than " + std::to_string(max_mesh_triangles) + " triangles");
        }
    }
    // An empty scene, or one whose nodes carry no mesh primitives, fails here.
    if (corners == 0) fail("has no triangles in its scene");

    Mesh m;
    m.positions.reserve(corners);
    m.normals.reserve(corners);
    m.uvs.reserve(2 * corners);
    m.triangles.reserve(corners);
    Counts counts;
    for (const Placement &pl : placed) {
        const tinygltf::Mesh &mesh = model.meshes[pl.mesh];
        for (std::size_t i = 0; i < mesh.primitives.size(); ++i)
            add_primitive(model, mesh.primitives[i], pl.world,
                          "mesh " + std::to_string(pl.mesh) + " primitive " + std::to_string(i), fail, m, counts);
    }
    if (m.triangles.empty()) fail("has only degenerate triangles");

    m.uvs_generated = counts.missing_uvs;
    // The x-y bounding box covers every position, including vertices that do have coordinates. A
    // flat extent is replaced by 1 to avoid dividing by zero. For example, x from -1 to 3 gives sx
    // = 4, so x = 1 maps to u = 0.5.
    if (counts.missing_uvs) {
        miVector lo = m.positions[0], hi = m.positions[0];
        for (const miVector &p : m.positions) {
            lo = {std::fmin(lo.x, p.x), std::fmin(lo.y, p.y), std::fmin(lo.z, p.z)};
            hi = {std::fmax(hi.x, p.x), std::fmax(hi.y, p.y), std::fmax(hi.z, p.z)};
        }
        const float sx = hi.x > lo.x ? hi.x - lo.x : 1, sy = hi.y > lo.y ? hi.y - lo.y : 1;
        for (std::size_t i = 0; i < m.positions.size(); ++i)
            if (std::isnan(m.uvs[2 * i])) {
                m.uvs[2 * i] = (m.positions[i].x - lo.x) / sx;
                m.uvs[2 * i + 1] = (m.positions[i].y - lo.y) / sy;
            }
    }
    const std::string mesh = where + ": glTF \"" + name + "\"";
    // Warnings come only once the mesh has been read successfully, and each condition is reported
    // once for the whole file.
    if (counts.missing_normals) host::warn(mesh + " lacks normals: face normals used");
    if (counts.missing_uvs) host::warn(mesh + " lacks texture coordinates: projected on x-y");
    if (counts.degenerate) host::warn(mesh + ": " + std::to_string(counts.degenerate) + " degenerate triangles skipped");
    return m;
}

Mesh read_gltf(const std::string &path, const std::string &where) {
    const Fail fail{where, path};
    std::string data;
    // The read is capped at max_gltf_bytes, the same bound used for the buffers and for the
    // narrowing to unsigned int in load_model.
    const std::string why = host::read_file_text(path, max_gltf_bytes, data);
    if (!why.empty()) fail("cannot be read: " + why);
    // The parent folder is empty for a bare file name, and load_model then falls back to the
    // current directory.
    return read_gltf_bytes(data, path, fs::path(path).parent_path().string(), where);
}

}  // namespace vek::scene
