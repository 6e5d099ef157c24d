// Networks end to end: values by name, connections through mi_phen_eval, the
// record switch, instances, overrides, and every fault with its message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/host_functions.h"
#include "host/query_codes.h"
#include "stand_in_host/declaration.h"
#include "stand_in_host/network.h"
#include "stand_in_host/plugin_module.h"
#include "tests/support/bits.h"

using namespace vek::host;
using vek::test::same_bits;

namespace {

// Mirrors, field by field, the result struct the probe shader writes, so a node's result can be
// read in place. Its 17 numbers are 4 colour, 5 integers, 2 booleans and two vectors of 3. This is
// why the probe tests shade into 17-float arrays and why the channel list below has 17 names.
struct ProbeResult {  // as the probe shader writes it
    miColor color;
    miInteger runs, first, second, record_lo, record_hi;
    miBoolean restored, query_ok;
    miVector origin, object_point;
};

// The search path lists the plug-in folder before the probe folder. The last field names the
// output: other tests fill it, as "grid.color", to shade one node or member in place of the text's
// own "output".
LoadOptions options(std::vector<std::string> overrides = {}) {
    return LoadOptions{{VEK_PLUGIN_DIR, VEK_PROBE_DIR}, std::move(overrides), ""};
}

// Every network loaded this way is reported under "test.json". The fault tests check for that
// name, both in NetworkError::file and as the first word of what().
std::unique_ptr<Network> load(const std::string &text, std::vector<std::string> overrides = {}) {
    return Network::load_text(text, "test.json", options(std::move(overrides)));
}

// Rebuilds the record address the probe split into two 32-bit integers. The high half is shifted
// up 32 and ORed with the low half. Each half goes through unsigned first, so a negative low half
// cannot sign-extend over the high bits: hi 1 and lo -16 give 0x1FFFFFFF0, not all ones.
const miShaderRecord *seen_record(const ProbeResult &r) {
    const unsigned long long address = (static_cast<unsigned long long>(static_cast<unsigned>(r.record_hi)) << 32) |
                                       static_cast<unsigned>(r.record_lo);
    return reinterpret_cast<const miShaderRecord *>(address);
}

// The outer probe takes three parameters from the inner one: input from inner.color, first through
// the "=node.member" short form, and second through the "connect" object form. Only the inner
// probe names the instance "ref", so only its query has a tag to answer.
const char *probe_chain = R"({
  "instances": { "ref": { "translate": [3, 4, 0] } },
  "object": { "translate": [1, 0, 0] },
  "nodes": {
    "outer": { "shader": "Vek_Test_Probe",
               "params": { "input": { "connect": "inner.color" }, "first": "=inner.runs",
                           "second": { "connect": "inner.runs" } } },
    "inner": { "shader": "Vek_Test_Probe", "params": { "reference": "ref" } }
  },
  "output": "outer"
})";

TEST(Network, ConnectedNodeRunsInsideEvaluationWithItsOwnRecord) {
    auto net = load(probe_chain);
    const int outer = net->node_index("outer"), inner = net->node_index("inner");

    ShadingContext context(*net);
    std::vector<float> channels(net->channels().size());
    // shade returns whether the sample set an opacity, as OpacityBelongsToTheSampleThatSetIt
    // shows. This sample sets none.
    EXPECT_FALSE(context.shade({2, 0, 0}, 0.5f, 0.5f, channels.data()));
    const auto &o = *static_cast<const ProbeResult *>(context.node_result(outer));
    const auto &i = *static_cast<const ProbeResult *>(context.node_result(inner));

    // Three connected parameters: the inner node runs once for each, no caching.
    EXPECT_EQ(o.first, o.runs + 2);
    EXPECT_EQ(o.second, o.runs + 3);
    EXPECT_EQ(i.runs, o.runs + 3);
    // A node with nothing connected reads what is stored in its block.
    EXPECT_EQ(i.first, 7);
    EXPECT_EQ(i.second, 8);
    EXPECT_TRUE(same_bits(miColor{0.25f, 0.5f, 0.75f, 1.0f}, i.color));
    // Each node saw its own record, and the outer one had it back after evaluating.
    EXPECT_EQ(seen_record(o), net->node_record(outer));
    EXPECT_EQ(seen_record(i), net->node_record(inner));
    EXPECT_TRUE(o.restored);
    // The connected colour is the inner node's, through the returned address.
    EXPECT_TRUE(same_bits(miColor{0.25f, 0.5f, 0.75f, 1.0f}, o.color));
    // Queries on an instance tag (state-less, as the shaders make them) and on
    // an unknown tag; object space is the swatch object's.
    EXPECT_TRUE(i.query_ok);
    // The origin is ref's translate [3, 4, 0], read through the instance matrix. The outer node
    // names no reference, so its query fails. The object point is the shade point (2, 0, 0) less
    // the object's translate (1, 0, 0), which gives (1, 0, 0).
    EXPECT_TRUE(same_bits(miVector{3, 4, 0}, i.origin));
    EXPECT_FALSE(o.query_ok);
    EXPECT_TRUE(same_bits(miVector{1, 0, 0}, o.object_point));

    // The whole struct output, one channel per number.
    std::vector<std::string> names;
    for (const auto &c : net->channels()) names.push_back(c.name);
    // A struct result is flattened member by member, in declaration order. Colours take the
    // suffixes .R .G .B .A, vectors .X .Y .Z, and plain members keep their own name.
    EXPECT_EQ(names, (std::vector<std::string>{"color.R", "color.G", "color.B", "color.A", "runs", "first", "second",
                                               "record_lo", "record_hi", "restored", "query_ok", "origin.X",
                                               "origin.Y", "origin.Z", "object_point.X", "object_point.Y",
                                               "object_point.Z"}));
    // Index 5 is "first": four colour channels, then runs at 4. Integer members reach the channel
    // array converted to float.
    EXPECT_EQ(channels[5], static_cast<float>(o.first));
    // Index 1 is the colour's G, 0.5 in the inner colour that outer passes on.
    EXPECT_EQ(channels[1], 0.5f);
}

