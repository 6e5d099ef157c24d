// Reading a network file into nodes and parameter words: the instances and the
// swatch object, each node's declaration and plug-in, the overrides, and every
// parameter value (defaults, JSON values, array elements) in its block.
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <unordered_map>

#include "stand_in_host/matrix.h"
#include "stand_in_host/near_names.h"
#include "stand_in_host/network_loading.h"
#include "stand_in_host/number_bounds.h"

namespace vek::host {

// Every JSON text of a network is parsed here, the file and each override's value alike, so both
// share one depth limit.
json parse_json(const std::string &text, bool allow_exceptions) {
    return read_json(text, max_json_depth, allow_exceptions);
}

// With max_json_depth at 64, this reads "JSON nested deeper than 64 levels of objects and arrays".
std::string too_deep_message() {
    return "JSON nested deeper than " + std::to_string(max_json_depth) + " levels of objects and arrays";
}

namespace {

// Keeps messages short. A dump longer than 60 characters becomes its first 57 characters followed
// by "...", which is 60 in all.
std::string shown(const json &value) {
    std::string s = value.dump();
    return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

// Only an array of exactly three numbers is accepted. Each number is converted to float.
miVector vector_of(const json &value, const Where &where, const char *what) {
    if (!value.is_array() || value.size() != 3 || !value[0].is_number() || !value[1].is_number() ||
        !value[2].is_number())
        where.fail(std::string(what) + " must be a list of 3 numbers, got " + shown(value));
    return {value[0].get<float>(), value[1].get<float>(), value[2].get<float>()};
}

// Refuses a placement whose numbers, as floats, would carry the instance out of
// the world the renderers can reach, or shrink it into a singular matrix.
void check_placement(const miVector &t, const miVector &r, const miVector &s, const Where &where) {
    // The three parts are checked in the order translate, rotate, scale, and the first part with a
    // problem raises the fault, named by its field.
    const std::pair<const char *, std::string> problems[] = {{"translate", bounds_problem(t, coordinate_bounds)},
                                                             {"rotate", bounds_problem(r, angle_bounds)},
                                                             {"scale", bounds_problem(s, scale_bounds)}};
    for (const auto &[field, problem] : problems)
        if (!problem.empty()) where.fail(std::string(field) + " " + problem);
}

// A parameter value as stored: every float finite.
void check_finite(const float *values, std::size_t count, const Where &where) {
    // bounds_problem returns an empty string when all `count` floats pass.
    const std::string problem = bounds_problem(values, count, finite_number);
    if (!problem.empty()) where.fail(problem);
}

// translate, rotate (degrees) and scale of an instance or of the swatch object.
void place(Instance &instance, const json &entry, const Where &where) {
    // Missing keys keep their defaults, so an empty object gives a placement with no translation,
    // no rotation and a scale of 1.
    miVector t{0, 0, 0}, r{0, 0, 0}, s{1, 1, 1};
    if (!entry.is_object()) where.fail("an instance must be an object with translate, rotate and scale");
    for (const auto &[key, value] : entry.items()) {
        if (key == "translate") t = vector_of(value, where, "translate");
        else if (key == "rotate") r = vector_of(value, where, "rotate");
        else if (key == "scale") s = vector_of(value, where, "scale");
        else where.fail("unknown key \"" + key + "\" (an instance has translate, rotate and scale)");
    }
    check_placement(t, r, s, where);
    // The world-to-local matrix is the inverse of the local-to-world one. Building the inverse
    // fails only when the matrix is singular, and the load then stops with that fault.
    matrix_from_trs(instance.local_to_world, t, r, s);
    if (!matrix_invert(instance.world_to_local, instance.local_to_world))
        where.fail("the instance's scale makes its matrix singular");
}

// A connection written as {"connect": "a.b"} or "=a.b"; empty if the value is none.
std::string connection_of(const json &value, const Where &where) {
    // In the object form, "connect" must be the only key and its value must be a string.
    if (value.is_object()) {
        if (value.size() != 1 || !value.contains("connect") || !value["connect"].is_string())
            where.fail("a connection must be {\"connect\": \"node\"} or {\"connect\": \"node.member\"}, got " +
                       shown(value));
        return value["connect"].get<std::string>();
    }
    if (value.is_string()) {
        const std::string s = value.get<std::string>();
        // "=n1.color" gives "n1.color". A lone "=" gives an empty string, so it is treated as a
        // plain value rather than a connection.
        if (!s.empty() && s[0] == '=') return s.substr(1);
    }
    return {};
}

// Writes one value in the block's 32-bit units: one unit for scalar, integer and boolean, three
// for a vector and four for a colour.
void store_number(std::uint32_t *at, ValueType type, const json &value, const Where &where) {
    switch (type) {
    case ValueType::scalar: {
        if (!value.is_number()) where.fail("expected a scalar (a number), got " + shown(value));
        const float f = value.get<float>();
        check_finite(&f, 1, where);
        std::memcpy(at, &f, 4);
        return;
    }
    case ValueType::integer: {
        // A non-number gets 0.5 so that it fails the same whole-number test, and both faults share
        // one message. For example, 3.0 stores 3, 2.5 fails, and 3e10 fails because it is above
        // the int range.
        const double d = value.is_number() ? value.get<double>() : 0.5;
        if (!value.is_number() || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
            d > std::numeric_limits<int>::max())
            where.fail("expected an integer (a whole number), got " + shown(value));
        const int i = static_cast<int>(d);
        std::memcpy(at, &i, 4);
        return;
    }
    case ValueType::boolean: {
        int b;
        // Accepts true or false, or the integers 0 and 1. A float such as 1.0 fails, because it is
        // not a JSON integer.
        if (value.is_boolean()) b = value.get<bool>() ? 1 : 0;
        else if (value.is_number_integer() && (value.get<long long>() == 0 || value.get<long long>() == 1))
            b = static_cast<int>(value.get<long long>());
        else where.fail("expected a boolean (true or false), got " + shown(value));
        std::memcpy(at, &b, 4);
        return;
    }
    case ValueType::color:
    case ValueType::vector: {
        const std::size_t n = type == ValueType::color ? 4 : 3;
        // A colour takes 3 or 4 numbers, while a vector takes exactly 3.
        bool ok = value.is_array() && (value.size() == n || (n == 4 && value.size() == 3));
        for (std::size_t i = 0; ok && i < value.size(); ++i) ok = value[i].is_number();
        if (!ok)
            where.fail(type == ValueType::color ? "expected a color (a list of 3 or 4 numbers), got " + shown(value)
                                                : "expected a vector (a list of 3 numbers), got " + shown(value));
        float f[4];
        // A colour given with three numbers gets an alpha of 1. For example, [0.5, 0.2, 0.1] is
        // stored as 0.5, 0.2, 0.1, 1.
        for (std::size_t i = 0; i < n; ++i) f[i] = i < value.size() ? value[i].get<float>() : 1.0f;
        check_finite(f, n, where);
        std::memcpy(at, f, 4 * n);
        return;
    }
    // Other types write nothing here. Tags are handled by Reader::store before this function is
    // reached.
    default: break;
    }
}

// One Reader serves one load. It fills the network's instances, nodes, plug-ins and parameter
// words, and it gathers the connections for wiring. It also caches declarations per shader and the
// instances' tags per name.
class Reader {
public:
    Reader(Network::Impl &net, const LoadOptions &options, std::vector<std::string> &warnings)
        : net_(net), options_(options), warnings_(warnings) {}

    // The order of steps matters. Instances come before values, because tag values look them up.
    // Every node is read before the overrides, because an override names a node. The overrides are
    // merged before any value is stored, so an override replaces the file's value for that
    // parameter.
    std::vector<Connection> read(const json &doc) {
        const Where top{net_.file, "", ""};
        if (!doc.is_object()) top.fail("a network must be a JSON object");
        not_a_scene(doc, top);
        instances(doc, top);
        if (!doc.contains("nodes") || !doc["nodes"].is_object() || doc["nodes"].empty())
            top.fail("a network needs \"nodes\": an object of named nodes");
        std::vector<json> params;
        for (const auto &[name, entry] : doc["nodes"].items()) {
            // '.' and '=' are refused in names because they mark a connection ("=node.member") and
            // an override ("node.parameter=value").
            if (name.empty() || name.find('.') != std::string::npos || name.find('=') != std::string::npos)
                top.at_node(name).fail("a node name must be non-empty and hold no '.' or '='");
            // params[i] belongs to net_.nodes[i], because node() appends exactly one node for each
            // entry.
            params.push_back(node(name, entry, top.at_node(name)));
        }
        overrides(params);
        for (std::size_t i = 0; i < params.size(); ++i) values(static_cast<int>(i), params[i]);
        // The connections are moved out, so this Reader's list is left empty.
        return std::move(connections_);
    }

private:
    // A scene file where a network is wanted: say so rather than stumble over
    // the scene's keys.
    static void not_a_scene(const json &doc, const Where &top) {
        // A document that has "nodes" is always read as a network, even if it also has scene keys.
        if (doc.contains("nodes")) return;
        for (const char *key : {"objects", "camera", "materials", "lights"})
            if (doc.contains(key))
                top.fail(std::string("a scene (it has \"") + key +
                         "\"), not a network: render it with `vek render`");
    }

    void instances(const json &doc, const Where &top) {
        // A scene's material refuses instances of its own. It then requires the tags to run 1, 2,
        // ..., so that instance(tag) can index tag - 1 directly.
        if (options_.scene_instances) {
            for (const char *key : {"instances", "object"})
                if (doc.contains(key))
                    top.at_parameter(key).fail("a scene's material takes the scene's instances; it has none of its own");
            for (std::size_t i = 0; i < options_.scene_instances->size(); ++i)
                if ((*options_.scene_instances)[i].tag != static_cast<miTag>(i + 1))
                    top.fail("the scene's instance tags must run 1, 2, ... in order");
            net_.instances = options_.scene_instances;
            net_.scene_instances = true;
            return;
        }
        // The swatch object comes first with tag 1. The named instances follow in file order, with
        // tags 2, 3, and so on.
        std::vector<Instance> own;
        Instance object;
        object.name = "(swatch object)";
        object.tag = object_tag;
        place(object, doc.contains("object") ? doc["object"] : json::object(), top.at_parameter("object"));
        own.push_back(object);
        if (doc.contains("instances")) {
            if (!doc["instances"].is_object()) top.fail("\"instances\" must be an object of named instances");
            for (const auto &[name, entry] : doc["instances"].items()) {
                Instance instance;
                instance.name = name;
                // own already holds the swatch object, so the first named instance gets tag 2.
                instance.tag = static_cast<miTag>(own.size() + 1);
                place(instance, entry, Where{net_.file, "", "", "instance \"" + name + "\""});
                own.push_back(instance);
            }
        }
        net_.instances = std::make_shared<const std::vector<Instance>>(std::move(own));
    }

    // Each plug-in is loaded, version-checked, attached and initialised once per shader name, and
    // later nodes of that shader reuse it. A declaration version of 0 skips the version check.
    LoadedPlugin *plugin(const std::string &shader, const Declaration &declaration, const Where &where) {
        auto it = net_.plugins.find(shader);
        if (it != net_.plugins.end()) return it->second.get();
        auto loaded = std::make_unique<LoadedPlugin>();
        try {
            loaded->plugin = Plugin::load(shader, options_.search_path);
        } catch (const PluginError &e) {
            where.fail(e.what());
        }
        const int version = loaded->plugin.version();
        if (declaration.version != 0 && declaration.version != version)
            where.fail("the declaration in \"" + declaration.file + "\" is of version " +
                       std::to_string(declaration.version) + " but the plug-in \"" + loaded->plugin.path() +
                       "\" is of version " + std::to_string(version));
        loaded->plugin.attach(host_module_handle());
        miBoolean request = 0;
        // This first init has no state and no block. `request` records whether the plug-in asked
        // for per-instance inits.
        loaded->plugin.init(nullptr, nullptr, &request);
        loaded->per_instance_init = request;
        // net_.plugins owns the plug-in, and nodes keep only a raw pointer to it.
        return (net_.plugins[shader] = std::move(loaded)).get();
    }

    // Checks the node's keys, loads its declaration and plug-in, and appends the node. It returns
    // the node's params, which are stored later, once all nodes and overrides are known.
    json node(const std::string &name, const json &entry, const Where &where) {
        if (!entry.is_object() || !entry.contains("shader") || !entry["shader"].is_string())
            where.fail("a node must be an object with \"shader\": the shader's name");
        json params = json::object();
        for (const auto &[key, value] : entry.items()) {
            if (key == "params") {
                if (!value.is_object()) where.fail("\"params\" must be an object of parameter values");
                params = value;
            } else if (key == "position") {
                // Where the look-dev page draws the node; checked so that a typo is
                // named, and otherwise ignored: it changes nothing rendered.
                if (!value.is_array() || value.size() != 2 || !value[0].is_number() || !value[1].is_number())
                    where.fail("\"position\" must be a list of 2 numbers (where the look-dev page draws the "
                               "node), got " + shown(value));
            } else if (key != "shader") {
                where.fail("unknown key \"" + key + "\" (a node has shader, params and position)");
            }
        }
        const std::string shader = entry["shader"].get<std::string>();
        // The name is checked before any file is looked up, so a relative or absolute path in
        // "shader" never reaches the search.
        if (!is_shader_name(shader))
            where.fail("\"" + shader +
                       "\" is not a shader name (letters, digits and underscores): plug-ins come only from the "
                       "search path");
        auto n = std::make_unique<Node>();
        n->name = name;
        try {
            // Read once per shader: a network may hold many nodes of one.
            auto known = declarations_.find(shader);
            if (known == declarations_.end())
                known = declarations_.emplace(shader, load_declaration(shader, options_.search_path)).first;
            n->declaration = known->second;
        } catch (const DeclarationError &e) {
            // When neither a declaration nor a plug-in file exists, the message reports an unknown
            // shader and suggests near names. Otherwise, it passes on the declaration's own fault.
            if (find_plugin_file(shader, options_.search_path).empty())
                where.fail("unknown shader \"" + shader + "\": no plug-in \"" + plugin_file_name(shader) +
                           "\" nor declaration in the search path" +
                           did_you_mean(shader, find_shaders(options_.search_path)));
            where.fail(e.what());
        }
        n->plugin = plugin(shader, n->declaration, where);
        n->shader = n->plugin->plugin.shader;
        // The node's index is its position in net_.nodes, taken before it is appended.
        n->record.node = static_cast<int>(net_.nodes.size());
        net_.node_by_name.emplace(name, n->record.node);
        net_.nodes.push_back(std::move(n));
        return params;
    }

    // Splits each override at its first '=' and its first '.', and the '.' must come first. For
    // example, "g.cell_size=0.5" gives node "g", parameter "cell_size" and text "0.5", while
    // "a=b.c" is refused. The parameter name is checked later, in values().
    void overrides(std::vector<json> &params) {
        for (const auto &text : options_.overrides) {
            const Where where{net_.file, "", "", "override \"" + text + "\""};
            const auto eq = text.find('=');
            const auto dot = text.find('.');
            if (eq == std::string::npos || dot == std::string::npos || dot > eq)
                where.fail("an override is node.parameter=value");
            const std::string node = text.substr(0, dot), parameter = text.substr(dot + 1, eq - dot - 1);
            const int index = net_.find_node(node);
            if (index < 0)
                Where{net_.file, node, parameter}.fail("override of an unknown node" +
                                                       did_you_mean(node, net_.node_names()));
            const std::string raw = text.substr(eq + 1);
            json value;
            try {
                // With exceptions off, malformed text comes back discarded rather than throwing.
                // Too-deep nesting still throws JsonTooDeep.
                value = parse_json(raw, false);
            } catch (const JsonTooDeep &) {
                where.fail(too_deep_message());
            }
            if (value.is_discarded()) {
                // "1 0 0" is a list of numbers; anything else a bare string.
                std::istringstream words(raw);
                json list = json::array();
                std::string word;
                bool numbers = raw.find(' ') != std::string::npos;
                while (numbers && words >> word) {
                    json n = json::parse(word, nullptr, false);
                    numbers = n.is_number();
                    list.push_back(n);
                }
                value = numbers ? list : json(raw);
            }
            // This adds or replaces the parameter in that node's params, so a later override of
            // the same parameter wins.
            params[index][parameter] = value;
        }
    }

    // An unsigned number is taken as the tag itself. A string is looked up by instance name. With
    // the network's own instances, the swatch object cannot be named.
    miTag tag_of(const json &value, const Where &where) const {
        if (value.is_number_unsigned()) return value.get<miTag>();
        if (!value.is_string()) where.fail("expected a tag (the name of an instance), got " + shown(value));
        const std::string name = value.get<std::string>();
        // The name map is built once, at the first name looked up. The known-name list is rebuilt
        // only when a lookup fails.
        if (tag_by_name_.empty())
            for (const auto &instance : *net_.instances)
                if (net_.scene_instances || instance.tag != object_tag) tag_by_name_.emplace(instance.name, instance.tag);
        const auto found = tag_by_name_.find(name);
        if (found == tag_by_name_.end()) {
            std::vector<std::string> known;
            for (const auto &instance : *net_.instances)
                if (net_.scene_instances || instance.tag != object_tag) known.push_back(instance.name);
            where.fail("unknown instance \"" + name + "\"" + did_you_mean(name, known));
        }
        return found->second;
    }

    void store(std::uint32_t *at, ValueType type, const json &value, const Where &where) const {
        if (type == ValueType::tag) {
            const miTag tag = tag_of(value, where);
            std::memcpy(at, &tag, 4);
        } else {
            store_number(at, type, value, where);
        }
    }

    // Defaults, then the given values; array elements go after the block, where
    // the start index points.
    void values(int index, const json &params) {
        Node &n = *net_.nodes[index];
        const Declaration &d = n.declaration;
        const Where where{net_.file, n.name, ""};
        // Every unit starts at zero. The block is sized by the declaration, and array elements are
        // appended after it.
        n.words.assign(d.block_size / 4, 0);
        for (const auto &p : d.parameters) {
            // Array parameters and parameters without a default are skipped. A one-number default
            // is unwrapped from its list, and a boolean default is true when it is non-zero.
            if (p.is_array || p.default_value.empty()) continue;
            json def = json::array();
            for (double v : p.default_value) def.push_back(v);
            if (def.size() == 1) def = def[0];
            if (p.type == ValueType::boolean) def = p.default_value[0] != 0;
            store(&n.words[p.offset / 4], p.type, def, where.at_parameter(p.name));
        }
        for (const auto &[name, value] : params.items()) {
            const Where at = where.at_parameter(name);
            const ParameterDecl *p = d.parameter(name);
            if (p == nullptr)
                at.fail("unknown parameter of shader \"" + d.shader + "\"" + did_you_mean(name, d.parameter_names()));
            // A connection stores nothing here. It is recorded, and wire_network fills in the link
            // later.
            const std::string source = connection_of(value, at);
            if (!source.empty()) {
                if (p->is_array) at.fail("an array parameter cannot be connected");
                connections_.push_back({index, p, source});
                continue;
            }
            if (!p->is_array) {
                // A name given to an enumerated integer is turned into its number before the value
                // is stored.
                store(&n.words[p->offset / 4], p->type, enumerated_value(d, *p, value, at, warnings_), at);
                continue;
            }
            // A list of elements, or one element alone.
            const bool compound = p->type == ValueType::color || p->type == ValueType::vector;
            // For colours and vectors, a list of numbers is one element, and a list of lists is
            // several. For example, [1, 2, 3] is one vector and [[1, 2, 3], [4, 5, 6]] is two. An
            // empty array gives no elements.
            const bool is_list = value.is_array() && (!compound || value.empty() || value[0].is_array());
            const json list = is_list ? value : json::array({value});
            const int size = type_size(p->type) / 4;
            // The parameter's first two units hold the start index and the count. Element k sits
            // at unit first + (start + k) * size. The tail is padded until it falls on that grid.
            // For example, with an offset of 8 (first = 4), 10 units and a vector (size 3), tail
            // stays at 10, start is 2 and element 0 is at unit 10.
            const int first = p->offset / 4 + 2;
            int tail = static_cast<int>(n.words.size());
            while ((tail - first) % size != 0) ++tail;
            const int start = (tail - first) / size;
            const int count = static_cast<int>(list.size());
            // The elements are appended as zeroed units, after the block and after any array
            // stored earlier.
            n.words.resize(tail + count * size, 0);
            for (int k = 0; k < count; ++k) store(&n.words[tail + k * size], p->type, list[k], at);
            std::memcpy(&n.words[p->offset / 4], &start, 4);
            std::memcpy(&n.words[p->offset / 4 + 1], &count, 4);
        }
    }

    Network::Impl &net_;
    const LoadOptions &options_;
    std::vector<std::string> &warnings_;
    std::vector<Connection> connections_;
    // Declarations are kept by shader name, so many nodes of one shader share a single read.
    std::map<std::string, Declaration> declarations_;  // by shader
    // The instances' tags by name, made at the first tag a value names.
    mutable std::unordered_map<std::string, miTag> tag_by_name_;
};

}  // namespace

// Builds a new Reader for each call, so no cache is kept between loads.
std::vector<Connection> read_network(Network::Impl &net, const json &doc, const LoadOptions &options,
                                     std::vector<std::string> &warnings) {
    return Reader(net, options, warnings).read(doc);
}

}  // namespace vek::host
