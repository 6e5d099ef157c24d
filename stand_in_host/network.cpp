// A loaded network as the tools see it: loading a file or a text through the
// reader and the wiring, the faults' messages, and what a loaded network
// answers about its nodes, instances and output.
#include "stand_in_host/network.h"

#include "stand_in_host/file_text.h"
#include "stand_in_host/messages.h"
#include "stand_in_host/network_loading.h"

namespace vek::host {

namespace {

// Builds every fault and warning message: the file, or "(network)" when no file is named, then the
// node and the parameter only when they are non-empty, then the text. For example,
// compose("a.json", "g", "", "bad") gives `a.json: node "g": bad`.
std::string compose(const std::string &file, const std::string &node, const std::string &parameter,
                    const std::string &what) {
    std::string out = file.empty() ? std::string("(network)") : file;
    if (!node.empty()) out += ": node \"" + node + "\"";
    if (!parameter.empty()) out += ": parameter \"" + parameter + "\"";
    return out + ": " + what;
}

}  // namespace

// A warning has the same form as a fault. An entry such as `instance "ref"` goes in front of the
// text, just as Where::fail puts it in front of a fault's text.
std::string Where::warning(const std::string &what) const {
    return compose(file, node, parameter, entry.empty() ? what : entry + ": " + what);
}

// The base class is built first, so compose reads f, n and p before they are moved into the
// fields. what() holds the full message, while `problem` keeps only the bare text.
NetworkError::NetworkError(std::string f, std::string n, std::string p, const std::string &what)
    : std::runtime_error(compose(f, n, p, what)), file(std::move(f)), node(std::move(n)), parameter(std::move(p)),
      problem(what) {}

// The exits run in this body, before any member is destroyed. A node gets its exit only if its
// per-instance init ran, and that exit is given the node's block. After that, each loaded plug-in
// gets one exit with no block.
Network::Impl::~Impl() {
    for (auto &n : nodes)
        if (n->initialised) n->plugin->plugin.exit(nullptr, n->block());
    for (auto &[name, p] : plugins) p->plugin.exit(nullptr, nullptr);
}

Network::Network() : impl_(std::make_unique<Impl>()) {}
Network::~Network() = default;

// The constructor is private, so the network is made with new. A JSON fault names only the file.
// The warnings are handed on only after reading and wiring have both returned, so a load that
// throws reports only its fault.
std::unique_ptr<Network> Network::load_text(const std::string &text, const std::string &file,
                                            const LoadOptions &options) {
    std::unique_ptr<Network> net(new Network);
    net->impl_->file = file;
    try {
        net->impl_->document = parse_json(text);
    } catch (const json::exception &e) {
        throw NetworkError(file, "", "", std::string("malformed JSON: ") + e.what());
    } catch (const JsonTooDeep &) {
        throw NetworkError(file, "", "", too_deep_message());
    }
    std::vector<std::string> warnings;
    const std::vector<Connection> connections = read_network(*net->impl_, net->impl_->document, options, warnings);
    wire_network(*net->impl_, net->impl_->document, connections, options);
    // Each warning is either appended to the caller's list or printed now.
    for (std::string &w : warnings)
        if (options.warnings) options.warnings->push_back(std::move(w));
        else warn(w);
    return net;
}

std::unique_ptr<Network> Network::load_file(const std::string &path, const LoadOptions &options) {
    std::string text;
    // read_file_text returns an empty string on success and otherwise a reason. It reads at most
    // max_network_file_bytes.
    const std::string why = read_file_text(path, max_network_file_bytes, text);
    if (!why.empty()) throw NetworkError(path, "", "", "cannot be read: " + why);
    // The path becomes the file name shown in this network's messages.
    return load_text(text, path, options);
}

const std::vector<Channel> &Network::channels() const { return impl_->channels; }
ValueType Network::output_type() const { return impl_->output_type; }
// This reads the node at the output index that wiring set.
const std::string &Network::output_node() const { return impl_->nodes[impl_->output]->name; }
const std::string &Network::output_member() const { return impl_->output_member; }
const nlohmann::ordered_json &Network::document() const { return impl_->document; }
const std::string &Network::file() const { return impl_->file; }
int Network::node_count() const { return static_cast<int>(impl_->nodes.size()); }
const std::string &Network::node_name(int node) const { return impl_->nodes[node]->name; }
const Declaration &Network::node_declaration(int node) const { return impl_->nodes[node]->declaration; }
const void *Network::node_block(int node) const { return impl_->nodes[node]->block(); }
const miShaderRecord *Network::node_record(int node) const { return &impl_->nodes[node]->record.record; }
// The instance with tag t is at index t - 1. In a scene's material, this list is the scene's
// shared list.
const std::vector<Instance> &Network::instances() const { return *impl_->instances; }
const Instance *Network::instance(miTag tag) const { return impl_->instance(tag); }

int Network::node_index(const std::string &name) const { return impl_->find_node(name); }

// A linear search that returns the first instance with that name. With the network's own
// instances, the swatch object is on the list under the name "(swatch object)".
miTag Network::instance_tag(const std::string &name) const {
    for (const auto &instance : *impl_->instances)
        if (instance.name == name) return instance.tag;
    return 0;
}

}  // namespace vek::host