TEST(Network, QueriesAnswerInstanceMatricesAndNothingElse) {
    auto net = load(probe_chain);
    const miTag ref = net->instance_tag("ref");
    ASSERT_NE(ref, 0u);
    const Instance *instance = net->instance(ref);
    ASSERT_NE(instance, nullptr);
    ShadingContext context(*net);
    // 17 floats, one for each number of the probe's struct result.
    float channels[17];
    // mi_query takes no context argument here, so it answers through the context that last shaded
    // on this thread. The sample is taken only to set that up.
    context.shade({0, 0, 0}, 0, 0, channels);  // makes it this thread's context
    const float *m = nullptr;
    // A null state is passed, as the shaders do for instance tags. The answer is the address of
    // the instance's own matrix, checked by pointer equality below.
    ASSERT_TRUE(mi_query(vek::query_local_to_world, nullptr, ref, &m));
    EXPECT_EQ(m, instance->local_to_world);
    ASSERT_TRUE(mi_query(vek::query_world_to_local, nullptr, ref, &m));
    EXPECT_EQ(m, instance->world_to_local);
    miVector p = {3, 4, 0};
    // The world-to-local matrix takes ref's translate (3, 4, 0) back to the origin. This checks
    // that the inverse holds the same scale-turn-move placement.
    mi_point_transform(&p, &p, const_cast<float *>(m));
    EXPECT_TRUE(same_bits(miVector{0, 0, 0}, p));
    m = nullptr;
    // Only the two matrix codes are answered; any other code is refused.
    EXPECT_FALSE(mi_query(6, nullptr, ref, &m));
    EXPECT_FALSE(mi_query(vek::query_local_to_world, nullptr, ref, nullptr)) << "no place for the answer";
    // Tag 99 names no instance. m was reset before these three refused queries and is still null,
    // so none of them wrote an answer.
    EXPECT_FALSE(mi_query(vek::query_local_to_world, nullptr, 99, &m));
    EXPECT_EQ(m, nullptr);
}

TEST(Network, GridDrivesMixerDrivesReplaceAlpha) {
    const std::string text = R"({
      "nodes": {
        "grid": { "shader": "Vek_Grid_MultiOut", "params": { "pattern": 6, "cell_size": [0.25, 0.25, 1],
                  "pattern_color": [1, 0.5, 0], "background_color": [0, 0, 1, 0.5] } },
        "mix":  { "shader": "Vek_Mixer", "params": { "color1": { "connect": "grid.color" },
                  "color2": [0, 1, 0, 1], "amount": 1, "alpha_mode": 2 } },
        "ra":   { "shader": "Vek_Replace_Alpha", "params": { "input_color": { "connect": "mix" },
                  "alpha": 0.75, "set_opacity": true, "opacity": 0.5 } }
      },
      "output": "ra"
    })";
    auto net = load(text);
    // The same text, shading grid.color directly. Only the plug-in folder is searched, because
    // none of these shaders is a probe.
    auto grid_only = Network::load_text(text, "test.json", LoadOptions{{VEK_PLUGIN_DIR}, {}, "grid.color"});
    // A colour result gives four channels, named without a member prefix.
    ASSERT_EQ(net->channels().size(), 4u);
    EXPECT_EQ(net->channels()[3].name, "A");
    ShadingContext a(*net), b(*grid_only);
    // With cells 0.25 wide, u = 0.1 lies in cell 0 (0.1 / 0.25 = 0.4) and u = 0.4 in cell 1 (1.6).
    // So both a pattern cell and its neighbour are compared.
    for (float u : {0.1f, 0.4f}) {
        float full[4], grid[4];
        EXPECT_TRUE(a.shade({u, 0.1f, 0}, u, 0.1f, full));
        // Replace-alpha's opacity 0.5 is spread over all four components of the sample's opacity.
        EXPECT_TRUE(same_bits(miColor{0.5f, 0.5f, 0.5f, 0.5f}, a.opacity()));
        // The grid alone sets no opacity, so its sample returns false.
        EXPECT_FALSE(b.shade({u, 0.1f, 0}, u, 0.1f, grid));
        // Normal mode at full amount passes the grid's colour; replace-alpha sets 0.75.
        for (int c = 0; c < 3; ++c) EXPECT_TRUE(same_bits(grid[c], full[c])) << u << " channel " << c;
        // Only alpha differs from the grid: replace-alpha writes its alpha parameter, 0.75.
        EXPECT_EQ(full[3], 0.75f);
    }
}

