// Inside the network loader: the steps that turn a network file into a loaded
// network, and how they report a fault. Reading fills the nodes' parameter
// words and gathers the connections; wiring links them, places the markers,
// refuses cycles and lays out the output and the results.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "stand_in_host/network_impl.h"

namespace vek::host {

using json = nlohmann::ordered_json;

// Reports faults of one file, node and parameter.
struct Where {
    std::string file, node, parameter;
    [[noreturn]] void fail(const std::string &what) const { throw NetworkError(file, node, parameter, what); }
    Where at_node(const std::string &n) const { return {file, n, ""}; }
    Where at_parameter(const std::string &p) const { return {file, node, p}; }
};

// A parameter connected to another node's result, as the file names it.
struct Connection {
    int node;
    const ParameterDecl *parameter;
    std::string source;  // "node" or "node.member"
};

// Instances, nodes (their declarations and plug-ins), overrides and parameter
// values, in that order; returns the connections the values name.
std::vector<Connection> read_network(Network::Impl &net, const json &doc, const LoadOptions &options);

// Links and markers, the cycle check, the output and the result layout.
void wire_network(Network::Impl &net, const json &doc, const std::vector<Connection> &connections,
                  const LoadOptions &options);

}  // namespace vek::host
