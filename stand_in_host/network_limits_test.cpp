// The network loader against files built to hurt it: nesting that would run
// the stack out while the document is built or copied, chains of connections
// deeper than a sample can follow, and shader names that point outside the
// search path. Each is refused with one message naming where it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "stand_in_host/declaration.h"
#include "stand_in_host/network.h"
#include "stand_in_host/plugin_module.h"

using namespace vek::host;

namespace {

LoadOptions options(std::vector<std::string> overrides = {}) {
    return LoadOptions{{VEK_PLUGIN_DIR, VEK_PROBE_DIR}, std::move(overrides), ""};
}

// The problem of the fault a text raises, or "(loaded)".
std::string fault_of(const std::string &text, std::vector<std::string> overrides = {}) {
    try {
        Network::load_text(text, "deep.json", options(std::move(overrides)));
    } catch (const NetworkError &e) {
        return std::string(e.what());
    }
    return "(loaded)";
}

// A chain of probe nodes n0 <- n1 <- ... <- n<count-1>, each one's input the
// next one's colour; n0 is the output. Written from n0 on, or from the end.
std::string chain(int count, bool from_the_end = false) {
    std::string nodes;
    for (int k = 0; k < count; ++k) {
        const int i = from_the_end ? count - 1 - k : k;
        nodes += (k ? ", " : "") + std::string("\"n") + std::to_string(i) + "\": {\"shader\": \"Vek_Test_Probe\"";
        if (i + 1 < count) nodes += ", \"params\": {\"input\": \"=n" + std::to_string(i + 1) + ".color\"}";
        nodes += "}";
    }
    return "{\"nodes\": {" + nodes + "}, \"output\": \"n0\"}";
}

TEST(NetworkLimits, DeepNestingIsRefusedWhileParsing) {
    // Deep enough to overflow the stack when a value this deep is copied.
    const int levels = 100000;
    const std::string deep_value = std::string(levels, '[') + std::string(levels, ']');
    const std::string in_params =
        "{\"nodes\": {\"g\": {\"shader\": \"Vek_Grid_MultiOut\", \"params\": {\"cell_size\": " + deep_value + "}}}}";
    EXPECT_EQ(fault_of(in_params), "deep.json: JSON nested deeper than 64 levels of objects and arrays");
    std::string objects;
    for (int i = 0; i < levels; ++i) objects += "{\"a\": ";
    EXPECT_EQ(fault_of(objects), "deep.json: JSON nested deeper than 64 levels of objects and arrays");
    // Just within the limit (four levels above the value) it is read, and
    // fails only as a value.
    const std::string within = std::string(60, '[') + "1" + std::string(60, ']');
    EXPECT_NE(fault_of("{\"nodes\": {\"g\": {\"shader\": \"Vek_Grid_MultiOut\", \"params\": {\"cell_size\": " + within +
                       "}}}}")
                  .find("expected a vector"),
              std::string::npos);
    // An override's value is parsed the same way.
    EXPECT_EQ(fault_of(R"({"nodes": {"g": {"shader": "Vek_Grid_MultiOut"}}})", {"g.cell_size=" + deep_value}),
              "deep.json: override \"g.cell_size=" + deep_value +
                  "\": JSON nested deeper than 64 levels of objects and arrays");
}

TEST(NetworkLimits, ChainsOfConnectionsAreBounded) {
    // The deepest chain allowed loads and shades, each node running once.
    auto net = Network::load_text(chain(256), "chain.json", options());
    ShadingContext context(*net);
    std::vector<float> channels(net->channels().size());
    context.shade({0, 0, 0}, 0.5f, 0.5f, channels.data());
    EXPECT_EQ(channels[0], 0.25f);  // the last node's own colour, handed up the whole chain

    // One more is refused, by the node where the chain starts, however the
    // chain is met: from its start, or from its end first.
    for (bool from_the_end : {false, true})
        EXPECT_EQ(fault_of(chain(257, from_the_end)),
                  "deep.json: node \"n0\": a chain of connections from this node runs through more than 256 nodes");
    // Far longer: refused as soon as the walk is that deep, without recursion.
    EXPECT_NE(fault_of(chain(1000)).find("a chain of connections from this node runs through more than 256 nodes"),
              std::string::npos);
    // A cycle at the end of a long chain is still named as a cycle.
    std::string looped = chain(5);
    looped.replace(looped.find("\"n4\": {\"shader\": \"Vek_Test_Probe\""),
                   std::string("\"n4\": {\"shader\": \"Vek_Test_Probe\"").size(),
                   "\"n4\": {\"shader\": \"Vek_Test_Probe\", \"params\": {\"input\": \"=n2.color\"}");
    EXPECT_EQ(fault_of(looped), "deep.json: node \"n4\": parameter \"input\": cycle of connections: n0.input -> "
                                "n1.input -> n2.input -> n3.input -> n4.input -> n2");
}

TEST(NetworkLimits, AShaderNameIsNeverAPath) {
    namespace fs = std::filesystem;
    // A plug-in and its declaration outside the search path, reachable by a
    // relative or an absolute path from a folder that is in it.
    const fs::path outside = fs::path(VEK_BINARY_DIR) / "stand_in_host" / "tests" / "outside";
    fs::create_directories(outside);
    fs::copy_file(fs::path(VEK_PROBE_DIR) / "Vek_Test_Probe.so", outside / "Vek_Test_Probe.so",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(fs::path(VEK_PROBE_DIR) / "Vek_Test_Probe.mi", outside / "Vek_Test_Probe.mi",
                  fs::copy_options::overwrite_existing);
    const std::string relative =
        fs::relative(outside / "Vek_Test_Probe", fs::path(VEK_PLUGIN_DIR)).generic_string();
    const std::string absolute = (outside / "Vek_Test_Probe").string();
    for (const std::string &shader : {relative, absolute, std::string("."), std::string(""), std::string("1abc")}) {
        SCOPED_TRACE(shader);
        try {
            Network::load_text("{\"nodes\": {\"n\": {\"shader\": \"" + shader + "\"}}}", "path.json",
                               LoadOptions{{VEK_PLUGIN_DIR}, {}, ""});
            ADD_FAILURE() << "loaded";
        } catch (const NetworkError &e) {
            EXPECT_EQ(e.node, "n");
            EXPECT_EQ(e.problem, "\"" + shader +
                                     "\" is not a shader name (letters, digits and underscores): plug-ins come only "
                                     "from the search path");
        }
    }
    // The lower layers refuse a path as well, whoever calls them.
    EXPECT_THROW(load_declaration(relative, {VEK_PLUGIN_DIR}), DeclarationError);
    EXPECT_THROW(Plugin::load(relative, {VEK_PLUGIN_DIR}), PluginError);
}

}  // namespace