// Where the look-dev page draws a node is no part of what it renders: the
// same network with positions gives the same blocks and the same samples.
TEST(Network, NodePositionsChangeNothingRendered) {
    const std::string plain = R"({ "nodes": {
        "grid": { "shader": "Vek_Grid_MultiOut", "params": { "pattern": 6 } },
        "mix": { "shader": "Vek_Mixer", "params": { "color1": "=grid.color", "mix_mode": 4 } } },
      "output": "mix" })";
    const std::string placed = R"({ "nodes": {
        "grid": { "position": [40, -12.5], "shader": "Vek_Grid_MultiOut", "params": { "pattern": 6 } },
        "mix": { "shader": "Vek_Mixer", "params": { "color1": "=grid.color", "mix_mode": 4 }, "position": [320, 0] } },
      "output": "mix" })";
    auto a = load(plain), b = load(placed);
    ASSERT_EQ(a->node_count(), b->node_count());
    for (int n = 0; n < a->node_count(); ++n)
        EXPECT_EQ(std::memcmp(a->node_block(n), b->node_block(n), a->node_declaration(n).block_size), 0) << n;
    ShadingContext ca(*a), cb(*b);
    for (float u : {0.1f, 0.6f}) {
        float x[4], y[4];
        ca.shade({u, 0.3f, 0}, u, 0.3f, x);
        cb.shade({u, 0.3f, 0}, u, 0.3f, y);
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(same_bits(x[c], y[c])) << u << " channel " << c;
    }
}

TEST(Network, DistanceReadsItsReferenceThroughTheArray) {
    auto net = load(R"({
      "instances": { "other": {}, "ref": { "translate": [3, 4, 0], "scale": [2, 2, 2] } },
      "nodes": { "d": { "shader": "Vek_Distance", "params": { "mode": 1, "references": ["ref", "other"] } } }
    })");
    const int d = net->node_index("d");
    // The block is read as 32-bit words. Word 1 holds the references array's start index and word
    // 2 its element count, 2 for ["ref", "other"].
    const auto *words = static_cast<const std::int32_t *>(net->node_block(d));
    EXPECT_GT(words[1], 0);  // the elements lie after the block, where the start index points
    EXPECT_EQ(words[2], 2);
    ShadingContext context(*net);
    float value;
    context.shade({0, 0, 0}, 0, 0, &value);
    // 5 is the length of ref's translate (3, 4, 0), sqrt(9 + 16). The sample lies at the origin,
    // where "other" is also placed.
    EXPECT_EQ(value, 5.0f);
}

// Array elements go after the block, each array's elements at a whole number
// of elements from its first slot (where the start index counts from), for
// elements of four and of three words after a block that fits neither.
TEST(Network, ArrayElementsLieAtWholeElementsFromTheirFirstSlot) {
    // A folder of its own, so the changed declaration does not touch the probe folder.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vek_network_arrays";
    std::filesystem::create_directories(dir);
    // The probe's own declaration with two arrays after its parameters.
    std::ifstream in(std::string(VEK_PROBE_DIR) + "/Vek_Test_Probe.mi");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The opacity line is taken as the probe declaration's last parameter. The two arrays are
    // appended after it with a comma, so their slots fall at the end of the block.
    const std::string last = "scalar  \"opacity\" default 1";
    ASSERT_NE(text.find(last), std::string::npos);
    text.replace(text.find(last), last.size(), last + ",\n        array color \"colours\",\n        array vector \"points\"");
    std::ofstream(dir / "Vek_Test_Probe.mi") << text;
    LoadOptions o = options();
    // This folder goes first on the search path, so the edited declaration is the one found.
    o.search_path.insert(o.search_path.begin(), dir.string());
    const auto net = Network::load_text(R"({ "nodes": { "p": { "shader": "Vek_Test_Probe", "params": {
        "colours": [[1, 2, 3, 4], [5, 6, 7, 8]], "points": [[9, 10, 11], [12, 13, 14], [15, 16, 17]] } } } })",
                                        "arrays.json", o);
    const Declaration d = load_declaration("Vek_Test_Probe", {dir.string()});
    // A slot's first element word is offset/4 + 2, after start and count. This asserts that the
    // words from there to the block's end are not a multiple of 4. Otherwise colour elements would
    // line up with no padding and the test would prove nothing.
    ASSERT_NE((d.block_size / 4 - (d.parameter("colours")->offset / 4 + 2)) % 4, 0) << "the fixture's point";
    const auto *words = static_cast<const std::int32_t *>(net->node_block(0));
    float expected = 1;
    for (const char *name : {"colours", "points"}) {
        SCOPED_TRACE(name);
        const ParameterDecl *p = d.parameter(name);
        ASSERT_NE(p, nullptr);
        // Elements are counted from the first element word, in steps of one element: 4 words for a
        // colour, 3 for a vector.
        const int first = p->offset / 4 + 2, size = p->type == ValueType::color ? 4 : 3;
        const std::int32_t start = words[p->offset / 4], count = words[p->offset / 4 + 1];
        EXPECT_EQ(count, name[0] == 'c' ? 2 : 3);
        // Example: with the first element word at 20 and a block of 30 words, a colour array's
        // start must be at least 3, because 20 + 3 * 4 = 32 ≥ 30.
        EXPECT_GE(first + start * size, d.block_size / 4) << "elements lie after the block";
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < size; ++c) {
                float value;
                // memcpy reads the float bits out of the 32-bit word without a type-punned
                // pointer.
                std::memcpy(&value, &words[first + (start + k) * size + c], 4);
                // The JSON numbers run 1 to 8 through the colours and 9 to 17 through the points.
                // One counter across both arrays checks their order and that neither overlaps the
                // other.
                EXPECT_EQ(value, expected++) << "element " << k << " component " << c;
            }
    }
    std::filesystem::remove_all(dir);
}

