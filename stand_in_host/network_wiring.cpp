// Wiring a read network: each connection becomes a link from the parameter's
// place in its block to the source node's result, markers tell the plug-ins
// which parameters are connected, cycles are refused, and the output's channels
// and every node's place in a context's result area are laid out.
#include <algorithm>
#include <string>

#include "stand_in_host/near_names.h"
#include "stand_in_host/network_loading.h"

namespace vek::host {

namespace {

// The members a mistyped one may have meant, or all of them when none is near.
std::string members_hint(const Declaration &d, const std::string &member) {
    const std::string near = did_you_mean(member, d.member_names());
    return near.empty() ? listed("its members", d.member_names()) : near;
}

class Wiring {
public:
    Wiring(Network::Impl &net, const std::vector<Connection> &connections, const LoadOptions &options)
        : net_(net), connections_(connections), options_(options) {}

    void wire(const json &doc) {
        // The order matters: connect fills the links that no_cycles walks, and output sets
        // net_.output and builds the channel list that results reads.
        const Where top{net_.file, "", ""};
        connect(top);
        no_cycles(top);
        output(doc, top);
        results();
    }

private:
    void connect(const Where &top) {
        // Each node gets one Link per 4-byte word of its parameter block, so a parameter's link
        // sits at its byte offset / 4 (a parameter at byte 12 uses links[3]). Only the words of
        // connected parameters are overwritten below.
        for (auto &n : net_.nodes) n->links.assign(n->declaration.block_size / 4, Link{});
        for (const auto &c : connections_) {
            Node &n = *net_.nodes[c.node];
            const Where at = top.at_node(n.name).at_parameter(c.parameter->name);
            // The source "a.b" splits into node "a" and member "b". "a" alone gives npos, so
            // substr takes the whole string and the member stays empty.
            const auto dot = c.source.find('.');
            const std::string source = c.source.substr(0, dot);
            const std::string member = dot == std::string::npos ? "" : c.source.substr(dot + 1);
            const int s = net_.find_node(source);
            if (s < 0)
                at.fail("connected to \"" + c.source + "\", but there is no node \"" + source + "\"" +
                        did_you_mean(source, net_.node_names()));
            const Declaration &sd = net_.nodes[s]->declaration;
            // With no member, the link reads the source's whole result from offset 0.
            ValueType type = sd.result_type;
            int offset = 0;
            if (!member.empty()) {
                const Member *m = sd.member(member);
                // A member is accepted only when the source's result is a struct that declares it.
                if (sd.result_type != ValueType::structure || m == nullptr)
                    at.fail("connected to \"" + c.source + "\", but shader \"" + sd.shader + "\" of node \"" +
                            source + "\" has no result member \"" + member + "\"" + members_hint(sd, member));
                type = m->type;
                offset = m->offset;
            } else if (type == ValueType::structure) {
                at.fail("connected to \"" + c.source + "\", whose result is a struct: name one member, as \"" +
                        source + "." + sd.members.front().name + "\"");
            }
            // Types must match exactly; no conversion is made between them.
            if (type != c.parameter->type)
                at.fail("a " + std::string(type_name(c.parameter->type)) + " parameter cannot take \"" + c.source +
                        "\", a " + type_name(type));
            // The Link holds the source node's index and the byte offset within that node's
            // result; results turns these into a pointer and a place in the result area.
            n.links[c.parameter->offset / 4] = Link{s, offset};
        }
        for (auto &n : net_.nodes) {
            // Words already present are kept. One marker word per block word is appended after
            // them, so block word u has its marker at index markers + u. With 2 words present and
            // a 16-byte block, words grows to 6 and marker_offset is 8 bytes.
            const int markers = static_cast<int>(n->words.size());
            n->words.resize(markers + n->declaration.block_size / 4, 0);
            bool any = false;
            for (std::size_t u = 0; u < n->links.size(); ++u)
                if (n->links[u].source >= 0) {
                    n->words[markers + u] = 1;
                    any = true;
                }
            // eval_flag is 1 only when at least one parameter of the node is connected.
            n->record.record.eval_flag = any ? 1 : 0;
            n->record.record.marker_offset = markers * 4;
            // init runs after the markers are in place, so a per-instance plug-in can already see
            // which of its parameters are connected.
            if (n->plugin->per_instance_init) {
                miBoolean again = 0;
                n->plugin->plugin.init(nullptr, n->block(), &again);
                n->initialised = true;
            }
        }
    }

