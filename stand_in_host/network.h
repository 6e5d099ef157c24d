// Shader networks for the stand-in host: nodes (shader instances with parameter
// values), connections from a parameter to another node's result or to one
// member of a struct result, scene instances, and the per-thread shading
// context that shades one sample.
//
// The host functions (mi_phen_eval, mi_query, ...) live in the shared library
// vek_stand_in_host itself, which every program using this header links; the
// library hands each plug-in its own module handle, so nothing needs to be
// exported from the program.
//
// The network file format (nodes, values, connections, instances, the
// swatch object, overrides, spaces and bounds) is documented for users in
// docs/network-format.md; a scene (docs/scene-format.md) extends it, and a
// material of a scene is a network loaded with the scene's instances
// (LoadOptions::scene_instances). Other top-level keys are left to the tools
// (see document()).
//
// Spaces: the host's internal space is world space. The swatch is the object
// being shaded (tag object_tag), placed by "object"; mi_point_to_object carries
// a point by its world-to-local matrix. Instances get tags from 2 on, in file
// order; mi_query 5 / 4 answer their local-to-world / world-to-local matrices.
//
// Opacity: mi_opacity_set keeps the colour for the current sample only. shade()
// tells whether a shader set one; the swatch renderer writes it as an extra
// channel ("opacity", the colour's alpha) and writes 1 where none was set. It
// never replaces the output's own alpha.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/mi_types.h"
#include "stand_in_host/declaration.h"

namespace vek::host {

// Bad input: one message naming the file, the node and the parameter that it
// concerns (any of them may be empty when the fault lies above that level).
struct NetworkError : std::runtime_error {
    NetworkError(std::string file, std::string node, std::string parameter, const std::string &what);
    std::string file, node, parameter, problem;
};

constexpr miTag object_tag = 1;

// The largest network file read, as large as a scene file may be.
constexpr std::size_t max_network_file_bytes = std::size_t{64} << 20;

struct Instance {
    std::string name;
    miTag tag = 0;
    float local_to_world[16];
    float world_to_local[16];
};

struct LoadOptions {
    std::vector<std::string> search_path;  // directories holding plug-ins and their .mi files
    std::vector<std::string> overrides;    // "node.parameter=value"
    std::string output;                    // replaces the file's "output" when not empty
    // A scene's instances, when the network is one of its materials: they
    // replace the file's "instances" and "object" (which are then refused),
    // every one of them may be referenced, and tags must run 1, 2, ... in order.
    // Shared, not copied: a scene's materials all hold the one list.
    std::shared_ptr<const std::vector<Instance>> scene_instances;
    // Where the warnings of a network that loads go (a number that none of a
    // shader's modes is, ...): appended here when set, for a caller that reads
    // more than the network and warns only once all of it has loaded;
    // otherwise printed when loading has succeeded. A network that fails to
    // load warns of nothing: its one message is the fault.
    std::vector<std::string> *warnings = nullptr;
};

// One float channel of the chosen output.
struct Channel {
    std::string name;   // "R", "G", "B", "A" for a colour; "X", "Y", "Z" for a vector; "value" for one
                        // number; "<member>.R" ... or "<member>" for the members of a struct
    int offset = 0;     // bytes from the start of the output node's result record
    ValueType type = ValueType::scalar;  // scalar: a float; integer / boolean / tag: converted to float
};

class Network;

// Where a ray met a scene instance, as a material is shaded there: the point in
// internal (world) space, the instance hit, the surface's texture coordinates
// and the point in that instance's object space.
struct SurfaceHit {
    miVector point;
    miTag instance;
    float u, v;
    miVector object_point;
};

// One thread's shading state: the miState the plug-ins see, the texture-space
// list and one result record per node, all prepared once. Create one per thread
// and keep it; shade() allocates nothing and takes no lock.
class ShadingContext {
public:
    explicit ShadingContext(const Network &network);
    ~ShadingContext();
    ShadingContext(const ShadingContext &) = delete;
    ShadingContext &operator=(const ShadingContext &) = delete;

    // Shades one sample at `point` (internal space), texture space 0 being
    // (u, v, 0), and writes network.channels().size() floats. Returns true when
    // a shader set an opacity for this sample (see opacity()). The point comes
    // by value, in registers: a renderer has usually just written it, and a
    // wide load of narrow stores stalls.
    bool shade(miVector point, float u, float v, float *channels);
    // The same at a hit of a scene: the hit instance is the current instance,
    // texture space 0 is (u, v, 0) and texture space 1 the point in object
    // space. For networks loaded with scene_instances.
    bool shade(const SurfaceHit &hit, float *channels);
    const miColor &opacity() const;

    // The raw result record of a node as its last run left it (inspection, tests).
    const void *node_result(int node) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

class Network {
public:
    // Reads a network file; every fault throws NetworkError.
    static std::unique_ptr<Network> load_file(const std::string &path, const LoadOptions &options);
    // The same from a text; `file` names it in messages.
    static std::unique_ptr<Network> load_text(const std::string &text, const std::string &file,
                                              const LoadOptions &options);
    ~Network();
    Network(const Network &) = delete;
    Network &operator=(const Network &) = delete;

    const std::vector<Channel> &channels() const;
    // What the output is: its type (structure for a whole struct result), node and member.
    ValueType output_type() const;
    const std::string &output_node() const;
    const std::string &output_member() const;

    // The whole file as read (before overrides), for the tools' own keys.
    const nlohmann::ordered_json &document() const;
    const std::string &file() const;

    int node_index(const std::string &name) const;  // -1 if there is none
    int node_count() const;
    const std::string &node_name(int node) const;
    const Declaration &node_declaration(int node) const;
    // The node's parameter block as the plug-in sees it, and its shader record.
    const void *node_block(int node) const;
    const miShaderRecord *node_record(int node) const;

    const std::vector<Instance> &instances() const;  // the swatch object first
    const Instance *instance(miTag tag) const;
    miTag instance_tag(const std::string &name) const;  // 0 if there is none

    struct Impl;
    const Impl &impl() const { return *impl_; }

private:
    Network();
    std::unique_ptr<Impl> impl_;
};

}  // namespace vek::host