TEST(Network, DefaultsThenValuesThenOverrides) {
    // The overrides apply after the JSON values and in list order. A colour override may give
    // three numbers, and a bracketed list is accepted.
    auto net = load(R"({ "nodes": { "ra": { "shader": "Vek_Replace_Alpha", "params": { "alpha": 0.5 } } } })",
                    {"ra.input_color=1 0 0", "ra.pass_through=true", "ra.opacity=[0.25]", "ra.opacity=-2"});
    const auto *block = static_cast<const float *>(net->node_block(0));
    // Input_color takes words 0 to 3. Three given numbers leave alpha at 1.
    EXPECT_TRUE(same_bits(miColor{1, 0, 0, 1}, *reinterpret_cast<const miColor *>(block)));
    EXPECT_EQ(block[4], 0.5f);
    std::int32_t pass;
    // The boolean is stored as a 32-bit integer, so true reads as 1.
    std::memcpy(&pass, block + 5, 4);
    EXPECT_EQ(pass, 1);
    // Word 9 holds opacity. -2 comes from the override listed after [0.25].
    EXPECT_EQ(block[9], -2.0f);  // the last override wins
    EXPECT_EQ(net->channels().size(), 4u);
}

// One expected refusal. The title names the case in failures, text and overrides are loaded, and
// node, parameter and a piece of the problem text must match the NetworkError.
struct Fault {
    const char *title;
    std::string text;
    std::vector<std::string> overrides;
    std::string node, parameter, message;
};