    // Depth first through the connections, parameters in declaration order,
    // with a stack of its own (a long chain must not run the program's stack
    // out): a node met again while it is on the path closes a cycle. Each
    // node's depth, the most nodes a chain of connections from it runs
    // through, is bounded: shading follows such a chain one call inside
    // another.
    void no_cycles(const Where &top) {
        const int count = static_cast<int>(net_.nodes.size());
        std::vector<int> mark(count, 0);   // 0 unvisited, 1 on the path, 2 done
        std::vector<int> depth(count, 1);  // of the nodes done, and so far of those on the path
        std::vector<std::string> path;     // the connections followed to the top of the stack
        struct Visit {
            int node;
            std::size_t next = 0;  // the parameter to look at next
        };
        std::vector<Visit> stack;
        auto too_deep = [&](int node) {
            top.at_node(net_.nodes[node]->name)
                .fail("a chain of connections from this node runs through more than " +
                      std::to_string(max_connection_depth) + " nodes");
        };
        // Every node not yet reached starts a search, so parts of the network that are not
        // connected to each other are checked too.
        for (int root = 0; root < count; ++root) {
            if (mark[root] != 0) continue;
            mark[root] = 1;
            stack.push_back({root});
            while (!stack.empty()) {
                Visit &v = stack.back();
                const Node &n = *net_.nodes[v.node];
                // Once all parameters are examined the node is done, and its final depth is passed
                // to the node that led to it.
                if (v.next == n.declaration.parameters.size()) {
                    const int done = v.node;
                    mark[done] = 2;
                    stack.pop_back();
                    // A root was not reached through a connection, so there is no path entry to
                    // pop for it.
                    if (stack.empty()) break;
                    path.pop_back();
                    const int parent = stack.back().node;
                    // For a chain A -> B -> C, C finishes with depth 1, then B gets 2 and A gets
                    // 3.
                    depth[parent] = std::max(depth[parent], depth[done] + 1);
                    if (depth[parent] > max_connection_depth) too_deep(parent);
                    continue;
                }
                const ParameterDecl &p = n.declaration.parameters[v.next++];
                if (p.is_array) continue;
                // The link is indexed the same way connect stored it, at the parameter's byte
                // offset / 4.
                const Link &l = n.links[p.offset / 4];
                if (l.source < 0) continue;
                path.push_back(n.name + "." + p.name);
                // A source still on the path closes a loop. The message lists the connections from
                // the root to here, then the node reached again, as "a.x -> b.y -> a".
                if (mark[l.source] == 1) {
                    std::string loop;
                    for (const auto &step : path) loop += step + " -> ";
                    top.at_node(n.name).at_parameter(p.name).fail("cycle of connections: " + loop +
                                                                  net_.nodes[l.source]->name);
                }
                if (mark[l.source] == 0) {
                    // A stack already max_connection_depth nodes deep means the chain from the
                    // root is too long, so the root is reported.
                    if (static_cast<int>(stack.size()) >= max_connection_depth) too_deep(stack.front().node);
                    mark[l.source] = 1;
                    stack.push_back({l.source});
                    continue;
                }
                // The source is already done and its depth is final, so it is not searched again.
                // The path entry just pushed is dropped, and its depth counts directly.
                path.pop_back();
                depth[v.node] = std::max(depth[v.node], depth[l.source] + 1);
                if (depth[v.node] > max_connection_depth) too_deep(v.node);
            }
        }
    }

