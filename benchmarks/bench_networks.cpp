/*
 * Builds the benchmarks' networks as JSON documents and loads them through the host, searching the
 * benchmark plug-in path. connected_variant first loads a document to read one node's stored
 * parameter values from its parameter block. It then rewrites the document so that each scalar,
 * vector, colour, integer or boolean parameter that is not an array and not already connected
 * reads from a new constant node holding the same value. gallery_network picks a document by stem
 * from the gallery's swatch items.
 */
#include "benchmarks/bench_networks.h"

#include <cstring>
#include <stdexcept>

#include "stand_in_host/declaration.h"
#include "tools/gallery/gallery.h"

namespace vek::bench {

std::vector<std::string> search_path() { return {VEK_PLUGIN_DIR, VEK_BENCH_PLUGIN_DIR}; }

std::unique_ptr<host::Network> load(const json &doc, const std::string &name, const std::string &output) {
    host::LoadOptions options;
    options.search_path = search_path();
    options.output = output;
    return host::Network::load_text(doc.dump(), name, options);
}

std::unique_ptr<host::Network> load_from(const std::string &plugin_dir, const json &doc, const std::string &name,
                                         const std::string &output) {
    host::LoadOptions options;
    options.search_path = search_path();
    // Putting plugin_dir at the front makes its plug-ins win over the default directories.
    options.search_path.insert(options.search_path.begin(), plugin_dir);
    options.output = output;
    return host::Network::load_text(doc.dump(), name, options);
}

json single_node(const std::string &shader, json params, const std::string &output, json instances) {
    json doc;
    // The default `instances` is null, so the key is only written when instances are actually
    // given.
    if (!instances.is_null() && !instances.empty()) doc["instances"] = std::move(instances);
    doc["nodes"] = json{{"n", json{{"shader", shader}, {"params", std::move(params)}}}};
    doc["output"] = output;
    return doc;
}

namespace {

// A parameter counts as connected when it is an object with "connect", or a string starting with
// '=' such as "=g0.color".
bool is_connection(const json &value) {
    if (value.is_object()) return value.contains("connect");
    if (value.is_string()) {
        const std::string s = value.get<std::string>();
        return !s.empty() && s[0] == '=';
    }
    return false;
}

// The stored value of one parameter as the network file writes it.
json stored_value(const unsigned char *block, const host::ParameterDecl &p) {
    // Reads 4-byte floats at the parameter's offset in the block. A colour reads four of them and
    // a vector three; integers and booleans read the first 4 bytes as an int.
    auto f = [&](int i) {
        float v;
        std::memcpy(&v, block + p.offset + 4 * i, 4);
        return v;
    };
    int i;
    std::memcpy(&i, block + p.offset, 4);
    switch (p.type) {
    case host::ValueType::color: return json::array({f(0), f(1), f(2), f(3)});
    case host::ValueType::vector: return json::array({f(0), f(1), f(2)});
    case host::ValueType::scalar: return f(0);
    case host::ValueType::integer: return i;
    case host::ValueType::boolean: return i != 0;
    default: return nullptr;
    }
}

// A null result marks a type that no constant node member holds, and connected_variant skips those
// parameters.
const char *constant_member(host::ValueType type) {
    switch (type) {
    case host::ValueType::color: return "color";
    case host::ValueType::vector: return "vector";
    case host::ValueType::scalar: return "scalar";
    case host::ValueType::integer: return "integer";
    case host::ValueType::boolean: return "boolean";
    default: return nullptr;
    }
}

}  // namespace

json connected_variant(const json &doc, const std::string &node) {
    const auto stored = load(doc, "stored");
    const int index = stored->node_index(node);
    const host::Declaration &d = stored->node_declaration(index);
    const auto *block = static_cast<const unsigned char *>(stored->node_block(index));
    json out = doc;
    // Indexing a missing params entry yields null, which is then replaced with an empty object.
    json params = out["nodes"][node]["params"];
    if (params.is_null()) params = json::object();
    json constants = json::object();
    int k = 0;
    for (const host::ParameterDecl &p : d.parameters) {
        const char *member = constant_member(p.type);
        if (p.is_array || member == nullptr) continue;
        if (params.contains(p.name) && is_connection(params[p.name])) continue;
        // The counter keeps names unique in declaration order. For example, the first eligible
        // parameter "roughness" of scalar type gets node "k0_roughness" and becomes
        // "=k0_roughness.scalar".
        const std::string name = "k" + std::to_string(k++) + "_" + p.name;
        constants[name] = json{{"shader", "Vek_Bench_Constant"}, {"params", json{{member, stored_value(block, p)}}}};
        params[p.name] = "=" + name + "." + member;
    }
    out["nodes"][node]["params"] = params;
    // The constant nodes are appended after the existing nodes, keeping the ordered document's
    // original order first.
    for (auto &[name, constant] : constants.items()) out["nodes"][name] = constant;
    return out;
}

json constant_color_network() {
    return single_node("Vek_Bench_Constant", json{{"color", json::array({0.25, 0.5, 0.75, 1.0})}}, "n.color");
}

json gallery_network(const std::string &stem) {
    for (const gallery::GalleryItem &item : gallery::swatch_items())
        if (item.stem == stem) return item.network;
    throw std::runtime_error("the gallery has no network \"" + stem + "\"");
}

}  // namespace vek::bench