TEST(Network, FaultsNameFileNodeAndParameter) {
    const std::string ra = R"("ra": { "shader": "Vek_Replace_Alpha", "params": )";
    const std::string grid = R"("g": { "shader": "Vek_Grid_MultiOut" })";
    // The single-node networks elsewhere load without "output", but "no output" shows two nodes
    // need one. The cycle message starts at the node where the loop is closed and lists each
    // connection. "Cycle away from the first node" has output a outside the cycle, so cycles are
    // caught even among nodes the output does not reach.
    const Fault faults[] = {
        {"malformed", "{ \"nodes\": ", {}, "", "", "malformed JSON"},
        {"no nodes", "{}", {}, "", "", "a network needs \"nodes\""},
        {"unknown shader", R"({"nodes": {"n": {"shader": "Vek_Nope"}}})", {}, "n", "",
         "unknown shader \"Vek_Nope\": no plug-in \"Vek_Nope.so\""},
        {"unknown parameter", "{\"nodes\": {" + ra + "{\"alhpa\": 1}}}}", {}, "ra", "alhpa",
         "unknown parameter of shader \"Vek_Replace_Alpha\""},
        {"wrong type", "{\"nodes\": {" + ra + "{\"alpha\": \"x\"}}}}", {}, "ra", "alpha", "expected a scalar"},
        {"wrong length", "{\"nodes\": {" + ra + "{\"input_color\": [1, 2]}}}}", {}, "ra", "input_color",
         "expected a color (a list of 3 or 4 numbers), got [1,2]"},
        {"not whole", "{\"nodes\": {" + grid + "}}", {"g.pattern=2.5"}, "g", "pattern", "expected an integer"},
        {"boolean", "{\"nodes\": {" + ra + "{\"pass_through\": 2}}}}", {}, "ra", "pass_through",
         "expected a boolean"},
        {"position", R"({"nodes": {"n": {"shader": "Vek_Mixer", "position": [1, "2"]}}})", {}, "n", "",
         "\"position\" must be a list of 2 numbers"},
        {"node key", R"({"nodes": {"n": {"shader": "Vek_Mixer", "pos": [1, 2]}}})", {}, "n", "",
         "unknown key \"pos\""},
        {"missing node", "{\"nodes\": {" + ra + "{\"input_color\": \"=mix\"}}}}", {}, "ra", "input_color",
         "connected to \"mix\", but there is no node \"mix\""},
        {"missing member", "{\"nodes\": {" + grid + ", " + ra + "{\"input_color\": \"=g.colour\"}}}}", {}, "ra",
         "input_color", "has no result member \"colour\""},
        {"whole struct", "{\"nodes\": {" + grid + ", " + ra + "{\"input_color\": \"=g\"}}}}", {}, "ra",
         "input_color", "whose result is a struct: name one member, as \"g.color\""},
        {"type mismatch", "{\"nodes\": {" + grid + ", " + ra + "{\"input_color\": \"=g.value\"}}}}", {}, "ra",
         "input_color", "a color parameter cannot take \"g.value\", a scalar"},
        {"cycle", R"({"nodes": {"a": {"shader": "Vek_Test_Probe", "params": {"first": "=b.runs"}},
                                 "b": {"shader": "Vek_Test_Probe", "params": {"input": "=a.color"}}}, "output": "a"})",
         {}, "b", "input", "cycle of connections: a.first -> b.input -> a"},
        {"self", R"({"nodes": {"a": {"shader": "Vek_Test_Probe", "params": {"first": "=a.runs"}}}})", {}, "a",
         "first", "cycle of connections: a.first -> a"},
        {"cycle away from the first node",
         R"({"nodes": {"a": {"shader": "Vek_Test_Probe"},
                       "b": {"shader": "Vek_Test_Probe", "params": {"first": "=c.runs"}},
                       "c": {"shader": "Vek_Test_Probe", "params": {"first": "=b.runs"}}}, "output": "a"})",
         {}, "c", "first", "cycle of connections: b.first -> c.first -> b"},
        {"unknown instance", R"({"nodes": {"d": {"shader": "Vek_Distance", "params": {"references": ["ref"]}}}})",
         {}, "d", "references", "unknown instance \"ref\""},
        {"array connected", R"({"nodes": {"d": {"shader": "Vek_Distance", "params": {"references": "=d"}}}})", {},
         "d", "references", "an array parameter cannot be connected"},
        // Names that "node.member" connections and node.parameter=value overrides could not address.
        {"dot in a name", R"({"nodes": {"a.b": {"shader": "Vek_Mixer"}}})", {}, "a.b", "",
         "a node name must be non-empty and hold no '.' or '='"},
        {"equals in a name", R"({"nodes": {"a=b": {"shader": "Vek_Mixer"}}})", {}, "a=b", "",
         "a node name must be non-empty and hold no '.' or '='"},
        {"empty name", R"({"nodes": {"": {"shader": "Vek_Mixer"}}})", {}, "", "",
         "a node name must be non-empty and hold no '.' or '='"},
        {"override node", "{\"nodes\": {" + grid + "}}", {"h.pattern=1"}, "h", "pattern",
         "override of an unknown node"},
        {"override form", "{\"nodes\": {" + grid + "}}", {"pattern=1"}, "", "",
         "override \"pattern=1\": an override is node.parameter=value"},
        {"override without a dot", "{\"nodes\": {" + grid + "}}", {"g=1.5"}, "", "",
         "override \"g=1.5\": an override is node.parameter=value"},
        {"override parameter", "{\"nodes\": {" + grid + "}}", {"g.patern=1"}, "g", "patern", "unknown parameter"},
        {"output", "{\"nodes\": {" + grid + "}, \"output\": \"g.val\"}", {}, "g", "",
         "has no result member \"val\""},
        {"no output", "{\"nodes\": {" + grid + ", \"h\": {\"shader\": \"Vek_Mixer\"}}}", {}, "", "",
         "no \"output\""},
        {"instances as a list", R"({"instances": [{"translate": [1, 2, 3]}], "nodes": {"n": {"shader": "Vek_Mixer"}}})",
         {}, "", "", "\"instances\" must be an object of named instances"},
        {"instance key", R"({"instances": {"r": {"move": [1, 2, 3]}}, "nodes": {"n": {"shader": "Vek_Mixer"}}})", {},
         "", "", "instance \"r\": unknown key \"move\""},
        {"singular", R"({"instances": {"r": {"scale": [0, 1, 1]}}, "nodes": {"n": {"shader": "Vek_Mixer"}}})", {},
         "", "", "instance \"r\": scale must be numbers from 1e-5 to 1e5 in size"},
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(f.title);
        try {
            load(f.text, f.overrides);
            // Reached only if loading did not throw.
            ADD_FAILURE() << "loaded";
        } catch (const NetworkError &e) {
            EXPECT_EQ(e.file, "test.json");
            EXPECT_EQ(e.node, f.node);
            EXPECT_EQ(e.parameter, f.parameter);
            EXPECT_NE(e.problem.find(f.message), std::string::npos) << e.what();
            // rfind with position 0 is a prefix test: the message must start with the file name.
            EXPECT_EQ(std::string(e.what()).rfind("test.json", 0), 0u) << e.what();
        }
    }
}

