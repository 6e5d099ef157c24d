// Inside the network loader: the steps that turn a network file into a loaded
// network, and how they report a fault. Reading fills the nodes' parameter
// words and gathers the connections; wiring links them, places the markers,
// refuses cycles and lays out the output and the results.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "stand_in_host/json_reading.h"
#include "stand_in_host/network_impl.h"

namespace vek::host {

using json = nlohmann::ordered_json;

// How deeply a network's JSON may nest: objects and arrays inside one another.
// A network file needs about seven levels; a value nested far deeper is built,
// copied and printed by recursion, which a hostile file could run off the stack.
constexpr int max_json_depth = 64;

// How many nodes a chain of connections may run through, the node shaded
// first included. Shading follows a chain one call inside another, several
// frames for each node, on whatever stack the render gives a thread.
constexpr int max_connection_depth = 256;

// Parses JSON in the file's order, refusing nesting deeper than max_json_depth
// (JsonTooDeep) before any deeper value is built. Malformed text throws
// json::exception, or gives a discarded value when `allow_exceptions` is false.
json parse_json(const std::string &text, bool allow_exceptions = true);

// The message for text that nests too deeply.
std::string too_deep_message();

// Reports faults of one file, node and parameter, or of another entry of the
// file (an instance, an override), named in words as the message shows it.
struct Where {
    std::string file, node, parameter;
    std::string entry = {};  // "instance \"ref\"", when the fault lies there
    [[noreturn]] void fail(const std::string &what) const {
        throw NetworkError(file, node, parameter, entry.empty() ? what : entry + ": " + what);
    }
    // A warning about the same place, in the form of a fault's message.
    std::string warning(const std::string &what) const;
    Where at_node(const std::string &n) const { return {file, n, ""}; }
    Where at_parameter(const std::string &p) const { return {file, node, p}; }
};

// A parameter connected to another node's result, as the file names it.
struct Connection {
    int node;
    const ParameterDecl *parameter;
    std::string source;  // "node" or "node.member"
};

// The value of an enumerated integer parameter of the pack's shaders (see
// enumerations.h) as the block takes it: a name becomes its number, a number
// outside the shader's list stays, with a warning added to `warnings`; other
// values pass unchanged.
json enumerated_value(const Declaration &d, const ParameterDecl &p, const json &value, const Where &where,
                      std::vector<std::string> &warnings);

// Instances, nodes (their declarations and plug-ins), overrides and parameter
// values, in that order; returns the connections the values name and adds
// its warnings to `warnings`.
std::vector<Connection> read_network(Network::Impl &net, const json &doc, const LoadOptions &options,
                                     std::vector<std::string> &warnings);

// Links and markers, the cycle check, the output and the result layout.
void wire_network(Network::Impl &net, const json &doc, const std::vector<Connection> &connections,
                  const LoadOptions &options);

}  // namespace vek::host
