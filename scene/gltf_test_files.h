// glTF files written by tests: a buffer of accessors built up value by value,
// meshes, nodes and scenes as JSON, written as .glb, as .gltf with its buffer
// in a data URI, or as .gltf with the buffer in a file beside it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vek::scene::testing {

inline std::string base64(const std::string &bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? digits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

struct GltfBuilder {
    std::string bin;
    nlohmann::json doc = {{"asset", {{"version", "2.0"}}}, {"accessors", nlohmann::json::array()},
                          {"bufferViews", nlohmann::json::array()}, {"meshes", nlohmann::json::array()},
                          {"nodes", nlohmann::json::array()}};

    // An accessor over new bytes of the buffer, in a buffer view of its own.
    int accessor(const void *data, std::size_t bytes, std::size_t count, int component_type, const char *type) {
        while (bin.size() % 4) bin += '\0';
        doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes}});
        bin.append(static_cast<const char *>(data), bytes);
        doc["accessors"].push_back({{"bufferView", doc["bufferViews"].size() - 1},
                                    {"componentType", component_type},
                                    {"count", count},
                                    {"type", type}});
        return int(doc["accessors"].size() - 1);
    }
    int floats(const std::vector<float> &v, int width) {
        static const char *types[] = {"", "SCALAR", "VEC2", "VEC3", "VEC4"};
        return accessor(v.data(), v.size() * 4, v.size() / width, 5126, types[width]);
    }
    int indices(const std::vector<std::uint16_t> &v) { return accessor(v.data(), v.size() * 2, v.size(), 5123, "SCALAR"); }

    // The JSON with its one buffer at `uri` (none: the binary chunk).
    std::string json_text(const std::string &uri = "") {
        nlohmann::json d = doc;
        d["buffers"] = nlohmann::json::array({{{"byteLength", bin.size()}}});
        if (!uri.empty()) d["buffers"][0]["uri"] = uri;
        return d.dump();
    }
    std::string gltf_embedded() { return json_text("data:application/octet-stream;base64," + base64(bin)); }
    std::string glb() {
        std::string json = json_text();
        while (json.size() % 4) json += ' ';
        std::string body = bin;
        while (body.size() % 4) body += '\0';
        std::string out;
        const auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out += char(v >> (8 * i) & 0xff);
        };
        out += "glTF";
        u32(2);
        u32(std::uint32_t(12 + 8 + json.size() + 8 + body.size()));
        u32(std::uint32_t(json.size()));
        u32(0x4E4F534A);
        out += json;
        u32(std::uint32_t(body.size()));
        u32(0x004E4942);
        out += body;
        return out;
    }
};

}  // namespace vek::scene::testing