// Every number a network gives, as the float it is stored in: a parameter's
// value finite (given or overridden), an instance's placement
// within the bounds that keep it in the renderers' world.
TEST(Network, EveryNumberIsHeldToItsBounds) {
    // Each case closes this prefix with a parameter object and three closing braces.
    const std::string grid = R"({"nodes": {"g": {"shader": "Vek_Grid_MultiOut", "params": )";
    const std::string mixer = R"("nodes": {"m": {"shader": "Vek_Mixer"}}})";
    // A float's largest value is about 3.4e38, so 1e39 and -3.5e38 become inf and -inf, as the
    // messages show. Overrides are held to the same bound, and instance and object placements have
    // tighter ranges of their own.
    const Fault faults[] = {
        {"scalar", grid + R"({"bias": 1e39}}}})", {}, "g", "bias", "must be a number within a float's range"},
        {"negative scalar", grid + R"({"gain": -3.5e38}}}})", {}, "g", "gain", "got -inf (too large for a float)"},
        {"vector", grid + R"({"cell_size": [1, 1e39, 1]}}}})", {}, "g", "cell_size", "got [1, inf, 1]"},
        {"color", grid + R"({"pattern_color": [1, 1, 1, -1e300]}}}})", {}, "g", "pattern_color", "got [1, 1, 1, -inf]"},
        {"override", grid + "{}}}}", {"g.bias=1e39"}, "g", "bias", "within a float's range"},
        {"override list", grid + "{}}}}", {"g.line_width=1 2e39 3"}, "g", "line_width", "got [1, inf, 3]"},
        {"translate", R"({"instances": {"r": {"translate": [1e39, 0, 0]}}, )" + mixer, {}, "", "",
         "instance \"r\": translate must be numbers from -1e6 to 1e6, got [inf, 0, 0]"},
        {"translate beyond", R"({"instances": {"r": {"translate": [0, -2e6, 0]}}, )" + mixer, {}, "", "",
         "instance \"r\": translate must be numbers from -1e6 to 1e6"},
        {"rotate", R"({"instances": {"r": {"rotate": [0, 0, 3e7]}}, )" + mixer, {}, "", "",
         "instance \"r\": rotate must be numbers from -1e7 to 1e7 degrees"},
        {"scale vanishing", R"({"instances": {"r": {"scale": [1, 1e-39, 1]}}, )" + mixer, {}, "", "",
         "instance \"r\": scale must be numbers from 1e-5 to 1e5 in size (either sign)"},
        {"scale overflowing", R"({"instances": {"r": {"scale": [-1e39, 1, 1]}}, )" + mixer, {}, "", "",
         "instance \"r\": scale must be numbers from 1e-5 to 1e5 in size"},
        {"object", R"({"object": {"translate": [0, 0, 1e39]}, )" + mixer, {}, "", "object",
         "translate must be numbers from -1e6 to 1e6"},
    };
    for (const auto &f : faults) {
        SCOPED_TRACE(f.title);
        try {
            load(f.text, f.overrides);
            ADD_FAILURE() << "loaded";
        } catch (const NetworkError &e) {
            EXPECT_EQ(e.node, f.node);
            EXPECT_EQ(e.parameter, f.parameter);
            EXPECT_NE(e.problem.find(f.message), std::string::npos) << e.what();
        }
    }
    // At the bounds: loaded, and the values kept.
    const auto net = load(R"({"instances": {"r": {"translate": [1e6, -1e6, 0], "rotate": [1e7, 0, 0],
                                                 "scale": [1e5, -1e-5, 1]}},
                              "nodes": {"g": {"shader": "Vek_Grid_MultiOut", "params": {"bias": 3.4e38}}}})");
    // Each value at its bound loads, and bias 3.4e38 is still under a float's maximum. Element 12
    // of local_to_world holds the x translate, so 1e6 kept there shows the value was not clipped.
    EXPECT_EQ(net->instance(net->instance_tag("r"))->local_to_world[12], 1e6f);
}

// The output may be one member of a struct result: its channels are named as
// a plain result of the member's type, and read from the member's place.
TEST(Network, MemberOutputsAreNamedAsPlainResults) {
    struct Case {
        const char *output;
        std::vector<std::string> names;
        std::vector<float> values;
    };
    const Case cases[] = {
        {"inner.color", {"R", "G", "B", "A"}, {0.25f, 0.5f, 0.75f, 1.0f}},
        {"inner.origin", {"X", "Y", "Z"}, {3, 4, 0}},
        {"inner.object_point", {"X", "Y", "Z"}, {1, 0, 0}},
        {"inner.second", {"value"}, {8}},
        {"inner.query_ok", {"value"}, {1}},
        {"inner", {"color.R", "color.G", "color.B", "color.A", "runs", "first", "second", "record_lo", "record_hi",
                   "restored", "query_ok", "origin.X", "origin.Y", "origin.Z", "object_point.X", "object_point.Y",
                   "object_point.Z"}, {0.25f, 0.5f, 0.75f, 1.0f}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        // The network is the same each time; only the output names a different member, or the
        // whole struct.
        auto net = Network::load_text(probe_chain, "test.json", LoadOptions{{VEK_PLUGIN_DIR, VEK_PROBE_DIR}, {}, c.output});
        std::vector<std::string> names;
        for (const auto &channel : net->channels()) names.push_back(channel.name);
        EXPECT_EQ(names, c.names);
        ShadingContext context(*net);
        std::vector<float> channels(names.size());
        context.shade({2, 0, 0}, 0, 0, channels.data());
        // Only as many channels as the case lists are compared, so the whole-struct case checks
        // its colour part. The values follow from probe_chain: origin (3, 4, 0) is ref's
        // translate, object point (2, 0, 0) - (1, 0, 0), second 8, and query_ok true as 1.
        for (std::size_t k = 0; k < c.values.size() && k < channels.size(); ++k)
            EXPECT_EQ(channels[k], c.values[k]) << names[k];
    }
}

// An opacity is the answer of the sample whose shader set it, never of the next.
TEST(Network, OpacityBelongsToTheSampleThatSetIt) {
    auto net = load(R"({"nodes": {"p": {"shader": "Vek_Test_Probe", "params": {"opacity": 0.25}}}, "output": "p.color"})");
    ShadingContext context(*net);
    struct Step { float x; bool set; };
    // Positive x samples set the opacity here and negative ones do not. Every unset sample comes
    // right after one that set it, so an opacity left over from the last sample would make shade
    // return true.
    const Step steps[] = {{1, true}, {-1, false}, {-2, false}, {2, true}, {3, true}, {-3, false}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.x);
        float channels[4];
        EXPECT_EQ(context.shade({step.x, 0, 0}, 0, 0, channels), step.set);
        if (step.set) {
            // The opacity parameter 0.25 fills all four components.
            EXPECT_TRUE(same_bits(miColor{0.25f, 0.25f, 0.25f, 0.25f}, context.opacity()));
        }
    }
}