    void output(const json &doc, const Where &top) {
        // A name given in the options wins over the document's "output". With neither, a network
        // of one node renders that node.
        std::string name = options_.output;
        if (name.empty() && doc.contains("output")) {
            if (!doc["output"].is_string()) top.fail("\"output\" must name a node or node.member");
            name = doc["output"].get<std::string>();
        }
        if (name.empty()) {
            if (net_.nodes.size() != 1) top.fail("no \"output\": name the node (or node.member) to render");
            name = net_.nodes[0]->name;
        }
        const auto dot = name.find('.');
        const std::string node = name.substr(0, dot);
        const std::string member = dot == std::string::npos ? "" : name.substr(dot + 1);
        net_.output = net_.find_node(node);
        const Where at{net_.file, node, ""};
        if (net_.output < 0)
            at.fail("the output names no node of the network" + did_you_mean(node, net_.node_names()));
        const Declaration &d = net_.nodes[net_.output]->declaration;
        net_.output_member = member;
        net_.output_type = d.result_type;
        // A colour becomes four scalar channels 4 bytes apart, a vector three, and anything else
        // one channel. A colour member "tint" at offset 8 gives tint.R at 8, tint.G at 12, tint.B
        // at 16 and tint.A at 20.
        auto add = [&](const std::string &prefix, ValueType type, int offset) {
            static const char *rgba[] = {"R", "G", "B", "A"};
            static const char *xyz[] = {"X", "Y", "Z"};
            const std::string p = prefix.empty() ? "" : prefix + ".";
            if (type == ValueType::color)
                for (int i = 0; i < 4; ++i) net_.channels.push_back({p + rgba[i], offset + 4 * i, ValueType::scalar});
            else if (type == ValueType::vector)
                for (int i = 0; i < 3; ++i) net_.channels.push_back({p + xyz[i], offset + 4 * i, ValueType::scalar});
            else net_.channels.push_back({prefix.empty() ? "value" : prefix, offset, type});
        };
        if (!member.empty()) {
            const Member *m = d.member(member);
            if (d.result_type != ValueType::structure || m == nullptr)
                at.fail("the output names \"" + name + "\", but shader \"" + d.shader + "\" has no result member \"" +
                        member + "\"" + members_hint(d, member));
            net_.output_type = m->type;
            net_.output_offset = m->offset;
            // A named member's channels carry no prefix, as R, G, B, A.
            add("", m->type, m->offset);
        } else if (d.result_type == ValueType::structure) {
            // For a whole struct, each member's channels are prefixed with the member's name.
            // Other member types get a single channel under the member's own name.
            for (const auto &m : d.members)
                if (m.type == ValueType::color || m.type == ValueType::vector) add(m.name, m.type, m.offset);
                else net_.channels.push_back({m.name, m.offset, m.type});
        } else {
            add("", d.result_type, 0);
        }
    }

    void results() {
        int words = 0;
        for (const auto &n : net_.nodes) {
            net_.result_offset.push_back(words);
            // Each result gets at least 4 bytes, rounded up to 16, and is counted in words. A
            // result_size of 12 takes 4 words, 20 takes 8, and 0 takes 4. Offsets are in words and
            // are multiplied by 4 where a byte offset is needed.
            words += (std::max(n->declaration.result_size, 4) + 15) / 16 * 4;
        }
        net_.result_words = words;
        for (auto &n : net_.nodes) {
            for (Link &l : n->links)
                if (l.source >= 0) {
                    l.node = net_.nodes[l.source].get();
                    l.result_at = net_.result_offset[l.source] * 4;
                }
            // The record holds pointers into the node's block and links, so links must not change
            // size after this point, or record.links would point at storage the vector has freed.
            n->record.block = static_cast<const unsigned char *>(n->block());
            n->record.block_size = n->declaration.block_size;
            n->record.links = n->links.data();
        }
        net_.output_node = net_.nodes[net_.output].get();
        const auto &ch = net_.channels;
        // The output counts as a colour only when there are exactly four scalar channels at
        // consecutive 4-byte offsets. A colour result gives 0, 4, 8, 12, so colour_at is 0; any
        // other layout gives -1.
        bool colour = ch.size() == 4;
        for (std::size_t i = 0; colour && i < 4; ++i)
            colour = ch[i].type == ValueType::scalar && ch[i].offset == ch[0].offset + 4 * static_cast<int>(i);
        net_.colour_at = colour ? ch[0].offset : -1;
        net_.output_result_at = net_.result_offset[net_.output] * 4;
    }

    Network::Impl &net_;
    const std::vector<Connection> &connections_;
    const LoadOptions &options_;
};

}  // namespace

void wire_network(Network::Impl &net, const json &doc, const std::vector<Connection> &connections,
                  const LoadOptions &options) {
    // The Wiring is a temporary that holds references only, so it lasts just for this call.
    Wiring(net, connections, options).wire(doc);
}

}  // namespace vek::host