// What the host printed of the plug-in's messages (the text after "info: ").
std::vector<std::string> info_lines(const std::string &err) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Only lines ended by '\n' are taken; text after the last newline is dropped.
    for (std::size_t end; (end = err.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = err.substr(at, end - at);
        const auto mark = line.find("info: ");
        // 6 is the length of "info: ". The mark may stand anywhere in the line, after any prefix
        // the host prints.
        if (mark != std::string::npos) lines.push_back(line.substr(mark + 6));
    }
    return lines;
}

// A plug-in that asks for an init call per instance gets one for each node,
// with the node's block holding its values, before anything shades; each node
// that had its init gets its exit with the same block, then the shader its
// own exit. A network that fails to load exits only what it initialised.
TEST(Network, PerInstanceInitAndExitFrameEveryNode) {
    const std::string probe = R"("shader": "Vek_Test_Instance_Probe")";
    struct Case {
        const char *title;
        std::string text;
        bool loads;
        std::vector<std::string> messages;
    };
    // In "loaded", node two's id is connected, so its block keeps 0 and its init reports 0. Inits
    // and exits both run in node order one, two, three. The "nothing" output fails only after the
    // inits, so one is exited. The id "x" fails while values are filled, before any node's init.
    const Case cases[] = {
        {"loaded",
         "{\"nodes\": {\"one\": {" + probe + ", \"params\": {\"id\": 11}}, \"two\": {" + probe +
             ", \"params\": {\"id\": \"=one.id\"}}, \"three\": {" + probe + ", \"params\": {\"id\": 33}}}, " +
             "\"output\": \"two\"}",
         true,
         {"init shader", "init instance 11", "init instance 0", "init instance 33", "exit instance 11",
          "exit instance 0", "exit instance 33", "exit shader"}},
        {"refused after the inits",
         "{\"nodes\": {\"one\": {" + probe + ", \"params\": {\"id\": 11}}}, \"output\": \"nothing\"}", false,
         {"init shader", "init instance 11", "exit instance 11", "exit shader"}},
        {"refused before the inits",
         "{\"nodes\": {\"one\": {" + probe + ", \"params\": {\"id\": 11}}, \"two\": {" + probe +
             ", \"params\": {\"id\": \"x\"}}}, \"output\": \"one\"}",
         false, {"init shader", "exit shader"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        testing::internal::CaptureStderr();
        try {
            // net lives only in this block, so its exits are printed before the capture is read
            // below.
            auto net = load(c.text);
            // Only cases that load reach here.
            EXPECT_TRUE(c.loads);
            // Every block the shader is handed has had its init.
            ShadingContext context(*net);
            float channels[2];
            context.shade({0, 0, 0}, 0, 0, channels);
            // Channel 0 is node two's id, taken from one (11). Channel 1 reports that node two's
            // block was initialised.
            EXPECT_EQ(channels[0], 11.0f) << "the connected id";
            EXPECT_EQ(channels[1], 1.0f) << "initialised";
            // Word 1 of node one's result shows that the connected node had its init too.
            EXPECT_EQ(static_cast<const std::int32_t *>(context.node_result(net->node_index("one")))[1], 1);
        } catch (const NetworkError &e) {
            EXPECT_FALSE(c.loads) << e.what();
        }
        // Compares the whole ordered list of plug-in messages, from shader init to shader exit.
        EXPECT_EQ(info_lines(testing::internal::GetCapturedStderr()), c.messages);
    }
}

// Instances are scaled, then turned (either sense) about x, y and z in that
// order, then moved; mi_query answers both matrices and object space is the
// swatch object's.
TEST(Network, InstancesScaleThenTurnThenMove) {
    struct Case {
        const char *placement;
        miVector local, world;
    };
    const Case cases[] = {
        {R"("rotate": [0, 0, -90])", {1, 0, 0}, {0, -1, 0}},
        {R"("rotate": [-90, 0, 0])", {0, 1, 0}, {0, 0, -1}},
        {R"("rotate": [0, -90, 0])", {0, 0, 1}, {-1, 0, 0}},
        {R"("rotate": [90, 0, -90])", {0, 0, 1}, {-1, 0, 0}},  // about x first: z to -y, then -y to -x
        {R"("translate": [1, 2, 3], "rotate": [0, 0, 90], "scale": [2, 1, 1])", {1, 0, 0}, {1, 4, 3}},
        {R"("translate": [1, 2, 3], "rotate": [0, 0, 90], "scale": [2, 1, 1])", {0, 1, 0}, {0, 2, 3}},
        {R"("rotate": [0, 90, 0], "scale": [1, 1, 3])", {0, 0, 1}, {3, 0, 0}},
    };
    // The turns pass through sines and cosines, so points are compared within 1e-5 and not bit for
    // bit.
    auto near = [](const miVector &a, const miVector &b) {
        return std::fabs(a.x - b.x) < 1e-5f && std::fabs(a.y - b.y) < 1e-5f && std::fabs(a.z - b.z) < 1e-5f;
    };
    auto text = [](const miVector &v) {
        return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.placement) + " local " + text(c.local));
        // The instance and the swatch object get the same placement. The probe's object point for
        // the world point must then equal the local point.
        auto net = load(std::string("{\"instances\": {\"ref\": {") + c.placement + "}}, \"object\": {" + c.placement +
                        "}, \"nodes\": {\"p\": {\"shader\": \"Vek_Test_Probe\", \"params\": {\"reference\": \"ref\"}}}}");
        ShadingContext context(*net);
        float channels[17];
        // Shading at the world point makes object_point the world point taken into object space.
        context.shade(c.world, 0, 0, channels);
        const auto &r = *static_cast<const ProbeResult *>(context.node_result(0));
        EXPECT_TRUE(near(r.object_point, c.local)) << text(r.object_point);
        const float *m = nullptr;
        // The matrices are checked in both directions with mi_point_transform, the same call
        // shaders make.
        ASSERT_TRUE(mi_query(vek::query_local_to_world, nullptr, net->instance_tag("ref"), &m));
        miVector p = c.local;
        mi_point_transform(&p, &p, const_cast<float *>(m));
        EXPECT_TRUE(near(p, c.world)) << "local to world: " << text(p);
        ASSERT_TRUE(mi_query(vek::query_world_to_local, nullptr, net->instance_tag("ref"), &m));
        p = c.world;
        mi_point_transform(&p, &p, const_cast<float *>(m));
        EXPECT_TRUE(near(p, c.local)) << "world to local: " << text(p);
    }
}

// Plug-ins that a host must refuse, in a folder of their own.
TEST(Network, RefusesBrokenPluginsAndUnreadableFiles) {
    namespace fs = std::filesystem;
    // The folder sits under the build tree. It holds only the refused plug-ins, so nothing else
    // can be found in their place.
    const fs::path dir = fs::path(VEK_BINARY_DIR) / "stand_in_host" / "tests" / "broken";
    fs::create_directories(dir);
    // A module with no shader in it, copied under a shader's name, gives the "does not export"
    // refusal.
    fs::copy_file(fs::path(VEK_BINARY_DIR) / "tests" / "vek_empty_module.so", dir / "Vek_Empty.so",
                  fs::copy_options::overwrite_existing);
    std::ofstream(dir / "Vek_Empty.mi") << "declare shader color \"Vek_Empty\" () version 1 end declare\n";
    fs::copy_file(fs::path(VEK_PROBE_DIR) / "Vek_Test_Probe.so", dir / "Vek_Test_Probe.so",
                  fs::copy_options::overwrite_existing);
    // A working probe plug-in with a declaration that claims version 2, so the declaration and the
    // plug-in disagree.
    std::ofstream(dir / "Vek_Test_Probe.mi") << "declare shader color \"Vek_Test_Probe\" () version 2 end declare\n";

    // A plug-in of another version, or one that cannot be handed the host's
    // module, is refused without anything of it called but its version.
    for (const char *shader : {"Vek_Test_Version0", "Vek_Test_Version2", "Vek_Test_No_Handle"}) {
        // Each refused plug-in gets a minimal declaration with no version, so the refusal comes
        // from the plug-in itself.
        fs::copy_file(fs::path(VEK_REFUSED_DIR) / plugin_file_name(shader), dir / plugin_file_name(shader),
                      fs::copy_options::overwrite_existing);
        std::ofstream(dir / (std::string(shader) + ".mi"))
            << "declare shader color \"" << shader << "\" () end declare\n";
    }

    struct Case { const char *shader, *message, *calls; };
    // calls is everything the plug-in may print. Only the version plug-ins print, from their
    // _version function; the others print nothing, because nothing of them is called.
    const Case cases[] = {
        {"Vek_Empty", "does not export \"Vek_Empty\"", ""},
        {"Vek_Test_Probe", "is of version 2 but the plug-in", ""},
        {"Vek_Test_Version0", "has version 0, this host expects 1", "Vek_Test_Version0: _version called\n"},
        {"Vek_Test_Version2", "has version 2, this host expects 1", "Vek_Test_Version2: _version called\n"},
        {"Vek_Test_No_Handle", "does not export \"miSetModuleHandle\"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shader);
        testing::internal::CaptureStderr();
        try {
            Network::load_text(std::string("{\"nodes\": {\"n\": {\"shader\": \"") + c.shader + "\"}}}", "x.json",
                               LoadOptions{{dir.string()}, {}, ""});
            ADD_FAILURE() << "loaded";
        } catch (const NetworkError &e) {
            EXPECT_EQ(e.node, "n");
            EXPECT_NE(e.problem.find(c.message), std::string::npos) << e.what();
        }
        // All of stderr must match, so any other call into a refused plug-in would fail the case.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.calls);
    }
    try {
        // A missing file is reported under its full path, with the reason after it.
        Network::load_file((dir / "none.json").string(), options());
        FAIL();
    } catch (const NetworkError &e) {
        EXPECT_EQ(e.what(), (dir / "none.json").string() + ": cannot be read: no such file");
    }
}

}  // namespace
